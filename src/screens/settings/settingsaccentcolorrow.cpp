// The accent colour row of the General tab.

#include "screens/settings/settingsaccentcolorrow.h"

#include "design/choicegroupfocus.h"
#include "design/design.h"
#include "design/iconlibrary.h"
#include "design/paintedbutton.h"
#include "design/tokenlabel.h"
#include "screens/settings/settingsrowtitle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int accentRowSpacing = 8;
constexpr int accentRowSwatchSpacing = 4;
constexpr int checkSize = 8;

// One round swatch; clicks outside the circle do not count.
class AccentSwatch final : public PaintedButton {
public:
    // The swatch keeps a reference to its row and reads the selection from it at paint time, so
    // the row must outlive it; here the row is also its parent.
    AccentSwatch(AppAccentColor accent, const SettingsAccentColorRow &row, QWidget *parent)
        : PaintedButton(ClickOn::release, HoverRule::enabledOnly, parent)
        , m_accent(accent)
        , m_row(row) {
        setFixedSize(SettingsAccentColorRow::swatchDiameter, SettingsAccentColorRow::swatchDiameter);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(appAccentColorRawValues.text(accent));
    }

    AppAccentColor accent() const { return m_accent; }

protected:
    double focusRingRadius() const override { return width() / 2.0; }

    void mousePressEvent(QMouseEvent *event) override {
        // Compares squared distances from the centre. With a diameter of 20 the limit is 100: a
        // press at (3, 3) gives 49 + 49 = 98 and counts, one at (2, 2) gives 128 and is ignored
        // before the base class sees it.
        const QPointF offset = event->position() - QRectF(rect()).center();
        if (QPointF::dotProduct(offset, offset) > std::pow(width() / 2.0, 2)) {
            event->ignore();
            return;
        }
        PaintedButton::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SettingsAccentColorRow::swatchColor(m_accent, Appearance::shared().isDark()));
        painter.drawEllipse(QRectF(rect()));
        // No swatch stores whether it is chosen, so a change of selection shows only once the
        // swatches are repainted, which setSelection() requests.
        if (m_row.selection() != m_accent)
            return;
        // Without the icon the chosen swatch is drawn like the others. The check is centred: (20 -
        // 8) / 2 leaves 6 pixels on each side.
        if (const std::optional<Icon> check = IconLibrary::shared().templateIcon(QStringLiteral("checkmark")))
            IconLibrary::shared().paint(painter,
                                        QRectF((width() - checkSize) / 2.0, (height() - checkSize) / 2.0, checkSize,
                                               checkSize),
                                        *check, colors::contentOnAccentStrong().resolve());
    }

private:
    AppAccentColor m_accent;
    const SettingsAccentColorRow &m_row;
};

} // namespace

// Builds the swatches in display order, then the focus group from the finished list.
// setSelection() comes last because it uses both.
SettingsAccentColorRow::SettingsAccentColorRow(const QString &title, const QList<AppAccentColor> &options,
                                               QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TokenLabel *label = makeSettingsRowTitle(title, this);
    // The title's first line sits level with the first row of swatches.
    label->setFixedHeight(swatchDiameter);
    layout->addWidget(label, 0, Qt::AlignTop);
    layout->addStretch();
    auto *block = new QVBoxLayout;
    block->setSpacing(accentRowSpacing);
    for (const QList<AppAccentColor> &accents : swatchRows(displayedOptions(options))) {
        auto *row = new QHBoxLayout;
        row->setSpacing(accentRowSwatchSpacing);
        // The leading stretch pushes the swatches to the right, so a shorter second row lines up
        // with the right edge of the first.
        row->addStretch();
        for (AppAccentColor accent : accents) {
            auto *swatch = new AccentSwatch(accent, *this, this);
            // A click only reports the accent. The check stays where it is until setSelection() is
            // called with the new one.
            connect(swatch, &PaintedButton::clicked, this, [this, accent] { emit chosen(accent); });
            row->addWidget(swatch);
            m_swatches.append(swatch);
        }
        block->addLayout(row);
    }
    layout->addLayout(block);
    m_swatchFocus = new ChoiceGroupFocus(m_swatches);
    setSelection(m_selection);
}

// Default leads even when `options` lacks it, and skipping it in the loop keeps it from appearing
// twice. Other repeated options are not filtered out.
QList<AppAccentColor> SettingsAccentColorRow::displayedOptions(const QList<AppAccentColor> &options) {
    QList<AppAccentColor> displayed{AppAccentColor::defaultColor};
    for (AppAccentColor accent : options)
        if (accent != AppAccentColor::defaultColor && accent != AppAccentColor::yellow)
            displayed.append(accent);
    return displayed;
}

QList<QList<AppAccentColor>> SettingsAccentColorRow::swatchRows(const QList<AppAccentColor> &displayed) {
    // Rounds up: 7 swatches split into 4 and 3, while a single one leaves the second row empty.
    const qsizetype firstRowCount = (displayed.size() + 1) / 2;
    return {displayed.first(firstRowCount), displayed.sliced(firstRowCount)};
}

QColor SettingsAccentColorRow::swatchColor(AppAccentColor accent, bool isDark) {
    if (accent == AppAccentColor::defaultColor) {
        // The design system's own primary colour, whatever accent is chosen.
        const Look look{isDark, AppAccentColor::defaultColor, Appearance::shared().look().tokens};
        return DynamicColor::token(QStringLiteral("actions.primary.default"), QColor::fromRgbF(0.96, 0.96, 0.96))
            .resolve(look);
    }
    return accentColor(isDark, accent);
}

// Repaints every swatch, since the old one must lose its check and the new one gain it. It does
// not emit chosen(), so an owner can call it in answer to that signal without a loop. For an
// accent that has no swatch, such as yellow, no check shows and the focus group keeps its previous
// choice.
void SettingsAccentColorRow::setSelection(AppAccentColor accent) {
    m_selection = accent;
    for (QWidget *swatch : std::as_const(m_swatches)) {
        swatch->update();
        // The cast holds because the constructor puts nothing but AccentSwatch objects in the
        // list.
        if (static_cast<const AccentSwatch *>(swatch)->accent() == accent)
            m_swatchFocus->setChosen(swatch);
    }
}

} // namespace tarvel
