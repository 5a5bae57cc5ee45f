#include "browser/inspector/inspectornotessection.h"

#include "design/appearance.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"
#include "model/asset.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tarvel {

namespace {

QFont noteFont() { return fonts::token(QStringLiteral("font-size.xs"), 12); }

} // namespace

InspectorNotesSection::InspectorNotesSection(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_saveTimer(clock, this, [this] { saveNotes(); }) {
    m_titleLabel = new TokenLabel(tr("Notes"),
                                  fonts::token(QStringLiteral("font-size.s"), 13, QStringLiteral("font-weight.semibold")),
                                  colors::contentStrong());
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_titleLabel);
    header->addStretch();

    m_textView = new QPlainTextEdit;
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setFixedHeight(fieldHeight);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Keyboard focus only from a click: neither Tab nor the window's first focus lands here.
    m_textView->setFocusPolicy(Qt::ClickFocus);
    m_textView->setFont(noteFont());
    m_textView->document()->setDocumentMargin(0);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->viewport()->setCursor(Qt::IBeamCursor);
    m_textView->installEventFilter(this);

    // Over the viewport rather than in it: the viewport's children move with the text when it scrolls,
    // and would stay moved after the text is gone.
    m_placeholder = new TokenLabel(tr("Start writing ..."), noteFont(), colors::contentMuted(), m_textView);
    m_placeholder->setForegroundRole(QPalette::WindowText); // its own colour, not the field's text colour
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents); // a click on it lands in the text
    m_placeholder->move(0, 0); // the field has no frame: the text starts at its top-left corner
    m_placeholder->adjustSize();
    m_placeholder->raise();

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addLayout(header);
    stack->addWidget(m_textView);
    setCursor(Qt::IBeamCursor);

    connect(m_textView, &QPlainTextEdit::textChanged, this, &InspectorNotesSection::textChanged);
    connect(&Appearance::shared(), &Appearance::changed, this, &InspectorNotesSection::applyColors);
    applyColors();
}

void InspectorNotesSection::configure(const Asset &asset) {
    const QString typed = m_textView->toPlainText();
    if (m_assetID == asset.id) {
        m_storedNotes = asset.notes;
        // Unsaved typing, and saved text the library holds trimmed, stay as the user left them.
        if (m_saveTimer.isPending() || typed.trimmed() == asset.notes)
            return;
    } else {
        flush();
        m_assetID = asset.id;
        m_storedNotes = asset.notes;
    }
    m_replacingText = true;
    m_textView->setPlainText(asset.notes);
    m_replacingText = false;
    updatePlaceholderVisibility();
}

void InspectorNotesSection::flush() {
    if (!m_saveTimer.isPending())
        return;
    m_saveTimer.cancel();
    saveNotes();
}

void InspectorNotesSection::textChanged() {
    updatePlaceholderVisibility();
    if (!m_replacingText)
        m_saveTimer.schedule(saveDelay);
}

void InspectorNotesSection::endEditing() {
    m_saveTimer.cancel();
    saveNotes();
    updatePlaceholderVisibility();
}

void InspectorNotesSection::saveNotes() {
    if (!m_assetID)
        return;
    const QString notes = m_textView->toPlainText().trimmed();
    if (notes == m_storedNotes)
        return;
    m_storedNotes = notes;
    emit notesChanged(*m_assetID, notes);
}

void InspectorNotesSection::updatePlaceholderVisibility() {
    m_placeholder->setVisible(m_textView->document()->isEmpty());
}

void InspectorNotesSection::applyColors() {
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors::contentStrong().resolve());
    palette.setColor(QPalette::Highlight, colors::actionsPrimaryDefault().resolve());
    palette.setColor(QPalette::HighlightedText, colors::contentOnAccentStrong().resolve());
    m_textView->setPalette(palette);
}

bool InspectorNotesSection::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_textView) {
        if (event->type() == QEvent::FocusOut) {
            endEditing();
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_textView->clearFocus(); // ends editing, which saves
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InspectorNotesSection::mousePressEvent(QMouseEvent *event) {
    // A click on the header or around the field starts editing at the end of the text.
    QWidget::mousePressEvent(event);
    m_textView->setFocus(Qt::MouseFocusReason);
    QTextCursor cursor = m_textView->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_textView->setTextCursor(cursor);
    event->accept();
}

} // namespace tarvel
