#pragma once

#include "design/paintedbutton.h"

namespace tarvel {

// The round play/pause button in the middle of the inspector's preview: a 48-pixel dark translucent
// circle with a white "play.fill" or "pause.fill" symbol.
class PreviewPlayButton final : public PaintedButton {
    Q_OBJECT

public:
    static constexpr int side = 48;

    explicit PreviewPlayButton(QWidget *parent = nullptr);

    // Shows the pause symbol while playing, else the play symbol; the accessible name follows.
    void setShowsPause(bool showsPause);
    bool showsPause() const { return m_showsPause; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showsPause = false;
};

} // namespace tarvel
