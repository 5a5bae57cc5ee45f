// One row of the tag manager: colour dot, name or name field, and the row's buttons.

#include "screens/modals/managetagrowview.h"

#include "screens/modals/colorswatchview.h"
#include "screens/modals/tagcolorpickerview.h"
#include "design/appiconbutton.h"
#include "design/elidedlabel.h"
#include "design/fonts.h"
#include "design/keyboardfocusring.h"
#include "design/lastinputorigin.h"
#include "design/styledtextfield.h"
#include "design/tokencolors.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <utility>

namespace tarvel {

namespace {

// Shows one tag as a dot, a name and buttons, and puts a text field in place of the name while it
// is edited. Clicks and keystrokes leave through the callbacks, and the owner answers with the
// setters, so a click on rename or on the dot changes nothing here by itself. The existence of
// m_field is the editing flag. updateButtons() derives what is visible from that pointer,
// m_editingName and the tag's name, so it must run after any of them changes. A shake shifts the
// layout margins and the painted background by one shared offset.
constexpr int horizontalPadding = 12;
constexpr int spacing = 8;
constexpr qreal cornerRadius = 16;
constexpr qreal shakeAmount = 8;
constexpr qreal shakesPerUnit = 3;
constexpr int fieldHeight = 20;
constexpr qreal fieldRingRadius = 8;

QFont rowFont() { return fonts::token(QStringLiteral("font-size.s"), 13); }

DynamicColor nameColor() { return colors::token(QStringLiteral("content.strong"), QColor::fromRgbF(1, 1, 1, 0.9)); }

AppIconButton *iconButton(const QString &icon, AppIconButtonVariant variant, QWidget *parent) {
    auto *button = new AppIconButton(QString(), icon, variant, AppIconButtonSize::small, parent);
    button->setAccessibleName(icon);
    return button;
}

// Spaces and tabs only: a line break at either end still makes a different name.
QString trimmedOfSpacesAndTabs(const QString &text) {
    // The kept text is the half-open range from start to end. For a space, a tab, "ab" and a
    // space, start stops at 2 and end at 4, which leaves "ab"; with blanks only, the two meet and
    // the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

ManageTagRowView::ManageTagRowView(const Tag &tag, Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_tag(tag)
    , m_callbacks(std::move(callbacks)) {
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_Hover);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    layout->setSpacing(spacing);

    m_dot = new ColorSwatchView(tag.color, false, ColorSwatchView::Hover::steady, this);
    connect(m_dot, &ColorSwatchView::clicked, this, [this] {
        // Only asks for the popover; it opens when the owner calls setShowingColorPicker(true).
        if (m_callbacks.onShowingColorPickerChanged)
            m_callbacks.onShowingColorPickerChanged(true);
    });
    layout->addWidget(m_dot);

    // A name longer than the row ends in an ellipsis; the whole of it is the tooltip.
    m_nameLabel = new ElidedLabel(rowFont(), nameColor(), Qt::ElideRight, this);
    m_nameLabel->setText(tag.name);
    layout->addWidget(m_nameLabel, 1);

    m_renameButton = iconButton(QStringLiteral("rename"), AppIconButtonVariant::ghost, this);
    m_deleteButton = iconButton(QStringLiteral("delete"), AppIconButtonVariant::ghost, this);
    m_commitButton = iconButton(QStringLiteral("checkonaccent"), AppIconButtonVariant::primary, this);
    m_cancelButton = iconButton(QStringLiteral("close"), AppIconButtonVariant::secondary, this);
    // Wraps a callback so that an unset one is skipped at the click instead of throwing. The
    // returned lambda holds its own copy.
    const auto relay = [](const std::function<void()> &callback) {
        return [callback] {
            if (callback)
                callback();
        };
    };
    connect(m_renameButton, &AppIconButton::clicked, this, relay(m_callbacks.onEditTap));
    connect(m_deleteButton, &AppIconButton::clicked, this, relay(m_callbacks.onDeleteTap));
    connect(m_commitButton, &AppIconButton::clicked, this, relay(m_callbacks.onCommitEdit));
    connect(m_cancelButton, &AppIconButton::clicked, this, relay(m_callbacks.onCancelEdit));
    for (AppIconButton *button : {m_renameButton, m_deleteButton, m_commitButton, m_cancelButton})
        layout->addWidget(button);

    m_shake.setDuration(shakeDurationMs);
    m_shake.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_shake, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyShake(shakeOffset(value.toReal())); });
    updateButtons();
}

void ManageTagRowView::setTag(const Tag &tag) {
    m_tag = tag;
    m_dot->setColor(tag.color);
    m_nameLabel->setText(tag.name);
    // A new tag name can change whether the text being edited counts as a change, so the commit
    // and cancel buttons are worked out again. The text in the field is left alone.
    updateButtons();
}

void ManageTagRowView::setEditing(bool editing, const QString &name) {
    // Already in the wanted state, so the field is kept and at most its text is replaced. The
    // comparison matters when the owner hands back each typed name: setText() would put the cursor
    // at the end even for equal text.
    if (editing == isEditing()) {
        if (editing && m_field->text() != name)
            m_field->setText(name);
        m_editingName = editing ? name : QString();
        updateButtons();
        return;
    }
    m_editingName = editing ? name : QString();
    if (editing) {
        StyledTextFieldOptions options;
        options.text = name;
        options.placeholder = tr("Tag name");
        options.font = rowFont();
        options.textColor = nameColor();
        options.selectionColor = colors::actionsPrimaryDefault();
        options.selectionTextColor = colors::token(QStringLiteral("content.on-accent.strong"), QColor(Qt::black));
        options.autoFocus = true;
        m_field = new StyledTextField(options, this);
        m_field->setFixedHeight(fieldHeight);
        m_field->setOnSubmit([this] {
            if (m_callbacks.onCommitEdit)
                m_callbacks.onCommitEdit();
        });
        connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
            // The stored name and the buttons are brought up to date before the owner is told, so
            // editingName() and canCommit() already answer for the new text inside the callback.
            m_editingName = text;
            updateButtons();
            if (m_callbacks.onEditingNameChanged)
                m_callbacks.onEditingNameChanged(text);
        });
        // The ring goes round the field, clear of its text; the row draws it, the field being no taller
        // than its text.
        m_fieldRing = KeyboardFocusRing::paintedBy(m_field, this);
        // Index 1 is the place right after the dot. The stretch of 1 equals that of the label,
        // which is hidden while the field is there.
        static_cast<QHBoxLayout *>(layout())->insertWidget(1, m_field, 1);
        // Also at once, so a key typed straight after lands in the field. Shown first: Qt hands the focus to
        // a hidden widget only once it shows, and then for no reason of the user's, so with no ring.
        m_field->show();
        m_field->setFocus(LastInputOrigin::shared().focusReason());
    } else {
        // Return in the field can end the edit from inside the field's own key handling.
        m_field->hide();
        m_field->deleteLater();
        // Cleared at once, although the field lives on until the event loop deletes it, so that
        // isEditing() is false for the updateButtons() call below.
        m_field = nullptr;
    }
    updateButtons();
    update();
}

void ManageTagRowView::setShowingColorPicker(bool showing) {
    if (showing == bool(m_picker))
        return;
    if (!showing) {
        TagColorPickerView *picker = m_picker;
        // Cleared before close(), so the closed handler finds that this is no longer the current
        // popover and does not report back a closing the owner itself asked for.
        m_picker = nullptr;
        picker->close(); // deletes itself on close
        return;
    }
    m_picker = new TagColorPickerView(m_tag.color, m_callbacks.onColorSelected, this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    // A popover closed by a click outside it or Esc tells the manager, which then sets it false here.
    connect(m_picker, &TagColorPickerView::closed, this, [this, picker = m_picker.data()] {
        // The captured pointer is only compared, never dereferenced. A late signal from an earlier
        // popover therefore cannot clear a newer one.
        if (m_picker != picker)
            return;
        m_picker = nullptr;
        if (m_callbacks.onShowingColorPickerChanged)
            m_callbacks.onShowingColorPickerChanged(false);
    });
    m_picker->popUpBelow(m_dot);
}

void ManageTagRowView::setShakeTrigger(int trigger) {
    if (trigger == m_shakeTrigger)
        return;
    const int previous = std::exchange(m_shakeTrigger, trigger);
    m_shake.stop();
    // Only a rise shakes. The running animation was stopped above, perhaps in mid-swing, so a fall
    // has to reset the offset itself.
    if (trigger < previous) {
        applyShake(0); // a trigger taken back lands at rest
        return;
    }
    // Starts one below the new trigger and not at the previous one, so a jump from 2 to 5 animates
    // 4 to 5 and plays a single shake.
    m_shake.setStartValue(qreal(trigger - 1));
    m_shake.setEndValue(qreal(trigger));
    m_shake.start();
}

// Hidden buttons are listed too, so a caller that needs only the usable controls has to check
// their visibility.
QList<QWidget *> ManageTagRowView::controlsInReadingOrder() const {
    QList<QWidget *> controls{m_dot};
    if (m_field)
        controls.append(m_field);
    controls << m_renameButton << m_deleteButton << m_commitButton << m_cancelButton;
    return controls;
}

bool ManageTagRowView::canCommit() const {
    const QString trimmed = trimmedOfSpacesAndTabs(m_editingName);
    // The trimmed entry is compared with the tag's name as it stands. For a tag "work", the entry
    // "work " cannot be committed, while "Work" can.
    return !trimmed.isEmpty() && trimmed != m_tag.name;
}

// From 0 to 1 the offset reaches 8 at t = 1/6, -8 at 1/2 and 8 again at 5/6. From 1 to 2 the signs
// are reversed, so successive shakes start towards opposite sides.
qreal ManageTagRowView::shakeOffset(qreal t) { return shakeAmount * std::sin(t * std::numbers::pi * shakesPerUnit); }

void ManageTagRowView::applyShake(qreal offset) {
    m_shakeOffset = offset;
    // Moving both margins by the offset slides the contents without changing their layout.
    const int dx = qRound(offset);
    // The two margins always add up to 24, so the contents keep their width. An offset of 5 gives
    // 17 on the left and 7 on the right.
    layout()->setContentsMargins(horizontalPadding + dx, 0, horizontalPadding - dx, 0);
    update();
}

void ManageTagRowView::updateButtons() {
    const bool editing = isEditing();
    m_nameLabel->setVisible(!editing);
    m_renameButton->setVisible(!editing);
    m_deleteButton->setVisible(!editing);
    // While editing exactly one of these two buttons shows: commit for a usable new name, cancel
    // for an empty or unchanged one.
    m_commitButton->setVisible(editing && canCommit());
    m_cancelButton->setVisible(editing && !canCommit());
}

void ManageTagRowView::enterEvent(QEnterEvent *event) {
    m_isHovered = true;
    update();
    QWidget::enterEvent(event);
}

void ManageTagRowView::leaveEvent(QEvent *event) {
    m_isHovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ManageTagRowView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The widget itself stays put during a shake; its background is drawn shifted, and whatever
    // passes the widget's edge is clipped. The unrounded offset is used here, while the margins
    // take whole pixels.
    shape.addRoundedRect(QRectF(rect()).translated(m_shakeOffset, 0), cornerRadius, cornerRadius);
    const DynamicColor fill =
        isEditing() || m_isHovered ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault();
    painter.fillPath(shape, fill.resolve());
    // Drawn after the background, which would otherwise cover it. The rectangle grows by the
    // ring's room on all four sides, so the ring surrounds the field.
    if (m_field && m_fieldRing) {
        const double room = KeyboardFocusRing::room;
        m_fieldRing->paint(painter, QRectF(m_field->geometry()).adjusted(-room, -room, room, room),
                           fieldRingRadius);
    }
}

} // namespace tarvel
