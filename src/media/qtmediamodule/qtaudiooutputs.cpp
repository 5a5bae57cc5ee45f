/*
 * Asks Qt anew at each call, so the answer follows device changes.
 */
#include "media/qtmediamodule/qtaudiooutputs.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace tarvel::mediamodule {

bool hasAudioOutputDevice() { return !QMediaDevices::audioOutputs().isEmpty(); }

} // namespace tarvel::mediamodule
