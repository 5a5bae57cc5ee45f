#pragma once

#include "platform/uuid.h"

namespace tarvel {

// What the library manager asks of the thumbnail cache: forgetting the decoded images of one asset, or of
// the whole library when it closes. Neither can fail.
class ThumbnailCacheControl {
public:
    virtual ~ThumbnailCacheControl() = default;

    // Empties the cache and its key indexes.
    virtual void removeAll() = 0;
    // Drops every size and variant cached for the asset; an asset with nothing cached is no error.
    virtual void removeImages(const Uuid &assetID) = 0;

protected:
    ThumbnailCacheControl() = default;
};

} // namespace tarvel
