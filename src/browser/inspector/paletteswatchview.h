#pragma once

#include <QColor>
#include <QWidget>

namespace tarvel {

// One colour of an asset's palette: a 20-pixel circle with a hairline border. A text that is no colour
// shows gray. It has no tooltip and takes no clicks.
class PaletteSwatchView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 20;

    explicit PaletteSwatchView(const QString &hexText, QWidget *parent = nullptr);

    QColor fillColor() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
};

} // namespace tarvel
