// The application's own alert sounds, played through Qt Multimedia.

#include "shell/bundledalertsounds.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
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
    // Without an output a sound effect only complains on the console; the user has nothing to hear.
    if (QMediaDevices::audioOutputs().isEmpty())
        return true;
    QSoundEffect *&effect = m_effects[name];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl(QStringLiteral("qrc") + resourcePath(name)));
    }
    effect->setVolume(volume);
    effect->stop();
    effect->play();
    return true;
}

} // namespace tarvel
