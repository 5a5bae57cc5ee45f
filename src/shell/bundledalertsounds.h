#pragma once

#include "shell/alertsounds.h"

#include <QHash>
#include <QObject>

class QSoundEffect;

namespace tarvel {

// The alert sounds compiled into the program (resources/sounds, ":/sounds/<name>.wav"), played through
// Qt Multimedia on the default audio output. A sound is loaded the first time it is played; on a
// machine without an audio output none is loaded and playing does nothing.
//
// A main-thread object.
class BundledAlertSounds final : public QObject, public AlertSounds {
    Q_OBJECT

public:
    explicit BundledAlertSounds(QObject *parent = nullptr);
    ~BundledAlertSounds() override;

    bool restart(const QString &name, float volume) override;

    // Whether a sound of this name is compiled in.
    static bool exists(const QString &name);

private:
    QHash<QString, QSoundEffect *> m_effects; // children of this object
};

} // namespace tarvel
