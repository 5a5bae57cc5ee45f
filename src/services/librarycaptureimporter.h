#pragma once

#include "services/captureimporttarget.h"

namespace tarvel {

class LibraryManager;

// The capture inbox's way into a library manager: each capture is imported into its open library.
class LibraryCaptureImporter final : public CaptureImportTarget {
public:
    explicit LibraryCaptureImporter(LibraryManager &library);

    QCoro::Task<CaptureImportResult> importCapturePayload(WebCapturePayload payload) override;
    QCoro::Task<std::optional<Asset>> findImportedCapture(WebCapturePayload payload,
                                                          QDateTime addedSince) override;

private:
    LibraryManager &m_library;
};

} // namespace tarvel
