#pragma once

#include "browser/popovers/popoverframe.h"
#include "platform/scheduledcall.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace tarvel {

class Clock;
class PopoverRow;
class PopoverSlider;
struct SearchFilter;

// One of the named colours the colour filter offers; `hue` (degrees) only tints its dot, the filter
// gets `hexColor`.
struct FilterColor {
    QString name;
    double hue = 0;
    QString hexColor;
};

// The ten named colours, in the order the popover lists them.
const std::array<FilterColor, 10> &filterColors();

// "#RRGGBB" of a colour given by hue (degrees), saturation and brightness (0...1), each component
// times 255 truncated toward zero.
QString hexFromHSB(double hueDegrees, double saturation, double brightness);

// The dropdown of the toolbar's colour button: a hue slider, the ten named colours, grayscale, the
// tolerance slider and "Clear Filter". A colour and grayscale exclude each other; a second click on the
// chosen colour (or on grayscale) turns it off. Every change the user makes is reported through
// filterChanged() while the popover stays open; the sliders report at most once per frame (the last
// value of a drag always arrives), clicks at once.
//
// How the toolbar uses it:
//   ColorFilterPopover colors{clock};
//   connect(&colors, &ColorFilterPopover::filterChanged, ..., [&] { colors.applyTo(filter); ... });
//   on click: colors.setFilter(filter); colors.present(button);   (a click on the button closes it)
class ColorFilterPopover final : public QObject {
    Q_OBJECT

public:
    static constexpr int bodyHeight = 491;
    static constexpr double defaultTolerance = 60;
    static constexpr double minimumTolerance = 10;
    static constexpr double maximumTolerance = 100;
    // No more than one report per display frame while a slider moves.
    static constexpr std::chrono::milliseconds frameInterval{16};

    explicit ColorFilterPopover(Clock &clock, QObject *parent = nullptr);
    ~ColorFilterPopover() override;

    // Takes the colour, grayscale and tolerance of `filter` as they are (shown at the next present()).
    void setFilter(const SearchFilter &filter);
    // Writes the popover's colour, grayscale and tolerance into `filter`.
    void applyTo(SearchFilter &filter) const;

    void present(QWidget *anchor);
    // Closes it; a report still waiting for its frame is delivered first.
    void dismiss();
    bool isShown() const { return m_frame.isShown(); }

    std::optional<QString> selectedColorHex() const { return m_colorHex; }
    bool isGrayscaleSelected() const { return m_grayscale; }
    double tolerance() const { return m_tolerance; }

    // What the rows and sliders do.
    void selectColor(const QString &hex);
    void toggleGrayscale();
    void clearFilter();
    void hueChanged(double degrees);
    void toleranceChanged(double tolerance);

    // The views, for tests and for looking at.
    PopoverFrame &frame() { return m_frame; }
    PopoverRow &colorRow(int index) const { return *m_colorRows[index]; }
    PopoverRow &grayscaleRow() const { return *m_grayscaleRow; }
    PopoverRow &clearFilterRow() const { return *m_clearRow; }
    PopoverSlider &hueSlider() const { return *m_hueSlider; }
    PopoverSlider &toleranceSlider() const { return *m_toleranceSlider; }
    QString hueText() const;
    QString toleranceText() const;

signals:
    void filterChanged();
    void closed();

private:
    class SliderSection;

    void buildBody();
    void updateSelectionState();
    void updateToleranceViews();
    void reportNow();
    void reportCoalesced();
    void frameEnded();

    Clock &m_clock;
    PopoverFrame m_frame;
    std::optional<QString> m_colorHex;
    bool m_grayscale = false;
    double m_tolerance = defaultTolerance;

    SliderSection *m_hueSection = nullptr;
    SliderSection *m_toleranceSection = nullptr;
    PopoverSlider *m_hueSlider = nullptr;
    PopoverSlider *m_toleranceSlider = nullptr;
    QList<PopoverRow *> m_colorRows;
    PopoverRow *m_grayscaleRow = nullptr;
    PopoverRow *m_clearRow = nullptr;

    ScheduledCall m_frameCall; // pending while a frame with a report is running
    bool m_reportWaiting = false;
};

} // namespace tarvel
