#include "services/librarycaptureimporter.h"

#include "library/librarymanager.h"

namespace tarvel {

LibraryCaptureImporter::LibraryCaptureImporter(LibraryManager &library)
    : m_library(library) {
}

QCoro::Task<CaptureImportResult> LibraryCaptureImporter::importCapturePayload(WebCapturePayload payload) {
    return m_library.importCapturePayload(std::move(payload));
}

} // namespace tarvel
