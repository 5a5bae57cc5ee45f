/*
 * Looks up the version and build afresh on each call, with a fallback for an empty value.
 */
#include "services/appinfo.h"

#include <QCoreApplication>
#include <QVariant>

namespace tarvel {

QString AppInfo::version() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

QString AppInfo::build() {
    // property() needs an instance; without one, or with the property unset, the string stays
    // empty.
    const QString build = QCoreApplication::instance()
                              ? QCoreApplication::instance()->property("tarvelBuild").toString()
                              : QString();
    return build.isEmpty() ? QStringLiteral(TARVEL_BUILD_IDENTIFIER) : build;
}

} // namespace tarvel
