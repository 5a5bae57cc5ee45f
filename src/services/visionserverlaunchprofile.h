#pragma once

#include <QString>

namespace tarvel {

// How hard the next vision server launch pushes the machine. The crash-loop guard steps it down after
// repeated kills; it never moves back up while the application runs.
enum class VisionServerLaunchProfile { defaultFast, conservative, failsafe };

struct VisionServerLaunchSettings {
    int contextSize = 0;
    int gpuLayers = 0;
    int threads = 0;
    int parallel = 1;
};

VisionServerLaunchSettings launchSettings(VisionServerLaunchProfile profile);
QString rawValue(VisionServerLaunchProfile profile); // "defaultFast", "conservative", "failsafe"
// "ctx=4096,gpuLayers=999,threads=4,parallel=1"
QString description(VisionServerLaunchProfile profile);
// The next profile down; failsafe stays failsafe.
VisionServerLaunchProfile steppedDown(VisionServerLaunchProfile profile);

} // namespace tarvel
