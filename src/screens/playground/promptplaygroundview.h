#pragma once

#include "platform/result.h"
#include "platform/taskhandle.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace tarvel {

class TarvelButton;
class TarvelIconButton;
class TokenLabel;

// A tool screen for trying vision prompts: the prompt (the library's analysis prompt to start from), the
// asset it runs on (the first one selected in the grid), Run, and the model's answer exactly as it came
// back, or the error that stopped it. Ctrl+Return runs; Esc and the close button close it. The prompt goes
// only to the local vision server (llama-server on 127.0.0.1).
//
// The shell presents it through ScreenPresenters::setPromptPlaygroundScreen.
//
// A main-thread widget, 1040 by 680 pixels.
class PromptPlaygroundView final : public QWidget {
    Q_OBJECT

public:
    // The asset a prompt runs on.
    struct Subject {
        QString name;
        QString filePath; // the image file in the library
    };
    struct Services {
        // The first selected asset of the open library; none without a selection.
        std::function<std::optional<Subject>()> subject;
        // Sends the prompt and the image to the vision server; the model's raw answer or the error.
        std::function<QCoro::Task<Result<QString>>(QString prompt, QString filePath)> runPrompt;
        QString initialPrompt;
    };

    static constexpr QSize screenSize{1040, 680};

    PromptPlaygroundView(Services services, std::function<void()> onDismiss, QWidget *parent = nullptr);

    void run();
    void dismiss();

    bool isRunning() const { return m_isRunning; }
    QString answer() const;
    QString errorText() const;
    QString subjectText() const;
    QPlainTextEdit *promptEdit() const { return m_prompt; }
    TarvelButton *runButton() const { return m_runButton; }

signals:
    // A run ended, with an answer or an error.
    void runFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static bool isRunKey(const QKeyEvent &event);
    void refreshSubject();
    void updateRunButton();
    void finishRun(const Result<QString> &result);

    Services m_services;
    std::function<void()> m_onDismiss;
    std::optional<Subject> m_subject;
    bool m_isRunning = false;
    TaskHandle<void> m_run;

    TarvelIconButton *m_closeButton = nullptr;
    TokenLabel *m_subjectLabel = nullptr;
    QPlainTextEdit *m_prompt = nullptr;
    TarvelButton *m_runButton = nullptr;
    TokenLabel *m_status = nullptr;
    QPlainTextEdit *m_answer = nullptr;
    TokenLabel *m_error = nullptr;
};

} // namespace tarvel
