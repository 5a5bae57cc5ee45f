/*
 * Keeps a colour, a grayscale flag and a tolerance as the state of a dropdown, and turns clicks
 * and slider moves into changes of that state. setFilter loads the state without touching the
 * views, present refreshes them, and applyTo copies the state out when filterChanged arrives, as
 * the signal carries no values. Clicks go through reportNow, while slider moves go through
 * reportCoalesced, which shares m_frameCall and m_reportWaiting with frameEnded to space the
 * reports out. Dismissal delivers a waiting report before closed is emitted.
 */
#include "browser/popovers/colorfilterpopover.h"

#include "browser/popovers/popoverrow.h"
#include "browser/popovers/popoverslider.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "model/colorspace.h"
#include "model/librarycolor.h"
#include "model/searchfilter.h"
#include "platform/clock.h"

#include <QColor>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tarvel {

// Built on the first call and kept from then on, so the returned reference stays valid. The order
// matters: updateSelectionState matches the popover's rows to these entries by index.
const std::array<FilterColor, 10> &filterColors() {
    // The named colours of libraries and tags, so a filter matches the colour a user gave them.
    const auto named = [](const char *name, double hue, LibraryColor color) {
        return FilterColor{QString::fromLatin1(name), hue, QLatin1Char('#') + hexValue(color)};
    };
    static const std::array<FilterColor, 10> colors{{
        named("Red", 0, LibraryColor::red),
        named("Orange", 30, LibraryColor::orange),
        named("Yellow", 50, LibraryColor::yellow),
        named("Lime", 90, LibraryColor::lime),
        named("Green", 140, LibraryColor::green),
        named("Teal", 175, LibraryColor::teal),
        named("Blue", 210, LibraryColor::blue),
        named("Indigo", 240, LibraryColor::indigo),
        named("Purple", 270, LibraryColor::purple),
        named("Pink", 330, LibraryColor::pink),
    }};
    return colors;
}

// The hue is wrapped into one turn first, so -30 acts as 330 and 360 as 0. For 210, 0.8 and 0.9, h
// is 3.5, which gives sector 3 and f 0.5; red is p = 0.18, green is q = 0.54 and blue is 0.9, and
// truncating 45.9, 137.7 and 229.5 yields "#2D89E5".
QString hexFromHSB(double hueDegrees, double saturation, double brightness) {
    // Computed in doubles rather than through QColor, whose 16-bit channels can tip a truncation.
    const double h = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0) / 60.0;
    const int sector = int(std::floor(h));
    const double f = h - sector;
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - saturation * f);
    const double t = brightness * (1 - saturation * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (sector % 6) {
    case 0: r = brightness, g = t, b = p; break;
    case 1: r = q, g = brightness, b = p; break;
    case 2: r = p, g = brightness, b = t; break;
    case 3: r = p, g = q, b = brightness; break;
    case 4: r = t, g = p, b = brightness; break;
    default: r = brightness, g = p, b = q; break;
    }
    const auto byte = [](double component) { return int(component * 255); };
    return QStringLiteral("#%1%2%3")
        .arg(byte(r), 2, 16, QLatin1Char('0'))
        .arg(byte(g), 2, 16, QLatin1Char('0'))
        .arg(byte(b), 2, 16, QLatin1Char('0'))
        .toUpper();
}

namespace {

// Drops the fraction instead of rounding, so 59.9 reads "59".
QString wholeNumber(double value) { return QString::number(qint64(std::trunc(value))); }

} // namespace

// A titled slider: the title and the current value on one line, the slider under it, both 10 pixels in
// from the row's edges.
class ColorFilterPopover::SliderSection final : public QWidget {
public:
    SliderSection(const QString &title, PopoverSlider *slider, QWidget *parent)
        : QWidget(parent)
        , m_title(title) {
        auto *layout = new QVBoxLayout(this);
        // The top margin keeps the slider clear of the header band, which paintEvent draws itself
        // rather than through child labels.
        layout->setContentsMargins(10, headerHeight + 2, 10, 0);
        layout->setSpacing(0);
        layout->addWidget(slider);
        setFixedHeight(headerHeight + 2 + slider->height());
    }

    void setValueText(const QString &text) {
        m_value = text;
        update();
    }
    QString valueText() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setFont(fonts::token(QStringLiteral("font-size.xs"), 12));
        const QRect header(10, 0, width() - 20, headerHeight);
        painter.setPen(colors::contentStrong().resolve());
        painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, m_title);
        painter.setPen(colors::contentSubtle().resolve());
        painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, m_value);
    }

private:
    static constexpr int headerHeight = 20;
    QString m_title;
    QString m_value;
};

ColorFilterPopover::ColorFilterPopover(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_frame(DropdownPanel::Elevation::large, DropdownTopCorrection::never) {
    // The body has to be built first, because the two update calls at the end write through the
    // row, slider and section pointers that buildBody fills in.
    buildBody();
    m_frame.setBodyHeight(bodyHeight);
    connect(&m_frame, &PopoverFrame::dismissed, this, [this] {
        // A slider value held back for its frame goes out before closed. The frame call is then
        // cancelled, so no frame runs on behind a closed popover and the first slider move after
        // reopening reports at once.
        if (m_reportWaiting)
            reportNow();
        m_frameCall.cancel();
        emit closed();
    });
    updateToleranceViews();
    updateSelectionState();
}

// The scheduled call's handler captures this, so it must not run once the popover is gone.
ColorFilterPopover::~ColorFilterPopover() { m_frameCall.cancel(); }

void ColorFilterPopover::buildBody() {
    QWidget &body = m_frame.body();
    auto *layout = new QVBoxLayout(&body);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);

    m_hueSlider = new PopoverSlider(PopoverSlider::Track::hue, 0, 360);
    m_hueSection = new SliderSection(QStringLiteral("Hue"), m_hueSlider, &body);
    connect(m_hueSlider, &PopoverSlider::valueChanged, this, &ColorFilterPopover::hueChanged);
    layout->addWidget(m_hueSection);
    layout->addWidget(new PopoverDivider(9, &body));

    for (const FilterColor &color : filterColors()) {
        auto *row = new PopoverRow(color.name,
                                   PopoverRowMark::colorDot(QColor::fromHsvF(float(color.hue / 360), 0.75f, 0.85f)),
                                   &body);
        const QString hex = color.hexColor;
        connect(row, &PopoverRow::clicked, this, [this, hex] { selectColor(hex); });
        // Rows are appended in the order of filterColors(), which is what lets the index of a row
        // stand for its colour.
        m_colorRows.append(row);
        layout->addWidget(row);
    }
    m_grayscaleRow = new PopoverRow(QStringLiteral("Grayscale"), PopoverRowMark::grayscaleDot(), &body);
    connect(m_grayscaleRow, &PopoverRow::clicked, this, &ColorFilterPopover::toggleGrayscale);
    layout->addWidget(m_grayscaleRow);
    layout->addWidget(new PopoverDivider(9, &body));

    m_toleranceSlider = new PopoverSlider(PopoverSlider::Track::fill, minimumTolerance, maximumTolerance);
    m_toleranceSection = new SliderSection(QStringLiteral("Tolerance"), m_toleranceSlider, &body);
    connect(m_toleranceSlider, &PopoverSlider::valueChanged, this, &ColorFilterPopover::toleranceChanged);
    layout->addWidget(m_toleranceSection);
    layout->addWidget(new PopoverDivider(9, &body));

    m_clearRow = makeClearFilterRow(&body);
    connect(m_clearRow, &PopoverRow::clicked, this, &ColorFilterPopover::clearFilter);
    layout->addWidget(m_clearRow);
    layout->addStretch(1);
}

void ColorFilterPopover::setFilter(const SearchFilter &filter) {
    m_colorHex = filter.searchColor;
    m_grayscale = filter.searchGrayscale;
    m_tolerance = filter.colorTolerance;
}

void ColorFilterPopover::applyTo(SearchFilter &filter) const {
    filter.searchColor = m_colorHex;
    filter.searchGrayscale = m_grayscale;
    filter.colorTolerance = m_tolerance;
}

void ColorFilterPopover::present(QWidget *anchor) {
    m_frame.present(anchor, DropdownEdge::bottom);
    updateToleranceViews();
    updateSelectionState();
}

void ColorFilterPopover::dismiss() { m_frame.dismiss(); }

QString ColorFilterPopover::hueText() const { return m_hueSection->valueText(); }

QString ColorFilterPopover::toleranceText() const { return m_toleranceSection->valueText(); }

void ColorFilterPopover::selectColor(const QString &hex) {
    // The match is on the exact text, so the same colour written in another letter case counts as
    // a new choice.
    if (m_colorHex == hex) {
        m_colorHex.reset();
    } else {
        m_colorHex = hex;
        m_grayscale = false;
    }
    updateSelectionState();
    reportNow();
}

void ColorFilterPopover::toggleGrayscale() {
    m_grayscale = !m_grayscale;
    if (m_grayscale)
        m_colorHex.reset();
    updateSelectionState();
    reportNow();
}

void ColorFilterPopover::clearFilter() {
    m_colorHex.reset();
    m_grayscale = false;
    // The tolerance goes back to 60 too, although a changed tolerance alone does not enable the
    // clear row.
    m_tolerance = defaultTolerance;
    updateToleranceViews();
    updateSelectionState();
    reportNow();
}

// Sets the marks directly instead of calling updateSelectionState, which would read the hue back
// from the truncated hex and move the slider under the user's hand. At 211 degrees the hex is
// "#2D86E5", whose hue comes back as about 210.98, so the label would fall to 210.
void ColorFilterPopover::hueChanged(double degrees) {
    m_hueSection->setValueText(wholeNumber(degrees) + QStringLiteral("°"));
    m_colorHex = hexFromHSB(degrees, 0.8, 0.9);
    m_grayscale = false;
    // A colour from the slider is none of the named ones.
    for (PopoverRow *row : std::as_const(m_colorRows))
        row->setChecked(false);
    m_grayscaleRow->setChecked(false);
    m_clearRow->setEnabled(true);
    reportCoalesced();
}

void ColorFilterPopover::toleranceChanged(double tolerance) {
    m_tolerance = tolerance;
    m_toleranceSection->setValueText(wholeNumber(tolerance) + QStringLiteral("%"));
    reportCoalesced();
}

void ColorFilterPopover::updateToleranceViews() {
    m_toleranceSlider->setValue(m_tolerance);
    m_toleranceSection->setValueText(wholeNumber(m_tolerance) + QStringLiteral("%"));
}

// Derives the hue slider, the row marks and the clear row from m_colorHex and m_grayscale, so it
// has to run after both have their new values.
void ColorFilterPopover::updateSelectionState() {
    const std::optional<RgbColor> rgb = m_colorHex ? hexToRGB(*m_colorHex) : std::nullopt;
    if (rgb) {
        // A gray has no hue (-1): it stands at 0.
        const double hue = std::max(0.0, double(QColor::fromRgbF(float(rgb->r), float(rgb->g), float(rgb->b)).hsvHueF())) * 360;
        m_hueSlider->setValue(hue);
        m_hueSection->setValueText(wholeNumber(hue) + QStringLiteral("°"));
    } else {
        // With no colour to show, the slider rests in the middle of its 0 to 360 range, and the
        // dash tells that 180 is not a chosen hue.
        m_hueSlider->setValue(180);
        m_hueSection->setValueText(QStringLiteral("—"));
    }
    for (int i = 0; i < m_colorRows.size(); ++i)
        m_colorRows[i]->setChecked(m_colorHex && *m_colorHex == filterColors()[size_t(i)].hexColor);
    m_grayscaleRow->setChecked(m_grayscale);
    // The tolerance alone is no filter to clear.
    m_clearRow->setEnabled(m_colorHex || m_grayscale);
}

// The flag is cleared before the signal, so a wait that a listener causes while handling it is
// kept. A click during a running frame also clears it, since that report already covers the
// slider's latest value.
void ColorFilterPopover::reportNow() {
    m_reportWaiting = false;
    emit filterChanged();
}

// The first move reports at once and opens a frame; later moves only set the flag. With moves at
// 0, 5 and 10 ms, the first is reported at 0 and frameEnded sends a single report at about 16 ms,
// which carries the value from 10 ms because listeners read the current state.
void ColorFilterPopover::reportCoalesced() {
    if (m_frameCall.isPending()) {
        m_reportWaiting = true;
        return;
    }
    reportNow();
    m_frameCall = m_clock.callAfter(frameInterval, this, [this] { frameEnded(); });
}

// Each late report opens another frame, so a long drag keeps its pace. A frame without a new move
// schedules nothing, which ends the chain and lets the next move report at once.
void ColorFilterPopover::frameEnded() {
    if (!m_reportWaiting)
        return;
    reportNow();
    m_frameCall = m_clock.callAfter(frameInterval, this, [this] { frameEnded(); });
}

} // namespace tarvel
