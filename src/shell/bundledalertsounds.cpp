// The application's own alert sounds, played through the media module.

#include "shell/bundledalertsounds.h"

#include "media/mediamoduleloader.h"

#include <QFile>
#include <QUrl>

// The sounds live in a static resource library, whose registration the linker drops unless something
// asks for it by name. Q_INIT_RESOURCE must be used outside any namespace.
static void initSoundResources() {
    Q_INIT_RESOURCE(sounds);
}

namespace tarvel {

namespace {

QString resourcePath(const QString &name) {
    static const bool registered = [] {
        initSoundResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/sounds/") + name + QStringLiteral(".wav");
}

} // namespace

BundledAlertSounds::BundledAlertSounds(QObject *parent)
    : QObject(parent) {}

BundledAlertSounds::~BundledAlertSounds() = default;

bool BundledAlertSounds::exists(const QString &name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(resourcePath(name));
}

bool BundledAlertSounds::restart(const QString &name, float volume) {
    if (!exists(name))
        return false;
    // Without the module there is nothing to play with, as on a machine without an audio output.
    if (!m_player) {
        mediamodule::MediaModule *module = MediaModuleLoader::shared().module();
        if (!module)
            return true;
        m_player = module->createSoundEffectPlayer();
    }
    // Without an output a sound effect only complains on the console; the user has nothing to hear.
    if (!m_player->hasAudioOutput())
        return true;
    m_player->restart(QUrl(QStringLiteral("qrc") + resourcePath(name)), volume);
    return true;
}

} // namespace tarvel
