#pragma once

#include <QWidget>

namespace tarvel {

class ShadowStackView;

// The floating panel every popover shows its content in: a rounded body in the overlay surface colour
// with a soft layered shadow, inside a transparent margin that leaves the shadow room. It is a plain
// child widget of the window it opens in (no window of its own), so it looks and behaves the same on
// every windowing system, without a compositor and in headless tests. PopoverFrame places and shows it.
class DropdownPanel final : public QWidget {
    Q_OBJECT

public:
    // The transparent margin around the body on every side; clicks there count as inside the panel.
    static constexpr int shadowInset = 40;
    static constexpr int bodyWidth = 215;
    static constexpr int cornerRadius = 12;

    // Pickers float low; the toolbar's filter popovers float higher, with a larger shadow.
    enum class Elevation { small, large };

    explicit DropdownPanel(Elevation elevation, QWidget *parent = nullptr);

    // The rounded body; a popover lays its content out inside it.
    QWidget &body() const { return *m_body; }
    void setBodyHeight(int height);
    int bodyHeight() const;
    // The body's rectangle in the parent's coordinates; setting it moves the panel around it.
    QRect bodyGeometry() const;
    void setBodyGeometry(const QRect &geometry);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();

    ShadowStackView *m_shadow;
    QWidget *m_body;
};

} // namespace tarvel
