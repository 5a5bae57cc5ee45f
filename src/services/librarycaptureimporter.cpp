/*
 * Forwards both capture calls to the library manager and returns the manager's own tasks, so their
 * results are passed on unchanged.
 */
#include "services/librarycaptureimporter.h"

#include "library/librarymanager.h"

namespace tarvel {

// Keeps only a reference, so the manager must outlive the importer.
LibraryCaptureImporter::LibraryCaptureImporter(LibraryManager &library)
    : m_library(library) {
}

QCoro::Task<CaptureImportResult> LibraryCaptureImporter::importCapturePayload(WebCapturePayload payload) {
    return m_library.importCapturePayload(std::move(payload));
}

QCoro::Task<std::optional<Asset>> LibraryCaptureImporter::findImportedCapture(WebCapturePayload payload,
                                                                              QDateTime addedSince) {
    return m_library.findImportedCapture(std::move(payload), std::move(addedSince));
}

} // namespace tarvel
