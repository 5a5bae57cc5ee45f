#include "browser/content/toolbarsearchbox.h"

#include "design/appearance.h"
#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/paintedbutton.h"
#include "design/tokencolors.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tarvel {
namespace {

constexpr double iconInset = 12;
constexpr double searchIconSide = 16;
constexpr double iconFieldGap = 6;
constexpr double fieldTrailingInset = 12;

} // namespace

ToolbarSearchBox::ToolbarSearchBox(Style style, QWidget *parent)
    : QWidget(parent)
    , m_style(style) {
    // The box has the field's font before the field is made, so that the field lays its text out in it
    // from the start: the font of the toolbar around the box is never loaded for the field.
    setFont(fonts::token(QStringLiteral("font-size.s"), 13,
                         style == Style::plain ? QStringLiteral("font-weight.medium")
                                               : QStringLiteral("font-weight.default")));
    setFixedHeight(boxHeight);
    setAttribute(Qt::WA_Hover);
    connect(&Appearance::shared(), &Appearance::changed, this, &ToolbarSearchBox::applyColors);
}

QLineEdit &ToolbarSearchBox::field() {
    if (!m_field)
        makeField();
    return *m_field;
}

void ToolbarSearchBox::makeField() {
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_field->installEventFilter(this);
    m_fieldFocusRing = new KeyboardFocusRing(m_field);
    // The ring is the capsule's.
    connect(m_fieldFocusRing, &KeyboardFocusRing::shownChanged, this, qOverload<>(&QWidget::update));
    connect(m_field, &QLineEdit::textEdited, this, &ToolbarSearchBox::textEdited);
    connect(m_field, &QLineEdit::returnPressed, this, &ToolbarSearchBox::returnPressed);
    applyColors();
    placeField();
    // The field takes the box's place in the focus chain, where it would be had it been made with the box:
    // Tab and the window's first focus reach it in the same order. Qt orders only focusable widgets, so
    // the box is one for the moment.
    setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(this, m_field);
    setFocusPolicy(Qt::NoFocus);
    m_field->show(); // a child made after its parent was shown is shown by hand
    // The window's first focus belongs in the field, as when the toolbar's buttons before it took none:
    // Qt gives a window without a focus widget its first Tab stop, now a button.
    if (!window()->focusWidget() || qobject_cast<PaintedButton *>(window()->focusWidget()))
        m_field->setFocus(Qt::OtherFocusReason);
}

QString ToolbarSearchBox::text() const { return m_field ? m_field->text() : QString(); }

void ToolbarSearchBox::setText(const QString &text) {
    if (this->text() != text)
        field().setText(text);
}

void ToolbarSearchBox::applyColors() {
    if (!m_field)
        return;
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, colors::contentStrong().resolve());
    palette.setColor(QPalette::PlaceholderText, colors::contentMuted().resolve());
    // The selection in the accent, as the rest of the interface marks what is chosen.
    palette.setColor(QPalette::Highlight, colors::actionsPrimaryDefault().resolve());
    palette.setColor(QPalette::HighlightedText, colors::contentOnAccentStrong().resolve());
    m_field->setPalette(palette);
    update();
}

void ToolbarSearchBox::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_field)
        makeField();
}

void ToolbarSearchBox::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeField();
}

void ToolbarSearchBox::placeField() {
    if (!m_field)
        return;
    const int left = int(iconInset + searchIconSide + iconFieldGap);
    m_field->setGeometry(left, 0, std::max(0, width() - left - int(fieldTrailingInset)), boxHeight);
    // In the narrowest box the placeholder would be cut to "S…"; the magnifier alone says it better.
    const QString placeholder = tr("Search");
    constexpr int lineEditTextMargins = 4; // QLineEdit keeps 2 px either side of its text
    const bool placeholderFits =
        m_field->fontMetrics().horizontalAdvance(placeholder) <= m_field->width() - lineEditTextMargins;
    m_field->setPlaceholderText(placeholderFits ? placeholder : QString());
}

void ToolbarSearchBox::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void ToolbarSearchBox::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

bool ToolbarSearchBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_field)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        emit escapePressed();
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        // A field that takes the focus shows its caret after the text, so a search is extended rather
        // than split or replaced; the click or Tab that focused it places the caret or selects all
        // first, so this waits until that has been handled.
        QTimer::singleShot(0, m_field, [field = QPointer<QLineEdit>(m_field)] {
            if (field)
                field->end(false);
        });
    }
    return QWidget::eventFilter(watched, event);
}

void ToolbarSearchBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    const IconLibrary &icons = IconLibrary::shared();
    std::optional<Icon> icon;
    if (m_style == Style::plain) {
        painting::fillRounded(painter, box, radius,
                              (m_hovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault()).resolve());
        icon = icons.stateIcon(stateIconName(painting::currentIconTheme(), QStringLiteral("search"),
                                             IconState::defaultState));
    } else {
        painting::glass(painter, box, radius);
        if (m_hovered)
            painting::fillRounded(painter, box, radius, colors::surfaceInteractiveHover().resolve());
    }
    if (!icon)
        icon = icons.templateIcon(QStringLiteral("magnifyingglass"));
    if (icon)
        icons.paint(painter,
                    QRectF(iconInset, (boxHeight - searchIconSide) / 2, searchIconSide, searchIconSide),
                    *icon, colors::contentSubtle().resolve());
    if (m_fieldFocusRing)
        m_fieldFocusRing->paint(painter, box, radius);
}

} // namespace tarvel
