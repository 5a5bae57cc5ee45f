/*
 * Turns a launch profile into server settings and texts, and picks the next profile down. The
 * profile's position in its enum is the number of steps taken, so the order of the enum is part of
 * the calculation.
 */
#include "services/visionserverlaunchprofile.h"

namespace tarvel {

VisionServerLaunchSettings launchSettings(VisionServerLaunchProfile profile) {
    // Each step down gives up 1024 tokens of context, most GPU offloading and a thread.
    static constexpr int gpuLayers[] = {999, 128, 32};
    // conservative is step 1: 3072 tokens of context, 128 GPU layers and 3 threads. A further
    // profile needs its own entry in gpuLayers, or the index runs past the array.
    const int step = int(profile);
    return VisionServerLaunchSettings{4096 - 1024 * step, gpuLayers[step], 4 - step, 1};
}

QString rawValue(VisionServerLaunchProfile profile) {
    switch (profile) {
    case VisionServerLaunchProfile::defaultFast:
        return QStringLiteral("defaultFast");
    case VisionServerLaunchProfile::conservative:
        return QStringLiteral("conservative");
    case VisionServerLaunchProfile::failsafe:
        return QStringLiteral("failsafe");
    }
    return {};
}

QString description(VisionServerLaunchProfile profile) {
    const VisionServerLaunchSettings settings = launchSettings(profile);
    return QStringLiteral("ctx=%1,gpuLayers=%2,threads=%3,parallel=%4")
        .arg(settings.contextSize)
        .arg(settings.gpuLayers)
        .arg(settings.threads)
        .arg(settings.parallel);
}

VisionServerLaunchProfile steppedDown(VisionServerLaunchProfile profile) {
    // Two steps lead from defaultFast to failsafe, and further ones change nothing.
    return profile == VisionServerLaunchProfile::defaultFast ? VisionServerLaunchProfile::conservative
                                                             : VisionServerLaunchProfile::failsafe;
}

} // namespace tarvel
