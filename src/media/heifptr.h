#pragma once

#include <libheif/heif.h>

#include <memory>

namespace tarvel {

// Owning pointers for libheif's objects, each released with its own function.
struct HeifDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image *image) const { heif_image_release(image); }
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

template <typename T> using HeifPtr = std::unique_ptr<T, HeifDeleter>;

} // namespace tarvel
