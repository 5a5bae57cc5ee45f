#pragma once

#include "design/paintedbutton.h"
#include "model/thumbnailquality.h"

namespace tarvel {

// One choice of the settings' Thumbnails card (the quality sheet has a larger row of its own): a radio-style mark (a filled check circle in the accent colour when
// selected, a dimmed circle otherwise) and the quality's label across the full width. Disabled, it ignores
// clicks and is drawn at half opacity.
class ThumbnailQualitySettingsRow final : public PaintedButton {
    Q_OBJECT

public:
    explicit ThumbnailQualitySettingsRow(ThumbnailQuality quality, QWidget *parent = nullptr);

    // "Low (400px)", "Medium (800px)", "High (1200px)", "Ultra (1600px)", as the quality sheet names them.
    static QString label(ThumbnailQuality quality);

    ThumbnailQuality quality() const { return m_quality; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThumbnailQuality m_quality;
    bool m_selected = false;
};

} // namespace tarvel
