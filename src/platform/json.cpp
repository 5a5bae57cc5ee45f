#include "platform/json.h"

#include "platform/softassert.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tarvel::json {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 plainEpochMSecs = 978307200000;
// Beyond this many seconds a millisecond count no longer fits a double exactly, so a round trip
// would lose precision; no real date comes near it (it is about 285,000 years).
constexpr double plainDateLimitSeconds = 9.0e12;

QString expected(const char *what) {
    return QStringLiteral("expected ") + QLatin1String(what);
}

QString asString(const QJsonValue &value, const QString &path) {
    if (!value.isString())
        throw DecodeError(path, expected("a string"));
    return value.toString();
}

// An integer field takes any JSON number with no fractional part that fits in 64 bits: "7" and "7.0"
// are both 7 (the reference encoder writes whole doubles either way), 7.5 is an error.
qint64 asInteger(const QJsonValue &value, const QString &path) {
    if (!value.isDouble())
        throw DecodeError(path, expected("an integer"));
    // QJsonValue::toInteger yields its fallback when the number is fractional or out of range; two
    // different fallbacks tell that case apart from a stored value that equals one of them.
    const qint64 low = value.toInteger(std::numeric_limits<qint64>::min());
    const qint64 high = value.toInteger(std::numeric_limits<qint64>::max());
    if (low != high)
        throw DecodeError(path, expected("an integer"));
    return low;
}

double asNumber(const QJsonValue &value, const QString &path) {
    if (!value.isDouble())
        throw DecodeError(path, expected("a number"));
    return value.toDouble();
}

bool asBoolean(const QJsonValue &value, const QString &path) {
    if (!value.isBool())
        throw DecodeError(path, expected("a Boolean"));
    return value.toBool();
}

Uuid asUuid(const QJsonValue &value, const QString &path) {
    const std::optional<Uuid> id = Uuid::parse(asString(value, path));
    if (!id)
        throw DecodeError(path, expected("a UUID"));
    return *id;
}

QDateTime asDate(const QJsonValue &value, DateForm form, const QString &path) {
    if (form == DateForm::Plain) {
        if (!value.isDouble())
            throw DecodeError(path, expected("a date in seconds since 2001"));
        const QDateTime time = fromPlainDate(value.toDouble());
        if (!time.isValid())
            throw DecodeError(path, expected("a date in seconds since 2001"));
        return time;
    }
    if (!value.isString())
        throw DecodeError(path, expected("an ISO 8601 date"));
    const std::optional<QDateTime> time = fromIsoDate(value.toString());
    if (!time)
        throw DecodeError(path, expected("an ISO 8601 date"));
    return *time;
}

QByteArray asBytes(const QJsonValue &value, const QString &path) {
    const QString text = asString(value, path);
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters outside Latin-1 into '?', which the strict decoder then rejects.
    if (!decoded)
        throw DecodeError(path, expected("Base64 data"));
    return std::move(*decoded);
}

QUrl asUrl(const QJsonValue &value, const QString &path) {
    const QUrl url(asString(value, path), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw DecodeError(path, expected("an absolute URL"));
    return url;
}

QJsonObject asObject(const QJsonValue &value, const QString &path) {
    if (!value.isObject())
        throw DecodeError(path, expected("an object"));
    return value.toObject();
}

QJsonArray asArray(const QJsonValue &value, const QString &path) {
    if (!value.isArray())
        throw DecodeError(path, expected("an array"));
    return value.toArray();
}

QString elementPath(const QString &arrayPath, qsizetype index) {
    return arrayPath + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

template <typename T, typename Convert>
QList<T> convertElements(const QJsonArray &elements, const QString &arrayPath, Convert convert) {
    QList<T> result;
    result.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i)
        result.append(convert(elements.at(i), elementPath(arrayPath, i)));
    return result;
}

QString describeParseFailure(const QJsonParseError &error) {
    return QStringLiteral("Invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString());
}

QJsonDocument parseDocument(const QByteArray &data, QString *failure) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        *failure = describeParseFailure(error);
    return document;
}

// QJsonDocument holds only objects and arrays; a lone value is written inside an array whose
// brackets are then cut off.
QByteArray toJsonText(const QJsonValue &value, QJsonDocument::JsonFormat format) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(format);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(format);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

double toPlainDate(const QDateTime &time) {
    TARVEL_ASSERT(time.isValid(), return std::nan(""));
    return double(time.toMSecsSinceEpoch() - plainEpochMSecs) / 1000.0;
}

QDateTime fromPlainDate(double secondsSince2001) {
    if (!std::isfinite(secondsSince2001) || std::abs(secondsSince2001) > plainDateLimitSeconds)
        return {};
    // Rounding to whole milliseconds undoes the division in toPlainDate exactly.
    const qint64 msecs = std::llround(secondsSince2001 * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(plainEpochMSecs + msecs, Qt::UTC);
}

// Internet date-times are written in UTC with whole seconds ("2025-03-01T09:15:00Z"); a fraction of a
// second is dropped, never rounded up into the next second.
QString toIsoDate(const QDateTime &time) {
    TARVEL_ASSERT(time.isValid(), return {});
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// Accepts exactly the internet date-time form with whole seconds: calendar date, "T", hours, minutes,
// seconds and a zone designator, either "Z" or an offset "+hh:mm" / "-hh:mm". Fractional seconds,
// a missing zone, lower-case designators and offsets without the colon are not that form and are
// refused, as the files and the capture contract require.
std::optional<QDateTime> fromIsoDate(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(\A(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2}):(\d{2}))\z)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) {
        return match.capturedView(group).toInt();
    };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (!match.hasCaptured(7)) {
        const int offsetHours = number(9);
        const int offsetMinutes = number(10);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60;
        if (match.capturedView(8) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// --- DecodeError

DecodeError::DecodeError(QString keyPath, QString reason)
    : std::runtime_error((keyPath.isEmpty() ? reason : keyPath + QStringLiteral(": ") + reason).toStdString())
    , m_keyPath(std::move(keyPath))
    , m_reason(std::move(reason)) {
}

QString DecodeError::message() const {
    return m_keyPath.isEmpty() ? m_reason : m_keyPath + QStringLiteral(": ") + m_reason;
}

// --- ObjectReader

ObjectReader::ObjectReader(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path)) {
}

bool ObjectReader::contains(const QString &key) const {
    return m_object.contains(key);
}

bool ObjectReader::isNullOrMissing(const QString &key) const {
    const QJsonValue value = m_object.value(key);
    return value.isUndefined() || value.isNull();
}

QString ObjectReader::keyPath(const QString &key) const {
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

void ObjectReader::fail(const QString &key, const QString &reason) const {
    throw DecodeError(keyPath(key), reason);
}

// A present null is returned as is: each getter then refuses it as a value of the wrong type.
QJsonValue ObjectReader::required(const QString &key) const {
    if (!m_object.contains(key))
        fail(key, QStringLiteral("missing key"));
    return m_object.value(key);
}

QString ObjectReader::string(const QString &key) const {
    return asString(required(key), keyPath(key));
}

std::optional<QString> ObjectReader::optionalString(const QString &key) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(string(key));
}

qint64 ObjectReader::integer(const QString &key) const {
    return asInteger(required(key), keyPath(key));
}

std::optional<qint64> ObjectReader::optionalInteger(const QString &key) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(integer(key));
}

double ObjectReader::number(const QString &key) const {
    return asNumber(required(key), keyPath(key));
}

std::optional<double> ObjectReader::optionalNumber(const QString &key) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(number(key));
}

bool ObjectReader::boolean(const QString &key) const {
    return asBoolean(required(key), keyPath(key));
}

std::optional<bool> ObjectReader::optionalBoolean(const QString &key) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(boolean(key));
}

Uuid ObjectReader::uuid(const QString &key) const {
    return asUuid(required(key), keyPath(key));
}

std::optional<Uuid> ObjectReader::optionalUuid(const QString &key) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(uuid(key));
}

QDateTime ObjectReader::date(const QString &key, DateForm form) const {
    return asDate(required(key), form, keyPath(key));
}

std::optional<QDateTime> ObjectReader::optionalDate(const QString &key, DateForm form) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(date(key, form));
}

QByteArray ObjectReader::bytes(const QString &key) const {
    return asBytes(required(key), keyPath(key));
}

std::optional<QByteArray> ObjectReader::optionalBytes(const QString &key) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(bytes(key));
}

QUrl ObjectReader::url(const QString &key) const {
    return asUrl(required(key), keyPath(key));
}

std::optional<QUrl> ObjectReader::optionalUrl(const QString &key) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(url(key));
}

ObjectReader ObjectReader::child(const QString &key) const {
    return ObjectReader(asObject(required(key), keyPath(key)), keyPath(key));
}

std::optional<ObjectReader> ObjectReader::optionalChild(const QString &key) const {
    return isNullOrMissing(key) ? std::nullopt : std::optional(child(key));
}

QJsonArray ObjectReader::array(const QString &key) const {
    return asArray(required(key), keyPath(key));
}

QStringList ObjectReader::stringList(const QString &key) const {
    return convertElements<QString>(array(key), keyPath(key), asString);
}

QList<Uuid> ObjectReader::uuidList(const QString &key) const {
    return convertElements<Uuid>(array(key), keyPath(key), asUuid);
}

// --- ObjectWriter

void ObjectWriter::set(const QString &key, const QString &value) {
    m_object.insert(key, value);
}

void ObjectWriter::set(const QString &key, qint64 value) {
    m_object.insert(key, value);
}

void ObjectWriter::set(const QString &key, double value) {
    // JSON has no NaN or infinity; Qt would silently write null, which no reader accepts as a number.
    TARVEL_ASSERT(std::isfinite(value), return );
    m_object.insert(key, value);
}

void ObjectWriter::set(const QString &key, bool value) {
    m_object.insert(key, value);
}

void ObjectWriter::set(const QString &key, const Uuid &value) {
    m_object.insert(key, value.toString());
}

void ObjectWriter::set(const QString &key, const QDateTime &value, DateForm form) {
    TARVEL_ASSERT(value.isValid(), return );
    if (form == DateForm::Plain)
        m_object.insert(key, toPlainDate(value));
    else
        m_object.insert(key, toIsoDate(value));
}

void ObjectWriter::set(const QString &key, const QByteArray &bytes) {
    m_object.insert(key, QString::fromLatin1(bytes.toBase64()));
}

void ObjectWriter::set(const QString &key, const QUrl &url) {
    m_object.insert(key, url.toString(QUrl::FullyEncoded));
}

void ObjectWriter::set(const QString &key, const QStringList &values) {
    m_object.insert(key, QJsonArray::fromStringList(values));
}

void ObjectWriter::set(const QString &key, const QList<Uuid> &values) {
    QJsonArray ids;
    for (const Uuid &id : values)
        ids.append(id.toString());
    m_object.insert(key, ids);
}

void ObjectWriter::set(const QString &key, const QJsonValue &value) {
    m_object.insert(key, value);
}

// --- Documents

Result<QJsonObject> parseObject(const QByteArray &data) {
    QString failure;
    const QJsonDocument document = parseDocument(data, &failure);
    if (!failure.isEmpty())
        return Result<QJsonObject>::failure(failure);
    if (!document.isObject())
        return Result<QJsonObject>::failure(QStringLiteral("Invalid JSON: expected an object"));
    return document.object();
}

Result<QJsonArray> parseArray(const QByteArray &data) {
    QString failure;
    const QJsonDocument document = parseDocument(data, &failure);
    if (!failure.isEmpty())
        return Result<QJsonArray>::failure(failure);
    if (!document.isArray())
        return Result<QJsonArray>::failure(QStringLiteral("Invalid JSON: expected an array"));
    return document.array();
}

// A "/" byte occurs in the output only inside strings (never in numbers, literals or structure, and
// never inside a multi-byte UTF-8 sequence), so escaping every one of them is exact.
QByteArray encodeCompact(const QJsonValue &value) {
    return toJsonText(value, QJsonDocument::Compact).replace('/', "\\/");
}

// QJsonObject keeps its keys in sorted order, so indenting is all that is left to do. Slashes stay
// unescaped here: these files are meant to be read by people, and both forms decode alike.
QByteArray encodePrettySorted(const QJsonValue &value) {
    return toJsonText(value, QJsonDocument::Indented);
}

} // namespace tarvel::json
