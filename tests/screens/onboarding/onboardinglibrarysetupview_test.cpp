/*
 * Drives the first-run library screen on its own, without the main window, and checks what it
 * tells the user and what it leaves on disk. A test types a name or sets the folder chooser's
 * answer, calls or clicks the action, then reads the recorded libraries, the error text and the
 * temporary folder. The ready callback records a library without opening it, so making or picking
 * one is tested apart from opening it. The chooser's answer and the recorded list stay as they are
 * until a test changes them. The last test runs the desktop's own folder dialog instead.
 */
#include "screens/onboarding/onboardinglibrarysetupview.h"
#include "design/appearance.h"
#include "design/tarvelbutton.h"
#include "design/tarveltextfield.h"
#include "design/tokencolors.h"
#include "library/openlibraryfixture.h"
#include "platform/blockingwait.h"
#include "storage/folderurl.h"
#include "support/pictureprobe.h"
#include "support/qtprinters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace tarvel;

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// The first-run screen over a real registry in a temporary folder, with a folder chooser that answers what
// the test says and a default location inside that folder.
class OnboardingTest : public OpenLibraryTest {
protected:
    // The view comes last because it is built from the registry and the choosers. The location is
    // named here but not made, so a test can see the first library make it.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        makeRegistry();
        makeManager();
        location = QDir(root.path()).filePath(QStringLiteral("Documents/Tarvel Libraries"));
        OnboardingLibrarySetupView::Choosers choosers;
        // Reads `answer` at the time of the call, so a test can set it after the view exists. No
        // value stands for a cancelled dialog.
        choosers.chooseFolder = [this](QWidget *, const QString &, const QString &) {
            return answer;
        };
        choosers.defaultLocation = location;
        view = std::make_unique<OnboardingLibrarySetupView>(*store, choosers,
                                                            [this](const Library &library) { ready.append(library); });
        view->resize(1000, 700);
    }
    void TearDown() override { closeLibrary(); }

    // Goes around the button and the Return key, so createLibrary() runs whether or not the button
    // would be enabled for the name.
    void createNamed(const QString &name) {
        view->nameField()->setText(name);
        view->createLibrary();
    }
    QString path(const QString &relative) const { return QDir(root.path()).filePath(relative); }
    // Makes the parent folders first, so a file can be put into a library folder that does not
    // exist yet. A failed ASSERT returns from this helper alone: the test goes on with the failure
    // recorded.
    static void write(const QString &file, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // A missing file reads as empty bytes, so a comparison with "keep" fails for a deleted file as
    // it does for a changed one.
    static QByteArray read(const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QString location;
    std::optional<QUrl> answer;
    QList<Library> ready;
    // Declared last so that it is destroyed first: its callbacks use `ready` and `answer` through
    // the fixture.
    std::unique_ptr<OnboardingLibrarySetupView> view;
};

// Both names go through one view: the first case makes the location, the second finds it there.
// Outer spaces are dropped before the name is used, so "  Landing pages  " gives a library and a
// folder called "Landing pages".
TEST_F(OnboardingTest, a_new_library_is_made_in_a_folder_of_its_name_inside_the_location) {
    EXPECT_FALSE(view->createButton()->isEnabled()) << "no name yet";
    EXPECT_FALSE(QFileInfo::exists(location)) << "the default location is made by the first library";
    const struct {
        const char *typed;
        const char *name;
    } cases[] = {{"Moodboards", "Moodboards"}, {"  Landing pages  ", "Landing pages"}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.typed);
        ready.clear();
        createNamed(QString::fromUtf8(entry.typed));
        ASSERT_EQ(ready.size(), 1) << view->errorText().toStdString();
        EXPECT_EQ(ready.first().name, QString::fromUtf8(entry.name));
        const QString folder = QDir(location).filePath(QString::fromUtf8(entry.name));
        EXPECT_EQ(folderPath(ready.first().path), folder);
        EXPECT_TRUE(QDir(QDir(folder).filePath(QStringLiteral("Library/Assets"))).exists());
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("settings.json"))));
        EXPECT_TRUE(view->errorText().isEmpty());
    }
}

// Two outcomes pass: a refusal with an error, or a library directly inside the location. Joined to
// the location as a path, "../Escaped" would give Documents/Escaped, and ".." would give Documents
// itself, with settings.json in it. The two existence checks look for exactly these.
TEST_F(OnboardingTest, a_name_that_could_leave_its_folder_never_does) {
    const QString typed[] = {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../Escaped"),
                             QStringLiteral("a/b")};
    for (const QString &name : typed) {
        SCOPED_TRACE(name.toStdString());
        ready.clear();
        createNamed(name);
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Documents/Escaped"))));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Documents/settings.json"))));
        for (const Library &library : ready)
            EXPECT_EQ(QFileInfo(folderPath(library.path)).path(), location) << "one folder inside the location";
        if (ready.isEmpty()) {
            EXPECT_FALSE(view->errorText().isEmpty());
        }
    }
}

// One of the three entries is enough for a refusal, so each case puts one alone into a folder of
// its own. "Library" is a plain file here: the name being taken is what counts, not the kind of
// entry.
TEST_F(OnboardingTest, a_folder_holding_a_library_is_refused_and_left_as_it_was) {
    const struct {
        const char *label;
        const char *file;
    } cases[] = {{"settings", "settings.json"}, {"library item", "Library"}, {"database", "tarvel.sqlite"}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.label);
        const QString name = QStringLiteral("Taken %1").arg(QString::fromUtf8(entry.label));
        const QString held = QDir(QDir(location).filePath(name)).filePath(QString::fromUtf8(entry.file));
        write(held, "keep");
        ready.clear();
        createNamed(name);
        EXPECT_TRUE(ready.isEmpty());
        EXPECT_TRUE(view->errorText().startsWith(QStringLiteral("A library already exists at ")))
            << view->errorText().toStdString();
        EXPECT_EQ(read(held), "keep");
        EXPECT_EQ(QDir(QFileInfo(held).path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
    }
}

TEST_F(OnboardingTest, a_create_that_fails_leaves_nothing_behind) {
    // The location lies inside a file: no folder can be made there.
    write(path(QStringLiteral("Blocked")), "file");
    const QStringList before = QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    answer = folderURL(path(QStringLiteral("Blocked/Inside")));
    // Choosing accepts the folder although it cannot be made. The failure comes with the create
    // that follows.
    view->chooseLocation();
    EXPECT_EQ(view->location(), path(QStringLiteral("Blocked/Inside")));
    createNamed(QStringLiteral("Never"));
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(view->errorText().startsWith(QStringLiteral("The library could not be created: ")))
        << view->errorText().toStdString();
    EXPECT_EQ(read(path(QStringLiteral("Blocked"))), "file");
    EXPECT_EQ(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

TEST_F(OnboardingTest, an_existing_library_folder_is_opened_and_one_it_cannot_use_is_explained) {
    view->openExistingLibrary(); // cancelled
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(view->errorText().isEmpty());

    write(path(QStringLiteral("not-a-folder")), "file");
    answer = folderURL(path(QStringLiteral("not-a-folder/Inside")));
    view->openExistingLibrary();
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(view->errorText().startsWith(QStringLiteral("This folder cannot hold a library: ")));

    // An empty folder is enough: it becomes a library named after the folder, and the success
    // clears the error left by the pick before.
    QDir().mkpath(path(QStringLiteral("Fresh")));
    answer = folderURL(path(QStringLiteral("Fresh")));
    view->openExistingLibrary();
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.first().name, QStringLiteral("Fresh"));
    EXPECT_TRUE(view->errorText().isEmpty());
}

TEST_F(OnboardingTest, a_folder_inside_a_library_is_refused_with_the_reason_and_left_as_it_was) {
    const Library other = createLibrary(QStringLiteral("Refs"));
    open(other);
    // Read after the open, since opening a library puts it on this list. Read earlier, it would
    // differ at the end for that reason alone.
    const QList<Library> recentBefore = store->recentLibraries();
    const QString assets = path(QStringLiteral("Refs/Library/Assets"));
    answer = folderURL(assets);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    QTest::mouseClick(view->openButton(), Qt::LeftButton);

    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("is inside the library folder"))) << view->errorText().toStdString();
    EXPECT_TRUE(QDir(assets).isEmpty()) << "no database or library folders among the other library's files";
    EXPECT_EQ(store->recentLibraries(), recentBefore);
}

// The callback opens nothing, so the empty list shows that picking a folder does not list it. The
// listing comes with manager->openLibrary(), as the next test shows.
TEST_F(OnboardingTest, an_existing_folder_is_listed_only_once_it_has_opened) {
    QDir().mkpath(path(QStringLiteral("Fresh")));
    answer = folderURL(path(QStringLiteral("Fresh")));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTest::mouseClick(view->openButton(), Qt::LeftButton);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_TRUE(store->recentLibraries().isEmpty());
}

TEST_F(OnboardingTest, the_name_field_takes_the_keys_and_return_creates_a_library_that_opens) {
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->activateWindow();
    // The test sets no focus itself: the field has to take it once the window is active, and
    // activation arrives through the event loop, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return view->nameField()->lineEdit()->hasFocus(); }));
    QTest::keyClicks(view->nameField()->lineEdit(), QStringLiteral("First"));
    QTest::keyClick(view->nameField()->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(ready.size(), 1);
    // What the content view does with it: open it, which makes it the current and most recent library.
    const VoidResult opened = blockingWait(manager->openLibrary(ready.first()), 30s);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    EXPECT_EQ(manager->currentLibrary.get()->id, ready.first().id);
    EXPECT_EQ(store->recentLibraries().first().id, ready.first().id);
}

// The welcome and an error wrap at their fixed width and are as high as their lines, also after the error
// changes to a longer or a shorter one.
TEST_F(OnboardingTest, wrapped_texts_are_as_high_as_their_lines) {
    view->show();
    // Gives the labels with a wrong height, or an empty string when they fit, so a failed
    // comparison names the text and both heights.
    const auto wrappedTextsFit = [&] {
        QStringList cut;
        for (const QLabel *label : view->findChildren<QLabel *>()) {
            if (!label->wordWrap() || !label->isVisibleTo(view.get()))
                continue;
            // Lays the text out at the label's present width under a height limit it does not
            // reach, which gives the height of its wrapped lines.
            const int needed = label->fontMetrics()
                                   .boundingRect(QRect(0, 0, label->width(), 10000),
                                                 int(label->alignment()) | Qt::TextWordWrap, label->text())
                                   .height();
            // Tested for unequal, not for smaller: a label left too high after a shorter text is
            // reported as well as one that cuts its lines.
            if (label->height() != needed)
                cut.append(QStringLiteral("\"%1\" is %2 px high for %3").arg(label->text()).arg(label->height()).arg(needed));
        }
        return cut.join(QStringLiteral("; ")).toStdString();
    };
    EXPECT_EQ(wrappedTextsFit(), "");
    const QString name = QStringLiteral("A name long enough that the message about it takes two lines");
    write(QDir(QDir(location).filePath(name)).filePath(QStringLiteral("settings.json")), "keep");
    createNamed(name);
    ASSERT_FALSE(view->errorText().isEmpty());
    // Measured straight after the call, with no turn of the event loop by the test: the label must
    // have its new height by then.
    EXPECT_EQ(wrappedTextsFit(), "");
    createNamed(QStringLiteral(".."));
    ASSERT_TRUE(view->errorText().startsWith(QStringLiteral("“..” cannot name a library folder")))
        << view->errorText().toStdString();
    EXPECT_EQ(wrappedTextsFit(), "");
}

// What a new user sees first, on the page's colour in light and dark, with every text whole.
TEST_F(OnboardingTest, the_screen_draws_in_light_and_dark) {
    view->show();
    // The appearance is shared by the whole process, so the test ends by setting light mode and
    // turning the styling off again.
    Appearance::shared().setStylesApplication(true);
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QImage picture = view->grab().toImage();
        // The expected colour is resolved after the mode is set, so it belongs to the look being
        // drawn.
        EXPECT_TRUE(showsColors(picture, {{QStringLiteral("the page"), QPoint(4, 4), colors::pageBackground().resolve()}}))
            << (dark ? "in dark" : "in light");
        EXPECT_TRUE(labelsFit(*view));
        saveScreenshot(picture, dark ? QStringLiteral("onboarding-dark") : QStringLiteral("onboarding-light"));
    }
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

// The desktop's chooser opens where it is asked to: in the folder itself, or, for a location the first
// library will make, in the nearest folder above it that is there. It opened in the working folder.
TEST_F(OnboardingTest, the_desktop_chooser_opens_in_the_start_folder_or_the_nearest_one_above_it) {
    // Makes Documents as well, which the second case needs: Documents/Tarvel Libraries is missing,
    // so Documents opens. No part of Missing/Deeper/Still exists, so the search ends at the
    // temporary root, written as an empty `opens`.
    QDir().mkpath(path(QStringLiteral("Documents/Moodboards")));
    const struct {
        const char *start;
        const char *opens;
    } cases[] = {{"Documents/Moodboards", "Documents/Moodboards"},
                 {"Documents/Tarvel Libraries", "Documents"},
                 {"Missing/Deeper/Still", ""}};
    const OnboardingLibrarySetupView::Choosers desktop = OnboardingLibrarySetupView::desktopChoosers();
    for (const auto &each : cases) {
        SCOPED_TRACE(each.start);
        QString opened;
        // The dialog runs its own loop: it is read and cancelled from inside it.
        QTimer watch;
        watch.setInterval(5);
        // chooseFolder() blocks until the dialog closes, so the timer polls from inside the
        // dialog's loop. A tick that finds no dialog yet leaves the work to the next one.
        QObject::connect(&watch, &QTimer::timeout, [&opened, &watch] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the reject, so no later tick handles the same dialog again.
            watch.stop();
            opened = dialog->directory().absolutePath();
            dialog->reject();
        });
        watch.start();
        const std::optional<QUrl> chosen =
            desktop.chooseFolder(nullptr, QStringLiteral("Choose"), path(QString::fromLatin1(each.start)));
        EXPECT_FALSE(chosen.has_value());
        EXPECT_EQ(opened, QDir::cleanPath(path(QString::fromLatin1(each.opens))));
    }
}

} // namespace
} // namespace tarvel::test
