// PDF pages for the program, with Qt Pdf.

#include "media/qtmediamodule/qtpdfdocument.h"

namespace tarvel::mediamodule {

bool QtPdfDocument::load(const QString &path) { return m_document.load(path) == QPdfDocument::Error::None; }

int QtPdfDocument::pageCount() const { return m_document.pageCount(); }

QSizeF QtPdfDocument::pagePointSize(int page) const { return m_document.pagePointSize(page); }

QImage QtPdfDocument::render(int page, QSize size) { return m_document.render(page, size); }

} // namespace tarvel::mediamodule
