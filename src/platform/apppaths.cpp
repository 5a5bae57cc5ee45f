/*
 * Builds each location by appending names to one of two base folders, taken from a process-wide
 * override when one is set and from QStandardPaths otherwise. Bases are looked up again on each
 * call, so a ScopedOverride affects the paths built while it lives, not strings obtained earlier.
 */
#include "platform/apppaths.h"

#include <QStandardPaths>

#include <mutex>

namespace tarvel {

namespace {

// Set by tests only, but read from any thread that builds a path.
struct Overrides {
    std::mutex mutex;
    QString dataHome;
    QString configHome;
};

Overrides &overrides() {
    // Constructed on first use, which C++ makes thread-safe, so the mutex exists before anyone
    // locks it.
    static Overrides instance;
    return instance;
}

QString below(const QString &base, const QString &name) {
    // An empty base stays empty through nested calls: without the check, "logs" below no folder
    // would become "/logs", at the root of the file system.
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

QString overriddenOr(QString Overrides::*overridden, QStandardPaths::StandardLocation location) {
    {
        // Held over both the test and the copy, so the string cannot change between them.
        const std::lock_guard locker(overrides().mutex);
        if (!(overrides().*overridden).isEmpty())
            return overrides().*overridden;
    }
    return QStandardPaths::writableLocation(location);
}

} // namespace

QString AppPaths::dataHome() {
    return overriddenOr(&Overrides::dataHome, QStandardPaths::GenericDataLocation);
}

QString AppPaths::configHome() {
    return overriddenOr(&Overrides::configHome, QStandardPaths::GenericConfigLocation);
}

QString AppPaths::applicationSupport() {
    return below(dataHome(), QStringLiteral("Tarvel"));
}

QString AppPaths::formerApplicationSupport() {
    return below(dataHome(), QStringLiteral("Quarn"));
}

QString AppPaths::logs() {
    return below(applicationSupport(), QStringLiteral("logs"));
}

QString AppPaths::models() {
    return below(applicationSupport(), QStringLiteral("Models"));
}

QString AppPaths::embeddingModels() {
    return below(applicationSupport(), QStringLiteral("EmbeddingModels"));
}

QString AppPaths::userDefaultsFile() {
    return below(below(configHome(), QStringLiteral("Tarvel")), QStringLiteral("Tarvel.conf"));
}

AppPaths::ScopedOverride::ScopedOverride(const QString &root) {
    const std::lock_guard locker(overrides().mutex);
    m_previousDataHome = std::exchange(overrides().dataHome, root + QStringLiteral("/data"));
    m_previousConfigHome = std::exchange(overrides().configHome, root + QStringLiteral("/config"));
}

AppPaths::ScopedOverride::~ScopedOverride() {
    // Puts back what the constructor saved, so nested overrides must end in reverse order of their
    // creation.
    const std::lock_guard locker(overrides().mutex);
    overrides().dataHome = m_previousDataHome;
    overrides().configHome = m_previousConfigHome;
}

} // namespace tarvel
