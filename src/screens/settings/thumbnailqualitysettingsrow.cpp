// A choice of thumbnail quality in the Library tab.

#include "screens/settings/thumbnailqualitysettingsrow.h"

#include "design/design.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "screens/modals/thumbnailqualityrow.h"

#include <QPainter>

namespace tarvel {

namespace {
constexpr int qualitySettingsRowMarkSize = 14;
constexpr int markToLabel = 8;
constexpr int qualitySettingsRowVerticalPadding = 2;
// The mark keeps clear of the focus ring drawn along the row's edge.
constexpr int markInset = KeyboardFocusRing::room;

QFont labelFont() { return fonts::system(12); }
} // namespace

ThumbnailQualitySettingsRow::ThumbnailQualitySettingsRow(ThumbnailQuality quality, QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::enabledOnly, parent)
    , m_quality(quality) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The label is painted, not held by a child widget, so assistive tools learn it from here.
    setAccessibleName(label(quality));
}

QString ThumbnailQualitySettingsRow::label(ThumbnailQuality quality) { return ThumbnailQualityRow::title(quality); }

void ThumbnailQualitySettingsRow::setSelected(bool selected) {
    // An unchanged choice costs no repaint, so a caller may set all rows again after each change.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize ThumbnailQualitySettingsRow::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    // Adds up the same steps that paintEvent() takes from the left; change both together. The
    // height follows the taller of mark and text: with a text 15 high it is 4 + 15 = 19.
    return {markInset + qualitySettingsRowMarkSize + markToLabel + metrics.horizontalAdvance(label(m_quality)),
            2 * qualitySettingsRowVerticalPadding + std::max(qualitySettingsRowMarkSize, metrics.height())};
}

void ThumbnailQualitySettingsRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity holds for everything painted after it, so it comes before the mark and the
    // label. It multiplies with the mark's own alpha: an unselected mark at half alpha ends at a
    // quarter.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QString markName = m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    QColor markColor = colors::actionsPrimaryDefault().resolve();
    if (!m_selected) {
        markColor = colors::contentSubtle().resolve();
        // Scales the alpha instead of setting it, so a colour that is already translucent gets
        // fainter still: 0.6 becomes 0.3.
        markColor.setAlphaF(markColor.alphaF() * 0.5);
    }
    if (const std::optional<Icon> mark = IconLibrary::shared().templateIcon(markName))
        IconLibrary::shared().paint(painter,
                                    QRectF(markInset, (height() - qualitySettingsRowMarkSize) / 2.0,
                                           qualitySettingsRowMarkSize, qualitySettingsRowMarkSize),
                                    *mark, markColor);
    painter.setFont(labelFont());
    painter.setPen(colors::contentStrong().resolve());
    // The label's place does not depend on the mark having been found, so the labels of several
    // rows stay aligned.
    const int x = markInset + qualitySettingsRowMarkSize + markToLabel;
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label(m_quality));
}

} // namespace tarvel
