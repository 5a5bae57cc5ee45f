#pragma once

#include <QSet>
#include <QString>

namespace tarvel {

// The file kinds an import takes, by lower-case extension. Video extensions are videoExtensions()
// (posterframe.h).
class ImportExtensions final {
public:
    ImportExtensions() = delete;

    // Every extension an import collects: the images, videos, GIF, SVG and PDF.
    static const QSet<QString> &supported();
    // Images that the resize on import may scale down (not GIF: it would lose its animation).
    static const QSet<QString> &resizable();
    // Images that the automatic optimisation re-encodes.
    static const QSet<QString> &optimisable();
};

} // namespace tarvel
