#pragma once

#include "media/mediamodule.h"

#include <QPdfDocument>

namespace tarvel::mediamodule {

// A PDF document read by Qt Pdf.
class QtPdfDocument final : public PdfDocument {
public:
    bool load(const QString &path) override;
    int pageCount() const override;
    QSizeF pagePointSize(int page) const override;
    QImage render(int page, QSize size) override;

private:
    QPdfDocument m_document{nullptr};
};

} // namespace tarvel::mediamodule
