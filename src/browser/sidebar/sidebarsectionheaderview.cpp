// A section title of the sidebar with its add button.

#include "browser/sidebar/sidebarsectionheaderview.h"

#include "design/appiconbutton.h"
#include "design/fonts.h"
#include "design/tokencolors.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace tarvel {

// Draws a section title by hand and keeps a real button beside it whose visibility is only an
// opacity effect, so the button holds its place and can take the focus while unseen. configure()
// decides whether the section can add and resets the button; after that the pointer changes the
// opacity through fadeAddButton() and the focus changes it at once. Both ways end in
// setAddButtonOpacity(), which keeps m_addButtonOpacity and the effect equal, so a fade can start
// from what is on screen.
SidebarSectionHeaderView::SidebarSectionHeaderView(QWidget *parent)
    : QWidget(parent)
    , m_addButton(new AppIconButton(QStringLiteral("plus"), QString(), AppIconButtonVariant::ghost,
                                    AppIconButtonSize::xsmall, this)) {
    setAttribute(Qt::WA_Hover);
    m_addButton->setToolTip(QStringLiteral("Add"));
    auto *opacity = new QGraphicsOpacityEffect(m_addButton);
    opacity->setOpacity(0);
    m_addButton->setGraphicsEffect(opacity);
    m_addButton->installEventFilter(this);
    connect(m_addButton, &AppIconButton::clicked, this, [this] {
        if (m_addAction)
            m_addAction();
    });
    m_fade.setDuration(150);
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setAddButtonOpacity(value.toDouble()); });
}

void SidebarSectionHeaderView::configure(SidebarSection section, std::function<void()> addAction) {
    m_section = section;
    switch (section) {
    case SidebarSection::folders:
        m_title = QStringLiteral("Folders");
        break;
    case SidebarSection::tags:
        m_title = QStringLiteral("Tags");
        break;
    default:
        m_title.clear();
        break;
    }
    m_canAdd = section == SidebarSection::folders || section == SidebarSection::tags;
    m_addButton->setFocusPolicy(m_canAdd ? Qt::TabFocus : Qt::NoFocus);
    m_addAction = std::move(addAction);
    // A fade still running for the previous section would go on writing its values over the
    // opacity set next.
    m_fade.stop();
    // A header kept over a rebuild may hold the focus: its "+" stays in sight then.
    setAddButtonOpacity(m_addButton->hasFocus() && m_canAdd ? 1 : 0);
    update();
}

void SidebarSectionHeaderView::setAddButtonOpacity(double opacity) {
    m_addButtonOpacity = opacity;
    static_cast<QGraphicsOpacityEffect *>(m_addButton->graphicsEffect())->setOpacity(opacity);
}

bool SidebarSectionHeaderView::eventFilter(QObject *watched, QEvent *event) {
    // A control the focus is on must be seen, ring and all: no fade keeps it waiting.
    if (watched == m_addButton && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_fade.stop();
        // Qt has moved the focus before it sends either event, so hasFocus() already tells the new
        // state; when the focus goes, the button stays if the pointer is over a header that can
        // add.
        setAddButtonOpacity(m_addButton->hasFocus() || (m_canAdd && underMouse()) ? 1 : 0);
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarSectionHeaderView::fadeAddButton(double to) {
    m_fade.stop();
    // Starting from the current opacity lets a fade turn back halfway without a jump.
    m_fade.setStartValue(m_addButtonOpacity);
    m_fade.setEndValue(to);
    m_fade.start();
}

void SidebarSectionHeaderView::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    if (m_canAdd)
        fadeAddButton(1);
}

void SidebarSectionHeaderView::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (!m_addButton->hasFocus())
        fadeAddButton(0);
}

void SidebarSectionHeaderView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QSize button = m_addButton->sizeHint();
    // Lets the 16 px square at the button's centre end 10 px from the right edge: a 24 px button
    // in a 200 px header starts at 200 - 10 - 24 + 4 = 170, and its inner square runs from 174 to
    // 190.
    m_addButton->setGeometry(width() - 10 - button.width() + (button.width() - 16) / 2,
                             (height() - button.height()) / 2, button.width(), button.height());
}

void SidebarSectionHeaderView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(fonts::token(QStringLiteral("font-size.xs"), 12));
    painter.setPen(colors::contentSubtle().resolve());
    painter.drawText(rect().adjusted(12, 4, -36, -4), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

} // namespace tarvel
