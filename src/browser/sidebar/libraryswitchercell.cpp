// The library switcher row of the sidebar.

#include "browser/sidebar/libraryswitchercell.h"

#include "design/controlkeys.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"

#include <QKeyEvent>
#include <QPainter>

namespace tarvel {

// Paints the whole row by hand from three pieces of state: the library copy and the name that
// configure sets, and the hover flag that the enter and leave handlers keep. A change stores its
// value and schedules a repaint, so the drawing follows later in paintEvent, which reads all
// three. A key that isPressKey accepts becomes the pressed signal, and what happens then is up to
// whoever listens.
LibrarySwitcherCell::LibrarySwitcherCell(QWidget *parent)
    : QWidget(parent)
    , m_focusRing(new KeyboardFocusRing(this)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QStringLiteral("Switch library"));
}

void LibrarySwitcherCell::configure(const std::optional<Library> &library) {
    m_library = library;
    m_name = library ? library->name : QStringLiteral("No Library");
    setAccessibleName(m_name);
    update();
}

// A key that is not a press goes to QWidget, which leaves it unaccepted, so the parent widget
// still gets a chance at it.
void LibrarySwitcherCell::keyPressEvent(QKeyEvent *event) {
    if (isPressKey(*event))
        emit pressed();
    else
        QWidget::keyPressEvent(event);
}

void LibrarySwitcherCell::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void LibrarySwitcherCell::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void LibrarySwitcherCell::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush((m_hovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault()).resolve());
    painter.drawRoundedRect(panel, 10, 10);

    // Laid out from both edges inwards, the name getting what is left. At a width of 240 the
    // square spans x 8 to 32, the chevron box 214 to 230 and the name 40 to 206, so 8 pixels stay
    // free on either side of it.
    const QRectF square(panel.left() + 8, panel.center().y() - 12, 24, 24);
    painter.setBrush(m_library ? colors::librarySwatchColor(m_library->color).resolve()
                               : colors::contentMuted().resolve());
    painter.drawRoundedRect(square, 4, 4);
    if (const std::optional<Icon> glyph = IconLibrary::shared().templateIcon(QStringLiteral("sidebar_library_icon")))
        IconLibrary::shared().paint(painter, QRectF(square.center() - QPointF(6, 6), QSizeF(12, 12)), *glyph,
                                    Qt::white);

    const QRectF chevronBox(panel.right() - 10 - 16, panel.center().y() - 8, 16, 16);
    if (const std::optional<Icon> chevron = IconLibrary::shared().templateIcon(QStringLiteral("chevron.up.chevron.down")))
        IconLibrary::shared().paint(painter, chevronBox.adjusted(1, 1, -1, -1), *chevron,
                                    (m_hovered ? colors::contentStrong() : colors::contentSubtle()).resolve());

    painter.setFont(fonts::token(QStringLiteral("font-size.s"), 13));
    painter.setPen(colors::contentStrong().resolve());
    const QRectF nameBox(square.right() + 8, panel.top(), chevronBox.left() - 8 - (square.right() + 8), panel.height());
    // Elided with the metrics of the font set just above; measured before setFont, the cut would
    // fit another font.
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_name, Qt::ElideRight, int(nameBox.width())));
    m_focusRing->paint(painter, panel, 10);
}

} // namespace tarvel
