#include "settings/appsettings.h"

#include "platform/userdefaults.h"

namespace tarvel {

AppSettings &AppSettings::shared() {
    static AppSettings *settings = new AppSettings(UserDefaults::standard());
    return *settings;
}

AppSettings::AppSettings(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults) {
}

AppSettings::~AppSettings() = default;

} // namespace tarvel
