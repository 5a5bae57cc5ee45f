#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace tarvel {

// The user's preferences: keyed values persisted in an INI file that only the owner may read (it
// holds the capture bridge token). Registered defaults answer for keys that were never set; they are
// not written to the file. The typed getters convert as preferences are usually read: a Boolean from
// "true"/"yes" or a non-zero number, an integer or double from its text, and 0 or false when the key
// has no value at all. Safe to use from any thread.
class UserDefaults final {
public:
    explicit UserDefaults(const QString &filePath);
    ~UserDefaults(); // writes pending changes
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // Reads the file at `filePath` (made as the constructor makes it) into QSettings' shared cache of parsed
    // files, from any thread, so that an instance made soon after finds it parsed. QSettings reads the
    // file again when its size or time changed in between, so a later instance never sees an older file.
    static void readAhead(const QString &filePath);

    // The application's defaults, in AppPaths::userDefaultsFile(), created on first use.
    static UserDefaults &standard();

    const QString &filePath() const { return m_filePath; }

    // Adds to (or replaces within) the registered defaults.
    void registerDefaults(const QVariantMap &defaults);

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant object(const QString &key) const;
    bool boolean(const QString &key) const;
    qint64 integer(const QString &key) const;
    double number(const QString &key) const;
    std::optional<QString> string(const QString &key) const; // also the text of a stored number
    std::optional<QByteArray> data(const QString &key) const;

    void set(const QString &key, bool value) { store(key, value); }
    void set(const QString &key, qint64 value) { store(key, value); }
    void set(const QString &key, int value) { store(key, qint64(value)); }
    void set(const QString &key, double value) { store(key, value); }
    void set(const QString &key, const QString &value) { store(key, value); }
    // Without this, a string literal would pick the bool overload.
    void set(const QString &key, const char *value) { store(key, QString::fromUtf8(value)); }
    void set(const QString &key, const QByteArray &value) { store(key, value); }

    void remove(const QString &key);
    // The keys that have a stored value (registered defaults are not listed).
    QStringList allKeys() const;
    // Writes pending changes to the file now and reads changes made by others; false on failure.
    bool synchronize();

private:
    void store(const QString &key, const QVariant &value);

    const QString m_filePath;
    mutable std::mutex m_mutex; // guards everything below, and QSettings' own deferred flush
    QVariantMap m_registeredDefaults;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace tarvel
