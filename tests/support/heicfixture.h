#pragma once

#include "media/heiffunctions.h"
#include "support/requiredtool.h"

// Whether HEIC files can be made here for a test: libheif is present with an HEVC encoder (some builds of
// it decode only). Inline, so that only the tests that link the media layer need libheif's functions.
namespace tarvel::test {

inline bool heicEncoderAvailable() {
    const HeifFunctions *heif = HeifFunctions::loaded();
    return heif && heif->heif_have_encoder_for_format(heif_compression_HEVC);
}

// What a test without that encoder lacks (SKIP_WITHOUT_TOOL: scripts/deps.sh installs it).
inline constexpr const char *heicEncoderTool = "libheif's HEVC encoder, to make the HEIC file";

} // namespace tarvel::test
