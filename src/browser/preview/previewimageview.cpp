#include "browser/preview/previewimageview.h"

#include <QPainter>

#include <cmath>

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

// The frame is the picture's own shape. An image of another shape is the top of the picture (a tall
// picture's thumbnail, until the file is read): it is drawn across the frame's width at its own shape.
QRect PreviewImageView::drawnRect() const {
    const double frameShape = double(width()) / height();
    const double imageShape = double(m_image.width()) / m_image.height();
    if (std::abs(frameShape - imageShape) <= 0.02 * imageShape)
        return rect();
    return QRect(0, 0, width(), int(std::lround(width() / imageShape)));
}

void PreviewImageView::paintEvent(QPaintEvent *) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRect target = drawnRect();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    // A picture drawn larger than its pixels is magnified while painting: copying it at that size would
    // cost memory for nothing.
    if (pixels.width() >= m_image.width()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, pixels.width() < 3 * m_image.width());
        painter.drawImage(target, m_image);
        return;
    }
    if (m_scaled.size() != pixels) {
        m_scaled = QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}

} // namespace tarvel
