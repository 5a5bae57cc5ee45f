// The prompt playground: one prompt, one asset, the vision model's raw answer.

#include "screens/playground/promptplaygroundview.h"

#include "browser/grid/overlayscrollbar.h"
#include "design/design.h"
#include "design/keyboardfocusring.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tokenlabel.h"
#include "platform/systemclock.h"
#include "shell/modalsurface.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int playgroundPadding = 24;
constexpr int columnSpacing = 20;

// From the field's edge to its text: clear of the focus ring drawn along the edge.
constexpr int fieldTextInset = 14;
constexpr qreal playgroundFieldCornerRadius = 8;

// The rounded field fill behind a text area, in the muted surface colour of light and dark, ringed while
// the keyboard has brought the focus to the text. The text area reaches to the ring (its text inset by its
// document margin), so scrolled text stops clear of the ring and the ring lies on the focused control.
class FieldFrame final : public QWidget {
public:
    explicit FieldFrame(QWidget *parent)
        : QWidget(parent) {}

    void ringFocusOf(QWidget *text) { m_ring = KeyboardFocusRing::paintedBy(text, this); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::surfaceMuted().resolve());
        painter.drawRoundedRect(QRectF(rect()), playgroundFieldCornerRadius, playgroundFieldCornerRadius);
        if (m_ring)
            m_ring->paint(painter, QRectF(rect()), playgroundFieldCornerRadius);
    }

private:
    KeyboardFocusRing *m_ring = nullptr;
};

// A monospaced text area on a field fill; `edit` receives it.
QWidget *textArea(bool readOnly, QPlainTextEdit *&edit, QWidget *parent) {
    auto *frame = new FieldFrame(parent);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(KeyboardFocusRing::room, KeyboardFocusRing::room, KeyboardFocusRing::room,
                               KeyboardFocusRing::room);
    edit = new QPlainTextEdit(frame);
    edit->document()->setDocumentMargin(fieldTextInset - KeyboardFocusRing::room);
    edit->setReadOnly(readOnly);
    // Read-only text is still a Tab stop: the keyboard moves a caret through it and selects, to copy.
    if (readOnly)
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit->setFrameShape(QFrame::NoFrame);
    edit->setTabChangesFocus(true);
    // The grid's floating scroller: token colours in light and dark, where Fusion's bar stays light.
    edit->setVerticalScrollBar(new OverlayScrollBar(SystemClock::instance(), edit));
    // The text takes the token colours, again at each change of appearance; the frame's fill shows through.
    const auto applyColors = [edit] {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, colors::contentStrong().resolve());
        palette.setColor(QPalette::PlaceholderText, colors::contentSubtle().resolve());
        edit->setPalette(palette);
    };
    applyColors();
    QObject::connect(&Appearance::shared(), &Appearance::changed, edit, applyColors);
    layout->addWidget(edit);
    frame->ringFocusOf(edit);
    return frame;
}

QCoro::Task<void> awaitRun(QPointer<PromptPlaygroundView> view, QCoro::Task<Result<QString>> running,
                           std::function<void(const Result<QString> &)> finish) {
    Result<QString> result = Result<QString>::failure(QString());
    try {
        result = co_await std::move(running);
    } catch (const std::exception &error) {
        result = Result<QString>::failure(QString::fromUtf8(error.what()));
    }
    if (view)
        finish(result);
}

} // namespace

PromptPlaygroundView::PromptPlaygroundView(Services services, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_onDismiss(std::move(onDismiss)) {
    // Its size as the card first shows it: a window too small for it shrinks the card, and the columns with it.
    resize(screenSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(playgroundPadding, playgroundPadding, playgroundPadding, playgroundPadding);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->addWidget(new TokenLabel(tr("Prompt Playground"), fonts::system(16, QFont::Medium),
                                     colors::contentStrong(), this));
    header->addStretch();
    m_closeButton = new TarvelIconButton(QString(), QStringLiteral("close"), TarvelIconButtonVariant::filled,
                                         TarvelIconButtonSize::small, this);
    connect(m_closeButton, &TarvelIconButton::clicked, this, &PromptPlaygroundView::dismiss);
    header->addWidget(m_closeButton);
    layout->addLayout(header);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(columnSpacing);
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(new TokenLabel(tr("Asset"), fonts::system(12, QFont::Medium), colors::contentSubtle(), this));
    m_subjectLabel = new TokenLabel(QString(), fonts::system(13), colors::contentStrong(), this);
    m_subjectLabel->setTextFormat(Qt::PlainText);
    m_subjectLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    left->addWidget(m_subjectLabel);
    left->addSpacing(8);
    left->addWidget(new TokenLabel(tr("Prompt"), fonts::system(12, QFont::Medium), colors::contentSubtle(), this));
    QWidget *promptArea = textArea(false, m_prompt, this);
    m_prompt->setPlainText(m_services.initialPrompt);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &PromptPlaygroundView::updateRunButton);
    m_prompt->installEventFilter(this);
    left->addWidget(promptArea, 1);
    auto *runRow = new QHBoxLayout;
    m_status = new TokenLabel(QString(), fonts::system(12), colors::contentSubtle(), this);
    runRow->addWidget(m_status, 1);
    m_runButton = new TarvelButton(tr("Run"), QStringLiteral("play.fill"), QString(), TarvelButtonVariant::primary,
                                   TarvelButtonSize::large, false, this);
    m_runButton->setToolTip(tr("Run (Ctrl+Return)"));
    connect(m_runButton, &TarvelButton::clicked, this, &PromptPlaygroundView::run);
    runRow->addWidget(m_runButton);
    left->addLayout(runRow);
    columns->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(new TokenLabel(tr("Answer"), fonts::system(12, QFont::Medium), colors::contentSubtle(), this));
    QWidget *answerArea = textArea(true, m_answer, this);
    m_answer->setPlaceholderText(tr("The model's answer appears here, exactly as it came back."));
    right->addWidget(answerArea, 1);
    m_error = new TokenLabel(QString(), fonts::system(12), colors::actionsDangerDefault(), this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    right->addWidget(m_error);
    columns->addLayout(right, 1);
    layout->addLayout(columns, 1);

    // No focus proxy: Tab would take the screen itself for a stop ahead of the close button and skip the
    // button. The card still opens with the focus in the prompt, its first field.
    refreshSubject();
}

void PromptPlaygroundView::refreshSubject() {
    m_subject = m_services.subject ? m_services.subject() : std::nullopt;
    m_subjectLabel->setText(m_subject ? m_subject->name : tr("Select an image in the library to run a prompt on it."));
    updateRunButton();
}

void PromptPlaygroundView::updateRunButton() {
    m_runButton->setEnabled(!m_isRunning && m_subject && !m_prompt->toPlainText().trimmed().isEmpty() &&
                            m_services.runPrompt);
}

QString PromptPlaygroundView::answer() const { return m_answer->toPlainText(); }
QString PromptPlaygroundView::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }
QString PromptPlaygroundView::subjectText() const { return m_subjectLabel->text(); }

void PromptPlaygroundView::run() {
    refreshSubject(); // the selection may have changed behind the screen
    if (!m_runButton->isEnabled())
        return;
    m_isRunning = true;
    m_answer->clear();
    m_error->hide();
    m_status->setText(tr("Running…"));
    updateRunButton();
    const QPointer<PromptPlaygroundView> self(this);
    QCoro::Task<Result<QString>> running = m_services.runPrompt(m_prompt->toPlainText(), m_subject->filePath);
    m_run = startTask(this, [self, running = std::make_shared<QCoro::Task<Result<QString>>>(std::move(running))] {
        return awaitRun(self, std::move(*running), [self](const Result<QString> &result) { self->finishRun(result); });
    });
}

void PromptPlaygroundView::finishRun(const Result<QString> &result) {
    m_isRunning = false;
    m_status->clear();
    if (result) {
        m_answer->setPlainText(*result);
    } else {
        m_error->setText(result.error().isEmpty() ? tr("The prompt could not be run.") : result.error());
        m_error->show();
    }
    updateRunButton();
    emit runFinished();
}

void PromptPlaygroundView::dismiss() {
    if (m_onDismiss)
        m_onDismiss();
}

void PromptPlaygroundView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintModalSurface(painter, rect());
}

bool PromptPlaygroundView::isRunKey(const QKeyEvent &event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           event.modifiers().testFlag(Qt::ControlModifier);
}

bool PromptPlaygroundView::eventFilter(QObject *watched, QEvent *event) {
    // The prompt field would take Ctrl+Return as a line break.
    if (watched == m_prompt && event->type() == QEvent::KeyPress && isRunKey(*static_cast<QKeyEvent *>(event))) {
        run();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PromptPlaygroundView::keyPressEvent(QKeyEvent *event) {
    // Keys reach the screen only while its card is on top of the stack.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    if (isRunKey(*event)) {
        run();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PromptPlaygroundView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    refreshSubject();
}

} // namespace tarvel
