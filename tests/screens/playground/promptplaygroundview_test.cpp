#include "screens/playground/promptplaygroundview.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "shell/screenpresenters.h"
#include "design/appearance.h"
#include "design/tarvelbutton.h"
#include "design/tokencolors.h"
#include "services/inferencetestenvironment.h"
#include "services/llamacppservice.h"
#include "services/llamacppvisioninference.h"
#include "shell/modaloverlay.h"
#include "support/imagefixtures.h"
#include "support/keyboardwalk.h"
#include "support/manualanimationclock.h"
#include "support/pictureprobe.h"
#include "support/qtprinters.h"
#include "support/waituntil.h"
#include "support/windowfit.h"
#include "design/tarveliconbutton.h"
#include "design/tokenlabel.h"
#include "platform/consolecapture.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace tarvel;

namespace {

// The name the stack keeps the card under. It has to match the one the presenters use, or show()
// finds no card and returns null.
const QString identifier = QStringLiteral("TarvelPromptPlaygroundModal");

// The playground as Window ▸ Prompt Playground... opens it, running prompts through a real vision service
// against the stand-in llama-server.
class PromptPlaygroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.placeSmallVisionModel();
        world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), QStringLiteral("qwen3-vl-2b-q4"));
        ASSERT_TRUE(test::writeBytes(image, test::encoded(test::busyImage(QSize(640, 400)), "PNG")));
        window.resize(1200, 800);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        modals = new ModalStack(&window);
        presenters = std::make_unique<ScreenPresenters>(*modals);
        presenters->setPromptPlaygroundScreen(
            [this](std::function<void()> dismiss, const QString &) { return makeView(std::move(dismiss)); });
    }
    // Wires a new view to the fixture's services and hands it to the caller. The callbacks hold
    // `this`, so the view must not use them after the fixture is gone. `subject` is read at the
    // time of the call, so a test can change it before opening the card.
    PromptPlaygroundView *makeView(std::function<void()> dismiss) {
        PromptPlaygroundView::Services services;
        services.subject = [this] { return subject; };
        // As the application wires it: through the analysis' own way to the vision server.
        services.runPrompt = [this](QString prompt, QString filePath) {
            return inference.runPrompt(std::move(prompt), QUrl::fromLocalFile(filePath));
        };
        services.initialPrompt = LlamaCppService::analysisPrompt();
        return new PromptPlaygroundView(std::move(services), std::move(dismiss));
    }
    // The server is stopped while the service and its world still exist. The presenters refer to
    // the stack, so they go before it. This also runs after a SetUp that stopped early, when
    // `modals` is null and the delete does nothing.
    void TearDown() override {
        world.drive(service->stopServer());
        presenters.reset();
        delete modals;
    }

    // Null when there is no card or its content is of another type, so callers assert on the
    // result before using it.
    PromptPlaygroundView *show() {
        presenters->showPromptPlayground();
        ModalCard *card = modals->card(identifier);
        return card ? qobject_cast<PromptPlaygroundView *>(card->content()) : nullptr;
    }

    // Runs the prompt and moves the manual clock on until the answer or the error is shown.
    void runToEnd(PromptPlaygroundView &view) {
        bool finished = false;
        // Connected before the click, so a run that ends at once is not missed.
        QObject::connect(&view, &PromptPlaygroundView::runFinished, &view, [&finished] { finished = true; });
        // Needs the button enabled: a click on a disabled one starts nothing, and the loop below
        // would use up its full minute.
        QTest::mouseClick(view.runButton(), Qt::LeftButton);
        QElapsedTimer realTime;
        realTime.start();
        // The limit is in real time, because the manual clock moves with the loop itself. A pass
        // handles events, sleeps 2 ms and adds 50 ms to the manual clock, so a wait of 10 s there
        // takes 200 passes, at least 0.4 s of real time.
        while (!finished && realTime.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
            world.clock().advance(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(finished) << "the run ended";
    }

    // Later matches replace earlier ones, so this is the newest chat request. With none sent, the
    // empty bytes parse to an empty object, which a test below uses to show that nothing went out.
    QJsonObject lastChatRequest() const {
        QByteArray sent;
        for (const auto &[path, body] : world.requests())
            if (path == QLatin1String("POST /v1/chat/completions"))
                sent = body;
        return QJsonDocument::fromJson(sent).object();
    }

    // The order of these members matters: `image` and `service` are made from `world`, `inference`
    // refers to the service, and `subject` takes the image path. They are destroyed in the
    // opposite order.
    test::InferenceTestEnvironment world;
    QString image = world.path(QStringLiteral("screen.png"));
    std::unique_ptr<LlamaCppService> service = std::make_unique<LlamaCppService>(world.environment());
    LlamaCppVisionInference inference{*service};
    std::optional<PromptPlaygroundView::Subject> subject = PromptPlaygroundView::Subject{QStringLiteral("Checkout"), image};
    QWidget window;
    ModalStack *modals = nullptr;
    std::unique_ptr<ScreenPresenters> presenters;
};

TEST_F(PromptPlaygroundTest, run_sends_the_prompt_and_the_asset_to_the_local_server_and_shows_the_raw_answer) {
    PromptPlaygroundView *view = show();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(modals->card(identifier)->panelRect().size(), QSize(1040, 680));
    EXPECT_EQ(view->subjectText(), QStringLiteral("Checkout"));
    EXPECT_EQ(view->promptEdit()->toPlainText(), LlamaCppService::analysisPrompt()) << "starts from the analysis prompt";
    view->promptEdit()->setPlainText(QStringLiteral("Name the main colour."));
    ASSERT_NO_FATAL_FAILURE(runToEnd(*view));

    EXPECT_TRUE(view->errorText().isEmpty()) << view->errorText().toStdString();
    EXPECT_TRUE(view->answer().startsWith(QStringLiteral("```json\n{"))) << "shown as it came, fences and all";
    // In the last message the image part comes first and the text last. The asset is a PNG file
    // but travels as a JPEG data URL, so it is encoded anew on the way.
    const QJsonArray content =
        lastChatRequest().value("messages").toArray().last().toObject().value("content").toArray();
    EXPECT_EQ(content.last().toObject().value("text").toString(), QStringLiteral("Name the main colour."));
    EXPECT_TRUE(content.first().toObject().value("image_url").toObject().value("url").toString().startsWith(
        QStringLiteral("data:image/jpeg;base64,")));
    ASSERT_FALSE(world.launches().isEmpty());
    const QStringList launch = world.launches().last();
    // Takes the entry after the flag. Without --host, indexOf() gives -1 and entry 0 is compared
    // instead, which stays within range.
    EXPECT_EQ(launch.value(launch.indexOf(QStringLiteral("--host")) + 1), QStringLiteral("127.0.0.1"));
}

TEST_F(PromptPlaygroundTest, a_failed_run_shows_its_error_and_no_answer) {
    // 22 characters repeated 1500 times make 33,000, enough to exceed the context size named in
    // the error below.
    const QString longPrompt = QStringLiteral("Describe every pixel. ").repeated(1500);
    const struct {
        const char *label;
        const char *behaviour;
        QString prompt;
        const char *error;
    } cases[] = {
        {"server refuses", "chat-status=400", {}, "Analysis failed: HTTP 400: refused"},
        // The server's own reason reaches the user, as the server words it.
        {"prompt beyond the context", "", longPrompt,
         "Analysis failed: HTTP 400: request (4773 tokens) exceeds the available context size (4096 tokens), try "
         "increasing it"},
        {"reply without an answer", "chat-not-json", {}, "No content in response"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        world.setBehaviour(QString::fromLatin1(entry.behaviour));
        PromptPlaygroundView *view = show();
        ASSERT_NE(view, nullptr);
        if (!entry.prompt.isEmpty())
            view->promptEdit()->setPlainText(entry.prompt);
        ASSERT_NO_FATAL_FAILURE(runToEnd(*view));
        EXPECT_TRUE(view->answer().isEmpty());
        EXPECT_FALSE(view->errorText().isEmpty());
        EXPECT_TRUE(view->errorText().contains(QString::fromLatin1(entry.error))) << view->errorText().toStdString();
        EXPECT_TRUE(view->runButton()->isEnabled()) << "it can be run again";
        view->dismiss();
        // The next case looks up its card by the same identifier, so the old one has to be gone
        // first.
        ASSERT_TRUE(test::waitUntil([&] { return modals->isEmpty(); }));
        // Ends this case's server, so the next run has to launch one under its own behaviour.
        world.drive(service->stopServer());
    }
}

// A prompt that brings the server down is the request the crash report names, as an analysis would be.
TEST_F(PromptPlaygroundTest, a_run_that_crashes_the_server_is_the_last_vision_request_of_the_crash_report) {
    world.setBehaviour(QStringLiteral("crash-on-request"));
    // Starts before the run, so the lines of the crash are caught however early they are printed.
    ConsoleCapture console;
    PromptPlaygroundView *view = show();
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(runToEnd(*view));
    EXPECT_FALSE(view->errorText().isEmpty());
    const auto lastRequestLines = [&console] {
        return console.lines().filter(QStringLiteral("🧪 Last vision request: "));
    };
    // The report may come after the run has ended with its error, so the captured lines are
    // filtered again until one matches.
    ASSERT_TRUE(test::waitUntil([&] { return !lastRequestLines().isEmpty(); }))
        << "no crash report named a request";
    EXPECT_TRUE(lastRequestLines().first().startsWith(
        QStringLiteral("🧪 Last vision request: file=screen.png,jpegKB=")))
        << lastRequestLines().first().toStdString();
}

// Nothing but an image goes to the model, and a server that could not start is named as the failure.
TEST_F(PromptPlaygroundTest, a_run_that_cannot_reach_the_model_says_what_failed) {
    const QString video = world.path(QStringLiteral("walkthrough.mp4"));
    // The length is given because the data starts with zero bytes, where a plain C string would
    // end. The literal is split because a \x escape takes in the hex digits that follow it:
    // unsplit, \x18 would swallow the f of ftyp. Four bytes and eight make the 12.
    ASSERT_TRUE(test::writeBytes(video, QByteArray("\x00\x00\x00\x18" "ftypmp42", 12) + QByteArray(4096, '\x11')));
    // A drawing cut off in its first element: the reader's reason, not only that it was not drawn.
    const QString drawing = world.path(QStringLiteral("logo.svg"));
    ASSERT_TRUE(test::writeBytes(drawing, QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20")")));
    // The errors are compared at both ends, since the middle can change from run to run, as the
    // process id does. `launches` tells how far a run gets: the first two files fail before a
    // server is started, and the last case starts one that ends at once.
    const struct {
        const char *label;
        const char *behaviour;
        QString file;
        const char *errorStart;
        const char *errorEnd;
        int launches;
    } cases[] = {
        {"a video", "", video, "Analysis failed: “walkthrough.mp4” is not an image", "the vision model reads images only",
         0},
        {"a drawing that cannot be read", "", drawing,
         "Could not draw the vector image or PDF page: Cannot read drawing ", "Couldn't find end of Start Tag svg line 1",
         0},
        {"a server that ends at once", "exit-at-start=3", image,
         "Failed to start llama-server: the server ended before it was ready (pid=",
         "status=3); its last output: fake llama-server: failed to load model", 1},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        // The list of launches grows over the cases, so the difference is what this case added.
        const qsizetype launchesBefore = world.launches().size();
        world.setBehaviour(QString::fromLatin1(entry.behaviour));
        subject = PromptPlaygroundView::Subject{QStringLiteral("Walkthrough"), entry.file};
        PromptPlaygroundView *view = show();
        ASSERT_NE(view, nullptr);
        ASSERT_NO_FATAL_FAILURE(runToEnd(*view));
        const QString error = view->errorText();
        EXPECT_TRUE(view->answer().isEmpty());
        // Read as UTF-8 because the expected text holds curly quotes, which Latin-1 would turn
        // into other characters.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(entry.errorStart))) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QString::fromUtf8(entry.errorEnd))) << error.toStdString();
        EXPECT_EQ(world.launches().size() - launchesBefore, entry.launches);
        EXPECT_TRUE(lastChatRequest().isEmpty()) << "nothing was sent to a model";
        view->dismiss();
        ASSERT_TRUE(QTest::qWaitFor([&] { return modals->isEmpty(); }, 5000));
    }
}

TEST_F(PromptPlaygroundTest, without_a_selected_asset_run_waits_and_esc_closes) {
    subject.reset();
    PromptPlaygroundView *view = show();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->runButton()->isEnabled());
    EXPECT_TRUE(view->subjectText().startsWith(QStringLiteral("Select an image")));
    // Called directly, past the disabled button: run() itself has to refuse when there is no
    // subject.
    view->run();
    EXPECT_FALSE(view->isRunning());
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return modals->isEmpty(); }));
}

TEST_F(PromptPlaygroundTest, the_screen_draws_in_light_and_dark) {
    Appearance::shared().setStylesApplication(true);
    // In place before the card opens, so that the fade runs on this clock.
    test::ManualAnimationClock animations;
    PromptPlaygroundView *view = show();
    ASSERT_NE(view, nullptr);
    // Advances by the whole fade, so the pictures show the finished card and not one half faded
    // in.
    animations.advance(ModalOverlay::fadeInDuration);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QImage picture = window.grab().toImage();
        EXPECT_TRUE(test::labelsFit(*view));
        test::saveScreenshot(picture, dark ? QStringLiteral("playground-dark") : QStringLiteral("playground-light"));
    }
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

// In the main window at its smallest the card shrinks to fit it: the title, the close button, the prompt,
// Run and the answer all lie inside the window.
TEST_F(PromptPlaygroundTest, the_card_fits_the_smallest_window) {
    test::ManualAnimationClock animations;
    ManualClock clock;
    NotificationCenter notifications;
    MainWindow main({clock, notifications, [] { return LibraryReadiness{true, true, false}; }});
    main.setSidebarView(new QLabel(QStringLiteral("sidebar")));
    main.setContentView(new QLabel(QStringLiteral("content")));
    main.resize(main.minimumSize());
    main.show();
    // Checked before the card opens: in a larger window the card could fit without shrinking, and
    // the test would show nothing.
    ASSERT_EQ(main.size(), MainWindow::minimumContentSize);
    // Presenters for this window's own stack, declared after the window so that they are destroyed
    // before it.
    ScreenPresenters mainPresenters(main.modalStack());
    mainPresenters.setPromptPlaygroundScreen(
        [this](std::function<void()> dismiss, const QString &) { return makeView(std::move(dismiss)); });
    mainPresenters.showPromptPlayground();
    animations.advance(ModalOverlay::fadeInDuration);
    ModalCard *card = main.modalStack().card(identifier);
    ASSERT_NE(card, nullptr);
    auto *view = qobject_cast<PromptPlaygroundView *>(card->content());
    ASSERT_NE(view, nullptr);
    const TokenLabel *title = nullptr;
    for (const TokenLabel *label : view->findChildren<TokenLabel *>())
        if (label->text() == QStringLiteral("Prompt Playground"))
            title = label;
    // The second plain text edit is taken as the answer, the first being the prompt. value(1)
    // gives null, not an access out of range, if there is just one.
    const QList<const QWidget *> controls{title, view->findChild<TarvelIconButton *>(), view->promptEdit(),
                                          view->runButton(), view->findChildren<QPlainTextEdit *>().value(1)};
    EXPECT_EQ(test::controlsOutsideWindow(main, controls), QStringList());
    test::saveScreenshot(main.grab().toImage(), QStringLiteral("playground-smallest-window"));
}

// From the keyboard alone: Tab goes from the close button to the prompt, Run and the answer, in reading
// order (the close button used to be passed by), and every stop shows its ring: the read-only answer, a
// stop so that its text can be selected and copied from the keyboard, showed none.
TEST_F(PromptPlaygroundTest, tab_walks_the_screen_in_reading_order_and_every_stop_shows_its_ring) {
    test::ManualAnimationClock animations;
    PromptPlaygroundView *view = show();
    ASSERT_NE(view, nullptr);
    animations.advance(ModalOverlay::fadeInDuration);
    QWidget *close = view->findChild<TarvelIconButton *>();
    QWidget *answer = view->findChildren<QPlainTextEdit *>().value(1);
    ASSERT_TRUE(test::tabTo(close));
    // Both sides are turned into text, which keeps the order of the stops and makes a failure
    // readable.
    EXPECT_EQ(test::describe(test::tabCycleFrom(close)),
              test::describe({close, view->promptEdit(), view->runButton(), answer}));
    const QList<QWidget *> unseen = test::stopsWithoutAVisibleRing();
    EXPECT_TRUE(unseen.isEmpty()) << "stops that show no ring: " << test::describe(unseen);
    // The answer's text is the stop's purpose: the keyboard selects it for copying.
    auto *answerText = qobject_cast<QPlainTextEdit *>(answer);
    ASSERT_NE(answerText, nullptr);
    // Set without a run: read-only stops the user's edits, not setPlainText(). The text is a
    // single line because selectedText() returns line breaks as a different character from
    // toPlainText(), which would make the comparison fail.
    answerText->setPlainText(QStringLiteral("{\"platform\": \"Web\"}"));
    ASSERT_TRUE(test::tabTo(answer));
    test::pressOnFocus(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(answerText->textCursor().selectedText(), answerText->toPlainText()) << "Ctrl+A selects the answer";
    // End drops the selection and leaves the caret after the closing brace, so one Shift+Left
    // selects just that brace.
    test::pressOnFocus(Qt::Key_End);
    test::pressOnFocus(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(answerText->textCursor().selectedText(), QStringLiteral("}")) << "Shift+arrow selects from the caret";
    EXPECT_EQ(answerText->toPlainText(), QStringLiteral("{\"platform\": \"Web\"}")) << "and nothing is edited";
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        Appearance::shared().setMode(mode);
        test::saveScreenshot(window.grab().toImage(), mode == AppearanceMode::dark ? QStringLiteral("playground-answer-dark")
                                                                                   : QStringLiteral("playground-answer-light"));
    }
    // The answer has the focus here, so this fails if the text edit keeps Esc for itself.
    test::pressOnFocus(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([this] { return modals->isEmpty(); })) << "Esc in the answer closes the screen";
}

} // namespace
