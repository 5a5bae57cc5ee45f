#pragma once

#include "platform/result.h"
#include "platform/uuid.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tarvel::json {

// The two forms in which our files hold points in time.
// Plain: seconds since 2001-01-01 00:00:00 UTC as a number (registry, "settings.json").
// Iso8601: text such as "2025-03-01T12:00:00Z" (capture contract, capture inbox).
enum class DateForm { Plain, Iso8601 };

double toPlainDate(const QDateTime &time);
QDateTime fromPlainDate(double secondsSince2001);
QString toIsoDate(const QDateTime &time);
std::optional<QDateTime> fromIsoDate(const QString &text);

// Thrown by the readers below while decoding; `decode` turns it into a Result whose message names
// the key path ("assets[3].rating: missing key"). Never escapes a `decode` call.
class DecodeError final : public std::runtime_error {
public:
    DecodeError(QString keyPath, QString reason);
    const QString &keyPath() const { return m_keyPath; }
    const QString &reason() const { return m_reason; }
    QString message() const;

private:
    QString m_keyPath;
    QString m_reason;
};

// Strict, keyed access to one JSON object. Required getters fail on a missing key, on null and on a
// value of another type; optional getters give nullopt for a missing key or null and still fail on a
// wrong type. Integers reject fractions (7.5) and Booleans reject numbers (0/1).
class ObjectReader final {
public:
    explicit ObjectReader(QJsonObject object, QString path = {});

    bool contains(const QString &key) const;
    bool isNullOrMissing(const QString &key) const;
    const QJsonObject &object() const { return m_object; }
    QString keyPath(const QString &key) const;
    [[noreturn]] void fail(const QString &key, const QString &reason) const;

    QString string(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    qint64 integer(const QString &key) const;
    std::optional<qint64> optionalInteger(const QString &key) const;
    double number(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    bool boolean(const QString &key) const;
    std::optional<bool> optionalBoolean(const QString &key) const;
    Uuid uuid(const QString &key) const;
    std::optional<Uuid> optionalUuid(const QString &key) const;
    QDateTime date(const QString &key, DateForm form) const;
    std::optional<QDateTime> optionalDate(const QString &key, DateForm form) const;
    QByteArray bytes(const QString &key) const; // Base64 text
    std::optional<QByteArray> optionalBytes(const QString &key) const;
    QUrl url(const QString &key) const; // absolute text
    std::optional<QUrl> optionalUrl(const QString &key) const;
    ObjectReader child(const QString &key) const;
    std::optional<ObjectReader> optionalChild(const QString &key) const;
    QJsonArray array(const QString &key) const;

    QStringList stringList(const QString &key) const;
    QList<Uuid> uuidList(const QString &key) const;

    // A required array whose elements are objects, each decoded by `decodeElement`.
    template <typename T>
    QList<T> objectList(const QString &key,
                        const std::function<T(const ObjectReader &)> &decodeElement) const {
        const QJsonArray elements = array(key);
        QList<T> result;
        result.reserve(elements.size());
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const QString elementPath =
                keyPath(key) + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            if (!elements.at(i).isObject())
                throw DecodeError(elementPath, QStringLiteral("expected an object"));
            result.append(decodeElement(ObjectReader(elements.at(i).toObject(), elementPath)));
        }
        return result;
    }

private:
    QJsonValue required(const QString &key) const;
    QJsonObject m_object;
    QString m_path;
};

// Builds one JSON object. Optional values that are absent are omitted, never written as null.
class ObjectWriter final {
public:
    void set(const QString &key, const QString &value);
    void set(const QString &key, const char *value) { set(key, QString::fromUtf8(value)); }
    void set(const QString &key, qint64 value);
    void set(const QString &key, int value) { set(key, qint64(value)); }
    void set(const QString &key, double value);
    void set(const QString &key, bool value);
    void set(const QString &key, const Uuid &value);
    void set(const QString &key, const QDateTime &value, DateForm form);
    void set(const QString &key, const QByteArray &bytes); // Base64
    void set(const QString &key, const QUrl &url);
    void set(const QString &key, const QStringList &values);
    void set(const QString &key, const QList<Uuid> &values);
    void set(const QString &key, const QJsonValue &value);

    template <typename T> void setOptional(const QString &key, const std::optional<T> &value) {
        if (value)
            set(key, *value);
    }
    void setOptional(const QString &key, const std::optional<QDateTime> &value, DateForm form) {
        if (value)
            set(key, *value, form);
    }

    const QJsonObject &object() const { return m_object; }

private:
    QJsonObject m_object;
};

// Parses `data` as one JSON object and decodes it; a parse failure or a DecodeError becomes the error.
template <typename T>
Result<T> decodeObject(const QByteArray &data, const std::function<T(const ObjectReader &)> &decode);
Result<QJsonObject> parseObject(const QByteArray &data);
Result<QJsonArray> parseArray(const QByteArray &data);

// Runs `decode`, turning a DecodeError into the Result's error.
template <typename T> Result<T> catchDecodeError(const std::function<T()> &decode) {
    try {
        return decode();
    } catch (const DecodeError &error) {
        return Result<T>::failure(error.message());
    }
}

template <typename T>
Result<T> decodeObject(const QByteArray &data, const std::function<T(const ObjectReader &)> &decode) {
    const Result<QJsonObject> object = parseObject(data);
    if (!object)
        return Result<T>::failure(object.error());
    return catchDecodeError<T>([&] { return decode(ObjectReader(*object)); });
}

// Compact text, the form of the plain files (registry, "settings.json"): no spaces, "/" escaped as "\/".
QByteArray encodeCompact(const QJsonValue &value);
// Pretty-printed text with keys sorted, for files that people read (capture inbox).
QByteArray encodePrettySorted(const QJsonValue &value);

} // namespace tarvel::json
