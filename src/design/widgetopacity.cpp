#include "design/widgetopacity.h"

#include "platform/hugepages.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace tarvel {

namespace {

// Qt's opacity effect, drawn through one buffer kept for the effect's life. Qt's own draws the widget into
// a new pixmap on every frame of a fade: a few megabytes for a content view, allocated, filled and freed
// sixty times a second, and each time fresh pages for the kernel to fault in while the allocator still
// hands such sizes out as new mappings (about 70 ms of the main thread over a process's first fade of
// the preview and the grid, seen). The buffer lies on memory the system may back with huge pages: its
// first fill met 4 KB faults at some 30 us each on a virtual machine, 60 ms for the two views of a first
// fade. The pixels are the same: the widget and its children rendered onto transparency at the device's
// resolution, then drawn at the effect's opacity.
class BufferedOpacityEffect final : public QGraphicsOpacityEffect {
public:
    explicit BufferedOpacityEffect(QWidget &widget)
        : QGraphicsOpacityEffect(&widget)
        , m_widget(widget) {}

protected:
    void draw(QPainter *painter) override {
        if (qFuzzyIsNull(opacity()))
            return;
        if (qFuzzyIsNull(opacity() - 1)) {
            drawSource(painter);
            return;
        }
        // In device pixels, where the painter places the widget, as Qt's effect renders it.
        const QTransform transform = painter->worldTransform();
        const QRect area = transform.mapRect(QRectF(m_widget.rect())).toAlignedRect();
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
        const QSize pixels = area.size() * ratio;
        if (pixels.isEmpty() || !reserveBuffer(pixels))
            return;
        m_buffer.setDevicePixelRatio(ratio);
        m_buffer.fill(Qt::transparent);
        m_widget.render(&m_buffer, transform.map(QPoint()) - area.topLeft(), QRegion(), QWidget::DrawChildren);
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->setOpacity(opacity());
        painter->drawImage(area.topLeft(), m_buffer);
        painter->restore();
    }

private:
    bool reserveBuffer(QSize pixels) {
        if (m_buffer.size() == pixels)
            return true;
        m_buffer = {};
        m_memory = allocateOnHugePages(size_t(pixels.width()) * 4 * size_t(pixels.height()));
        if (!m_memory)
            return false;
        m_buffer = QImage(m_memory.get(), pixels.width(), pixels.height(), qsizetype(pixels.width()) * 4,
                          QImage::Format_ARGB32_Premultiplied);
        return true;
    }

    QWidget &m_widget;
    std::shared_ptr<uchar> m_memory; // m_buffer's pixels
    QImage m_buffer;
};

} // namespace

void setWidgetOpacity(QWidget &widget, double opacity) {
    if (opacity >= 1) {
        widget.setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget.graphicsEffect());
    if (!effect) {
        effect = new BufferedOpacityEffect(widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

double widgetOpacity(const QWidget &widget) {
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget.graphicsEffect());
    return effect ? effect->opacity() : 1;
}

} // namespace tarvel
