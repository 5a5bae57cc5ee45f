/*
 * Paints a text button that is exactly as large as its title, an optional checkmark and the focus
 * ring's room. sizeHint and paintEvent add up the same parts separately, so a change to the
 * spacing or the checkmark's size must suit both. The setters ask for a new layout as well as a
 * repaint.
 */
#include "screens/settings/abouttextbutton.h"

#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QPainter>

namespace tarvel {

namespace {

constexpr int aboutButtonCheckmarkSize = 10;
constexpr int checkmarkSpacing = 4;

} // namespace

AboutTextButton::Look AboutTextButton::Look::link() {
    return {fonts::token(QStringLiteral("font-size.s"), 13), colors::contentSubtle(), colors::contentStrong(), true};
}

AboutTextButton::AboutTextButton(const QString &title, QWidget *parent)
    : AboutTextButton(title, Look::link(), parent) {}

AboutTextButton::AboutTextButton(const QString &title, Look look, QWidget *parent)
    : PaintedButton(ClickOn::release, HoverRule::followsPointer, parent)
    , m_look(std::move(look))
    , m_title(title) {
    setCursor(Qt::PointingHandCursor);
    // As large as its text and the ring's room, however much room the window has: the ring hugs the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AboutTextButton::setTitle(const QString &title) {
    m_title = title;
    // The size policy is fixed, so the hint is the size. Without this call the layout would keep
    // the old width and a longer title would be cut off.
    updateGeometry();
    update();
}

void AboutTextButton::setShowsCheckmark(bool shows) {
    m_showsCheckmark = shows;
    updateGeometry();
    update();
}

QSize AboutTextButton::sizeHint() const {
    const QFontMetrics metrics(m_look.font);
    int width = metrics.horizontalAdvance(m_title);
    // The checkmark adds 4 + 10 = 14: a title 60 wide gives 60 + 14 + 2 = 76, plus the ring's room
    // on both sides.
    if (m_showsCheckmark)
        width += checkmarkSpacing + aboutButtonCheckmarkSize;
    // Room on every side for the keyboard focus ring, which would otherwise lie over the text.
    return {width + 2 + 2 * KeyboardFocusRing::room, metrics.height() + 2 * KeyboardFocusRing::room};
}

void AboutTextButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = m_look.font;
    font.setUnderline(isHovered() && m_look.underlinesOnHover);
    painter.setFont(font);
    const QColor color = (isHovered() ? m_look.hover : m_look.rest).resolve();
    painter.setPen(color);
    const int textWidth = QFontMetrics(font).horizontalAdvance(m_title);
    const int left = KeyboardFocusRing::room;
    // The extra pixel comes out of the 2 that sizeHint adds to the width.
    painter.drawText(QRect(left, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    if (!m_showsCheckmark)
        return;
    const QRectF box(left + textWidth + checkmarkSpacing, (height() - aboutButtonCheckmarkSize) / 2.0,
                     aboutButtonCheckmarkSize, aboutButtonCheckmarkSize);
    // If the library has no such icon, its space stays empty and the title does not move.
    if (const std::optional<Icon> check = IconLibrary::shared().templateIcon(QStringLiteral("checkmark")))
        IconLibrary::shared().paint(painter, box, *check, colors::contentSubtle().resolve());
}

} // namespace tarvel
