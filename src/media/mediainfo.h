#pragma once

#include <optional>

namespace tarvel {

// What import reads from a media file without decoding it: pixel size as shown (a rotated video
// reports its upright size) and playing time. A file that cannot be read gives 0 by 0 and no
// duration; a still image has no duration.
struct MediaInfo {
    int width = 0;
    int height = 0;
    std::optional<double> duration; // seconds

    bool operator==(const MediaInfo &) const = default;
};

} // namespace tarvel
