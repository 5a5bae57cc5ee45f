#pragma once

#include <QString>

#include <libheif/heif.h>

namespace tarvel {

// The libheif functions the image decoder and encoder call.
#define TARVEL_HEIF_FUNCTIONS(X)                                                                               \
    X(heif_check_filetype) X(heif_context_add_exif_metadata) X(heif_context_alloc) X(heif_context_encode_image) \
    X(heif_context_free) X(heif_context_get_encoder_for_format) X(heif_context_get_number_of_top_level_images)  \
    X(heif_context_get_primary_image_handle) X(heif_context_read_from_file) X(heif_context_write)               \
    X(heif_decode_image) X(heif_decoding_options_alloc) X(heif_decoding_options_free) X(heif_encoder_release)   \
    X(heif_encoder_set_lossy_quality) X(heif_have_encoder_for_format) X(heif_image_add_plane)                  \
    X(heif_image_create) X(heif_image_get_height) X(heif_image_get_plane) X(heif_image_get_plane_readonly)     \
    X(heif_image_get_width) X(heif_image_handle_get_ispe_height) X(heif_image_handle_get_ispe_width)           \
    X(heif_image_handle_get_list_of_metadata_block_IDs) X(heif_image_handle_get_metadata)                      \
    X(heif_image_handle_get_metadata_size) X(heif_image_handle_get_nclx_color_profile)                         \
    X(heif_image_handle_get_raw_color_profile) X(heif_image_handle_get_raw_color_profile_size)                 \
    X(heif_image_handle_has_alpha_channel) X(heif_image_handle_is_premultiplied_alpha)                         \
    X(heif_image_handle_release) X(heif_image_release) X(heif_image_set_raw_color_profile)                     \
    X(heif_nclx_color_profile_free)

// libheif's functions, taken from the library when the first image is decoded or encoded instead of at
// program start: libheif and the codec libraries it pulls in (x265, aom, dav1d, de265 and more, some
// 30 MB) would lengthen every launch, HEIC or not. Each member has the name and type of the function it
// points to.
struct HeifFunctions {
#define TARVEL_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
    TARVEL_HEIF_FUNCTIONS(TARVEL_HEIF_MEMBER)
#undef TARVEL_HEIF_MEMBER

    // The functions, loaded on the first call from any thread; null when the library or a function is
    // missing, and then `loadError()` says which.
    static const HeifFunctions *loaded();
    static QString loadError();
};

} // namespace tarvel
