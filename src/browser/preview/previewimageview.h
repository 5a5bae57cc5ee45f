#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace tarvel {

// Draws the preview's picture (a still image or the current video frame) scaled to fill its frame, or
// its top only while just that is known. The scaled copy is made once per picture and size, not on
// every repaint.
class PreviewImageView final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect drawnRect() const;

    QImage m_image;
    QPixmap m_scaled; // m_image at the size last painted
};

} // namespace tarvel
