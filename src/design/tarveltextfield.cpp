/*
 * Builds a labelled single-line input from plain widgets and draws the rounded row behind the text
 * itself. The constructor stacks header, row and error line, then wires the signals and applies
 * the colours. Hover and focus reach the field through one event filter on the row and the line
 * edit; both end in setRowHovered, which moves a progress value between 0 and 1 by animation. Each
 * step repaints the row, and the row asks the field for its fill, blended at that progress. An
 * appearance change runs applyColors again.
 */
#include "design/tarveltextfield.h"

#include "design/accentcolors.h"
#include "design/appearance.h"
#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

namespace tarvel {

namespace {

constexpr int rowSpacing = 6;
constexpr int headerSpacing = 2;
constexpr int headerGap = 8;
constexpr int errorGap = 2;
constexpr int errorSpacing = 4;
constexpr int errorIconSize = 16;
constexpr int hoverFadeMs = 150;

// The error line keeps one fixed red in both appearances.
QColor errorColor() {
    return QColor::fromRgbF(0.88f, 0.11f, 0.28f);
}

// Returned unresolved, so that applyColors can resolve it again for the new look after an
// appearance change.
DynamicColor textColor(bool disabled) {
    return disabled ? colors::token(QStringLiteral("content.muted"), QColor::fromRgbF(0.45f, 0.45f, 0.45f))
                    : colors::contentStrong();
}

} // namespace

TarvelTextFieldMetrics tarvelTextFieldMetrics(TarvelTextFieldSize size) {
    switch (size) {
    case TarvelTextFieldSize::xsmall:
        return {28, 10, 12, 14, 12};
    case TarvelTextFieldSize::small:
        return {32, 10, 14, 16, 12};
    case TarvelTextFieldSize::medium:
        break;
    case TarvelTextFieldSize::large:
        return {40, 12, 14, 16, 14};
    }
    // Medium leaves the switch and lands here, as would a value outside the enumerators. The
    // numbers follow the struct's order: row height, padding, input font, icon, label font.
    return {36, 12, 14, 16, 14};
}

// The rounded row behind the text and its icons, ringed while the keyboard has brought the focus to the
// text.
class TarvelTextFieldWithFocus::InputRow final : public QWidget {
public:
    explicit InputRow(TarvelTextFieldWithFocus *field)
        : QWidget(field)
        , m_field(field) {}

    // The ring follows the focus of the text but is painted by the row, so that it goes round the
    // icons too.
    void ringFocusOf(QWidget *text) { m_ring = KeyboardFocusRing::paintedBy(text, this); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The fill is asked for at each paint, so a fade step needs no more than an update() of
        // the row.
        painting::fillRounded(painter, rect(), m_field->m_options.cornerRadius, m_field->fieldColor());
        if (m_ring)
            m_ring->paint(painter, QRectF(rect()), m_field->m_options.cornerRadius);
    }

private:
    TarvelTextFieldWithFocus *m_field;
    KeyboardFocusRing *m_ring = nullptr;
};

TarvelTextFieldWithFocus::TarvelTextFieldWithFocus(const TarvelTextFieldOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options) {
    const TarvelTextFieldMetrics metrics = tarvelTextFieldMetrics(options.size);
    const DynamicColor text = textColor(options.isDisabled);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (!options.label.isEmpty()) {
        auto *header = new QVBoxLayout;
        header->setSpacing(headerSpacing);
        header->setContentsMargins(0, 0, 0, headerGap);
        header->addWidget(
            new TokenLabel(options.label, fonts::system(metrics.labelFontSize, QFont::Medium), text, this));
        if (!options.description.isEmpty()) {
            auto *description =
                new TokenLabel(options.description, fonts::system(12), colors::contentSubtle(), this);
            description->setWordWrap(true);
            header->addWidget(description);
        }
        column->addLayout(header);
    }

    m_row = new InputRow(this);
    m_row->setFixedHeight(metrics.rowHeight);
    // Qt sends a widget no Leave when the pointer moves onto one of its children, so watching the
    // row alone covers the text and the icons.
    m_row->installEventFilter(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(metrics.padding, 0, metrics.padding, 0);
    row->setSpacing(rowSpacing);
    if (!options.leftIcon.isEmpty())
        row->addWidget(new TokenIcon(options.leftIcon, metrics.iconSize, text, m_row));
    m_edit = new QLineEdit(m_row);
    // The frame and the native macOS focus ring are turned off because the row draws the fill and
    // the ring.
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setPlaceholderText(options.placeholder);
    m_edit->setFont(fonts::system(metrics.inputFontSize));
    // Comes on top of the row's own padding; the fraction is dropped, so 20.7 keeps 20 pixels
    // free.
    m_edit->setTextMargins(0, 0, int(options.reservedTrailingSpace), 0);
    m_edit->setEnabled(!options.isDisabled);
    m_edit->installEventFilter(this);
    m_row->ringFocusOf(m_edit);
    row->addWidget(m_edit, 1);
    if (!options.rightIcon.isEmpty())
        row->addWidget(new TokenIcon(options.rightIcon, metrics.iconSize, text, m_row));
    column->addWidget(m_row);

    // Built even when there is no error, so that setErrorText only has to change the text and the
    // visibility.
    m_errorLine = new QWidget(this);
    auto *error = new QHBoxLayout(m_errorLine);
    error->setContentsMargins(0, errorGap, 0, 0);
    error->setSpacing(errorSpacing);
    error->addWidget(new TokenIcon(QStringLiteral("exclamationmark.circle.fill"), errorIconSize, errorColor(),
                                   m_errorLine));
    m_errorLabel = new TokenLabel(QString(), fonts::system(12), errorColor(), m_errorLine);
    error->addWidget(m_errorLabel, 1);
    column->addWidget(m_errorLine);
    // Needs both the error line and its label, so it comes after they are created.
    setErrorText(options.errorText);

    m_hoverFade = new QVariantAnimation(this);
    m_hoverFade->setDuration(hoverFadeMs);
    m_hoverFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverProgress = value.toDouble();
        m_row->update();
    });

    connect(m_edit, &QLineEdit::textChanged, this, &TarvelTextFieldWithFocus::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &TarvelTextFieldWithFocus::submitted);
    connect(&Appearance::shared(), &Appearance::changed, this, &TarvelTextFieldWithFocus::applyColors);
    // The signal reports later changes only, so the first colours are applied here, once the edit
    // and the row exist.
    applyColors();
}

QString TarvelTextFieldWithFocus::text() const {
    return m_edit->text();
}

void TarvelTextFieldWithFocus::setText(const QString &text) {
    // QLineEdit::setText moves the cursor to the end and drops the selection and undo history, so
    // a caller that hands the same text back must not reach it.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void TarvelTextFieldWithFocus::setErrorText(const std::optional<QString> &errorText) {
    m_options.errorText = errorText;
    m_errorLabel->setText(errorText.value_or(QString()));
    // Visibility depends on the optional, not on the text: an empty string still shows the icon,
    // and only nullopt hides the line.
    m_errorLine->setVisible(errorText.has_value());
}

bool TarvelTextFieldWithFocus::showsErrorLine() const {
    // isVisibleTo also answers before the window is shown, when isVisible would be false.
    return m_errorLine->isVisibleTo(this);
}

bool TarvelTextFieldWithFocus::isFieldFocused() const {
    return m_edit->hasFocus();
}

void TarvelTextFieldWithFocus::setFieldFocused(bool focused) {
    if (focused)
        m_edit->setFocus(Qt::OtherFocusReason);
    else
        m_edit->clearFocus();
}

QColor TarvelTextFieldWithFocus::fieldColor() const {
    if (m_options.isDisabled)
        return colors::actionsTertiaryDefault().resolve();
    // Progress 0 gives the resting colour, 1 the hover colour and 0.5 the midpoint. Both ends are
    // resolved at each call, so the fill follows the appearance even in mid-fade.
    return blendedColor(colors::actionsSecondaryDefault().resolve(),
                        colors::actionsSecondaryHover().resolve(), m_hoverProgress);
}

void TarvelTextFieldWithFocus::setRowHovered(bool hovered) {
    // Kept even when focus holds the fill at rest. If the pointer is still over the row when focus
    // leaves, the filter passes this flag back in and the target goes from 0 to 1.
    m_rowHovered = hovered;
    const double target = (hovered && !m_edit->hasFocus() && !m_options.isDisabled) ? 1.0 : 0.0;
    // qFuzzyCompare is a relative test and does not work against 0, so both sides are shifted by
    // 1.
    if (qFuzzyCompare(m_hoverProgress + 1, target + 1))
        return;
    m_hoverFade->stop();
    // Starts from the progress reached so far, so a reversal does not jump: leaving at 0.4 runs
    // from 0.4 to 0, over the full 150 ms.
    m_hoverFade->setStartValue(m_hoverProgress);
    m_hoverFade->setEndValue(target);
    m_hoverFade->start();
}

bool TarvelTextFieldWithFocus::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_row && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        setRowHovered(event->type() == QEvent::Enter);
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // Resolved again at each focus gain, ahead of any selection the user then makes.
        if (focused)
            applySelectionColors();
        setRowHovered(m_rowHovered); // a focused field keeps its resting fill
        emit focusChanged(focused);
    }
    // The base filter returns false, so the edit and the row still handle these events themselves.
    return QWidget::eventFilter(watched, event);
}

void TarvelTextFieldWithFocus::applyColors() {
    QPalette palette = m_edit->palette();
    const QColor text = textColor(m_options.isDisabled).resolve();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, text);
    // A clear base lets the row's fill show through behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, colors::contentMuted().resolve());
    m_edit->setPalette(palette);
    // Must follow setPalette: it starts from the edit's current palette, and setting the older
    // copy afterwards would undo the selection colours.
    applySelectionColors();
    m_row->update();
}

void TarvelTextFieldWithFocus::applySelectionColors() {
    QPalette palette = m_edit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, m_options.selectionColor.resolve());
        palette.setColor(group, QPalette::HighlightedText, m_options.selectionTextColor.resolve());
    }
    m_edit->setPalette(palette);
}

} // namespace tarvel
