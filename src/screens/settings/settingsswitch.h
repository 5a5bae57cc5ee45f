#pragma once

#include "design/paintedbutton.h"

#include <QColor>
#include <functional>

namespace tarvel {

// The on/off switch of a settings row, at the small control size: a capsule track, filled with the tint
// while on, and a white knob that sits at the right while on. A click (or Space) flips it and reports
// toggled(); setOn() changes it without a report.
class SettingsSwitch final : public PaintedButton {
    Q_OBJECT

public:
    static constexpr QSize switchSize{28, 16};

    // `tint` is asked at every paint, so the switch follows accent and appearance changes.
    explicit SettingsSwitch(std::function<QColor()> tint, QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QColor tint() const { return m_tint(); }

    QSize sizeHint() const override { return switchSize; }

signals:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_tint;
    bool m_on = false;
};

} // namespace tarvel
