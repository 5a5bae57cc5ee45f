/*
 * Keeps a line edit in step with a description of its text, font and colours. The constructor and
 * update() store the description in m_options, and applyColors() resolves the colours from there,
 * again after each appearance change; m_options must therefore be set before it runs. Automatic
 * focus is arranged only by the constructor.
 */
#include "design/styledtextfield.h"

#include "design/appearance.h"
#include "design/lastinputorigin.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace tarvel {

namespace {
constexpr int autoFocusDelayMs = 100;
}

StyledTextField::StyledTextField(const StyledTextFieldOptions &options, QWidget *parent)
    : QLineEdit(options.text, parent)
    , m_options(options) {
    setFrame(false);
    setPlaceholderText(options.placeholder);
    setFont(options.font);
    applyColors();
    connect(&Appearance::shared(), &Appearance::changed, this, &StyledTextField::applyColors);
    if (options.autoFocus) {
        // The field is the timer's context object, so destroying it first cancels the call.
        QTimer::singleShot(autoFocusDelayMs, this, [this] {
            if (!isVisible() || !window()->isVisible())
                return; // not in a window: no retry
            // Ringed when a key started what made the field, as focus moved in answer to a key is.
            setFocus(LastInputOrigin::shared().focusReason());
            // Selecting waits for the next turn of the event loop, after the focus change has been
            // handled.
            QTimer::singleShot(0, this, [this] { selectAll(); });
        });
    }
}

void StyledTextField::update(const StyledTextFieldOptions &options) {
    if (text() != options.text)
        setText(options.text);
    // The stored placeholder is carried over, so m_options goes on matching what the field shows.
    const QString placeholder = m_options.placeholder;
    m_options = options;
    m_options.placeholder = placeholder;
    setFont(options.font);
    applyColors();
}

void StyledTextField::applyColors() {
    QPalette palette = this->palette();
    // Set for all colour groups, so whatever lies behind the field shows through.
    palette.setColor(QPalette::Base, Qt::transparent);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, m_options.textColor.resolve());
        palette.setColor(group, QPalette::Highlight, m_options.selectionColor.resolve());
        palette.setColor(group, QPalette::HighlightedText, m_options.selectionTextColor.resolve());
    }
    setPalette(palette);
}

void StyledTextField::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (m_onSubmit)
            m_onSubmit();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace tarvel
