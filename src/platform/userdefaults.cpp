#include "platform/userdefaults.h"

#include "platform/apppaths.h"
#include "platform/fileio.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <cmath>

namespace tarvel {

namespace {

// QSettings writes its changes later, from an event delivered on its own thread, and that flush
// touches the same state as setValue. Taking the defaults' lock for it makes one instance safe to
// share between threads.
class LockedSettings final : public QSettings {
public:
    LockedSettings(const QString &filePath, std::mutex &mutex)
        : QSettings(filePath, QSettings::IniFormat)
        , m_mutex(mutex) {}

protected:
    bool event(QEvent *event) override {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        const std::lock_guard locker(m_mutex);
        sync();
        return true;
    }

private:
    std::mutex &m_mutex;
};

// QSettings replaces the file through QSaveFile, which carries the mode of the existing file over to
// the new one; so a file that exists with mode 0600 before the first write stays 0600 for good.
void prepareOwnerOnlyFile(const QString &filePath) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QFile file(filePath);
    if (file.exists())
        file.setPermissions(fileio::ownerOnly);
    else
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, fileio::ownerOnly);
}

// Whether `settings` already stores `value` under `key`. Read back from the file, a number or a Boolean
// is text, so those compare as the text the file holds.
bool holds(const QSettings &settings, const QString &key, const QVariant &value) {
    if (!settings.contains(key))
        return false;
    const QVariant stored = settings.value(key);
    if (stored.typeId() == value.typeId())
        return stored == value;
    const int type = value.typeId();
    const bool writtenAsText = type == QMetaType::Bool || type == QMetaType::LongLong || type == QMetaType::Double;
    return writtenAsText && stored.typeId() == QMetaType::QString && stored.toString() == value.toString();
}

bool isUnreadableAsText(const QVariant &value) {
    const int type = value.typeId();
    return !value.isValid() || type == QMetaType::QByteArray || type == QMetaType::QStringList ||
           type == QMetaType::QVariantList || type == QMetaType::QVariantMap;
}

// Values come back from the INI file as text ("true", "48241", "0.5") and from registered defaults
// as typed values; both are read through their text.
std::optional<double> numberFrom(const QVariant &value) {
    if (isUnreadableAsText(value))
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        return 1.0;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(const QString &filePath)
    : m_filePath(filePath) {
    prepareOwnerOnlyFile(filePath);
    m_settings = std::make_unique<LockedSettings>(filePath, m_mutex);
    // Its deferred writes need an event loop; the main thread always has one.
    if (QCoreApplication *application = QCoreApplication::instance())
        m_settings->moveToThread(application->thread());
}

UserDefaults::~UserDefaults() {
    synchronize();
}

void UserDefaults::readAhead(const QString &filePath) {
    prepareOwnerOnlyFile(filePath);
    // Made and dropped at once: QSettings keeps the parsed file for the next instance over the same path.
    const QSettings settings(filePath, QSettings::IniFormat);
}

UserDefaults &UserDefaults::standard() {
    static UserDefaults defaults(AppPaths::userDefaultsFile());
    return defaults;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults) {
    const std::lock_guard locker(m_mutex);
    m_registeredDefaults.insert(defaults);
}

QVariant UserDefaults::object(const QString &key) const {
    const std::lock_guard locker(m_mutex);
    const QVariant stored = m_settings->value(key);
    return stored.isValid() ? stored : m_registeredDefaults.value(key);
}

bool UserDefaults::boolean(const QString &key) const {
    return numberFrom(object(key)).value_or(0.0) != 0.0;
}

qint64 UserDefaults::integer(const QString &key) const {
    const QVariant value = object(key);
    if (isUnreadableAsText(value))
        return 0;
    // Whole numbers are read exactly, beyond the 53 bits a double would keep; others are truncated.
    bool ok = false;
    const qint64 exact = value.toString().trimmed().toLongLong(&ok);
    if (ok)
        return exact;
    const double number = numberFrom(value).value_or(0.0);
    constexpr double limit = 9.2e18; // inside qint64's range
    return std::abs(number) < limit ? qint64(number) : 0;
}

double UserDefaults::number(const QString &key) const {
    return numberFrom(object(key)).value_or(0.0);
}

std::optional<QString> UserDefaults::string(const QString &key) const {
    const QVariant value = object(key);
    return isUnreadableAsText(value) ? std::nullopt : std::optional(value.toString());
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const {
    const QVariant value = object(key);
    return value.typeId() == QMetaType::QByteArray ? std::optional(value.toByteArray()) : std::nullopt;
}

void UserDefaults::remove(const QString &key) {
    const std::lock_guard locker(m_mutex);
    m_settings->remove(key);
}

QStringList UserDefaults::allKeys() const {
    const std::lock_guard locker(m_mutex);
    return m_settings->allKeys();
}

bool UserDefaults::synchronize() {
    const std::lock_guard locker(m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

void UserDefaults::store(const QString &key, const QVariant &value) {
    const std::lock_guard locker(m_mutex);
    // A value the file already holds is not written again: the write would replace and flush the whole
    // file to disk (at every launch, on the way to the first frame, for a preference reset at start).
    if (holds(*m_settings, key, value))
        return;
    m_settings->setValue(key, value);
}

} // namespace tarvel
