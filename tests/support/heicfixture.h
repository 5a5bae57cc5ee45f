#pragma once

#include "media/heiffunctions.h"

// Whether HEIC files can be made here for a test: libheif is present with an HEVC encoder (some builds of
// it decode only). Inline, so that only the tests that link the media layer need libheif's functions.
namespace tarvel::test {

inline bool heicEncoderAvailable() {
    const HeifFunctions *heif = HeifFunctions::loaded();
    return heif && heif->heif_have_encoder_for_format(heif_compression_HEVC);
}

inline constexpr const char *noHeicEncoder = "libheif has no HEVC encoder here to make the HEIC file";

} // namespace tarvel::test
