#pragma once

#include "model/thumbnailquality.h"

#include <QAbstractButton>

namespace tarvel {

class KeyboardFocusRing;

// One choosable quality of the thumbnail quality sheet: a round mark (filled and checked when chosen), the
// quality's title and what it means, and a green "Current" badge on the quality the thumbnails have now.
// The chosen row is tinted blue with a blue hairline. A disabled row is drawn at half opacity.
//
// The rows are one choice for the keyboard: only the chosen row is a Tab stop, the arrow keys go on to the
// sheet, which moves the choice, and Return to the sheet's default button.
//
// A main-thread widget; its owner sets `selected` and `current` and listens to clicked().
class ThumbnailQualityRow final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ThumbnailQualityRow(ThumbnailQuality quality, QWidget *parent = nullptr);

    // The texts of each quality, shown as they are (they carry pixel sizes, not words to translate).
    static QString title(ThumbnailQuality quality);
    static QString description(ThumbnailQuality quality);

    ThumbnailQuality quality() const { return m_quality; }
    void setSelected(bool selected);
    void setCurrent(bool current);
    bool isSelected() const { return m_selected; }
    bool isCurrent() const { return m_current; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ThumbnailQuality m_quality;
    bool m_selected = false;
    bool m_current = false;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
