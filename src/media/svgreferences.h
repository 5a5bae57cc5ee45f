#pragma once

#include <QByteArray>
#include <QString>

namespace tarvel {

// Whether an SVG drawing names other files for its pictures. Qt's SVG reader draws an <image> from any
// path it names, so a drawing from a web page or from someone else's library would show a picture of this
// machine in its thumbnail (and one naming a FIFO would hold the reader for good): such a drawing is not
// drawn at all. Pictures it carries inside itself (data: addresses) and references within itself ("#id")
// are its own. A document that cannot be read through (XML that does not parse, gzip that does not
// inflate within the limit) counts as naming them.
class SvgReferences final {
public:
    SvgReferences() = delete;

    // The largest drawing looked through, inflated when it is gzip-compressed (.svgz).
    static constexpr qint64 maxDocumentBytes = 256LL * 1024 * 1024;

    static bool namesOtherFiles(const QByteArray &document);
    // The same for the drawing in the file at `path`; true when it cannot be read.
    static bool fileNamesOtherFiles(const QString &path);
};

} // namespace tarvel
