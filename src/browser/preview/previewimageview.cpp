#include "browser/preview/previewimageview.h"

#include <QPainter>

namespace tarvel {

PreviewImageView::PreviewImageView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PreviewImageView::setImage(const QImage &image) {
    m_image = image;
    m_scaled = QPixmap();
    update();
}

void PreviewImageView::paintEvent(QPaintEvent *) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // A picture drawn larger than its pixels is magnified while painting: copying it at that size would
    // cost memory for nothing.
    if (pixels.width() >= m_image.width()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, pixels.width() < 3 * m_image.width());
        painter.drawImage(rect(), m_image);
        return;
    }
    if (m_scaled.size() != pixels) {
        m_scaled = QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), m_scaled);
}

} // namespace tarvel
