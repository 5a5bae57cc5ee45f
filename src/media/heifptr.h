#pragma once

#include "media/heiffunctions.h"

#include <memory>

namespace tarvel {

// Owning pointers for libheif's objects, each released with its own function. Only objects libheif
// made reach them, so its functions are loaded.
struct HeifDeleter {
    void operator()(heif_context *context) const { HeifFunctions::loaded()->heif_context_free(context); }
    void operator()(heif_image_handle *handle) const { HeifFunctions::loaded()->heif_image_handle_release(handle); }
    void operator()(heif_image *image) const { HeifFunctions::loaded()->heif_image_release(image); }
    void operator()(heif_encoder *encoder) const { HeifFunctions::loaded()->heif_encoder_release(encoder); }
    void operator()(heif_decoding_options *options) const { HeifFunctions::loaded()->heif_decoding_options_free(options); }
};

template <typename T> using HeifPtr = std::unique_ptr<T, HeifDeleter>;

} // namespace tarvel
