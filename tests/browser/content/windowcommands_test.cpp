// The window's commands reached as the user reaches them: the sidebar's context commands, the menu bar.

#include "browserwindowfixture.h"

#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/toolbarsearchbox.h"
#include "browser/grid/assetthumbnailview.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "browser/sidebar/sidebarviewcontroller.h"
#include "design/confirmationmodal.h"
#include "shell/mainmenu.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "storage/folderurl.h"
#include "support/ffmpegtool.h"
#include "support/imagefixtures.h"
#include "support/newfiletestseam.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace tarvel::test {
namespace {

class WindowCommandsTest : public BrowserWindowTest {
public:
    using BrowserWindowTest::click;
    using BrowserWindowTest::press;
    using BrowserWindowTest::window;

protected:
    void SetUp() override {
        BrowserWindowTest::SetUp();
        // The name screen reduced to its field: it starts from the current name and Return hands over the
        // trimmed name, as the real screen does.
        nameEntryScreen = [](NameEntryRequest request) {
            auto *field = new QLineEdit(request.initialName);
            QObject::connect(field, &QLineEdit::returnPressed, field, [field, request] {
                if (!field->text().trimmed().isEmpty())
                    request.onCommit(field->text().trimmed());
            });
            return field;
        };
    }

    // Clicks the asset's cell, which selects it and gives the grid the keyboard.
    void clickCell(const Asset &asset) {
        AssetThumbnailView *cell = grid().visibleViews().value(asset.id);
        ASSERT_NE(cell, nullptr);
        click(*cell);
        ASSERT_EQ(grid().selectedAssetIDs(), QSet<Uuid>{asset.id});
    }

    QLineEdit &searchField() const {
        ContentToolbarView &toolbar = content().toolbarView();
        return (toolbar.useGlassControls() ? toolbar.glassSearchBox() : toolbar.searchBox()).field();
    }

    // Which of Cut, Copy, Paste, Delete and Select All the Edit menu offers now, as it opens.
    QStringList enabledEditCommands() const {
        for (QObject *owner : menu->cut->associatedObjects()) {
            if (auto *edit = qobject_cast<QMenu *>(owner))
                emit edit->aboutToShow();
        }
        QStringList enabled;
        for (QAction *action : {menu->cut, menu->copy, menu->paste, menu->deleteSelection, menu->selectAll}) {
            if (action->isEnabled())
                enabled << action->text();
        }
        return enabled;
    }

    bool isTrashed(const Uuid &id) const {
        for (const Asset &asset : manager->assets.get()) {
            if (asset.id == id)
                return asset.isInTrash;
        }
        return false;
    }

    Uuid folderNamed(const QString &name) const {
        for (const Folder &folder : manager->folders.get()) {
            if (folder.name == name)
                return folder.id;
        }
        return {};
    }
};

// ---- Renaming what the toolbar names ----

TEST_F(WindowCommandsTest, renaming_the_shown_folder_from_its_sidebar_menu_renames_the_toolbar_title) {
    manager->createFolder(QStringLiteral("Moodboard"));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const Uuid folder = folderNamed(QStringLiteral("Moodboard"));
    SidebarOutlineView &outline = sidebar->outlineView();
    const std::optional<int> row = sidebar->dataSource().rowForItem(SidebarItem::folder(folder));
    ASSERT_TRUE(row);
    click(outline, outline.rowRect(*row).center());
    ASSERT_EQ(window->splitView().currentSidebarItem(), SidebarItem::folder(folder));
    ContentToolbarView &toolbar = content().toolbarView();
    EXPECT_EQ(toolbar.title(), QStringLiteral("Moodboard"));

    // The row's menu: Down and Return choose "Rename"; the name field opens with the keyboard in it.
    QStringList menuItems;
    QTimer::singleShot(0, [&menuItems] {
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : popup->actions())
                menuItems << action->text();
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        }
    });
    click(outline, outline.rowRect(*row).center(), Qt::RightButton);
    ASSERT_EQ(menuItems.value(0), QStringLiteral("Rename"));
    ASSERT_TRUE(waitUntil([] {
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return field && field->text() == QStringLiteral("Moodboard");
    }));
    press(QKeySequence::SelectAll);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Print"));
    press(QKeySequence(Qt::Key_Return));

    ASSERT_TRUE(waitUntil([this, folder] { return folderNamed(QStringLiteral("Print")) == folder; }));
    EXPECT_TRUE(waitUntil([&toolbar] { return toolbar.title() == QStringLiteral("Print"); }))
        << "the toolbar still says " << toolbar.title().toStdString();
}

// ---- Edit menu ----

TEST_F(WindowCommandsTest, with_the_grid_focused_copy_and_delete_act_on_the_selection_and_cut_and_paste_are_off) {
    const Asset first = addAsset(QStringLiteral("First"), QSize(240, 160));
    const Asset second = addAsset(QStringLiteral("Second"), QSize(240, 160));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(clickCell(first));
    EXPECT_EQ(enabledEditCommands(), QStringList({"Copy", "Delete", "Select All"}));

    press(QKeySequence::Copy);
    // The picture is decoded off the window's thread: the clipboard is filled once it is ready.
    EXPECT_TRUE(waitUntil([this] { return desktop.copies == 1; }));
    EXPECT_EQ(desktop.copiedFiles.size(), 1);

    menu->deleteSelection->trigger();
    EXPECT_TRUE(waitUntil([this, &first] { return isTrashed(first.id); }));
    EXPECT_FALSE(isTrashed(second.id));
}

struct MenuOpening {
    const char *name;
    std::function<void(WindowCommandsTest &)> open;
};

class EditMenuOpening : public WindowCommandsTest, public testing::WithParamInterface<MenuOpening> {};

// However the Edit menu opens, it offers what the grid's selection allows, and its Delete, chosen from
// the keyboard, trashes the selection.
TEST_P(EditMenuOpening, offers_what_the_selection_allows_and_its_delete_trashes_it) {
    const Asset first = addAsset(QStringLiteral("First"), QSize(240, 160));
    const Asset second = addAsset(QStringLiteral("Second"), QSize(240, 160));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(clickCell(first));

    QStringList enabled;
    // The menu may open at once or a turn later.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&enabled, &watch, deleteCommand = menu->deleteSelection] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        watch.stop();
        // The editing commands; Undo and Redo follow the undo stack.
        for (QAction *action : popup->actions())
            if (action->isEnabled() && QStringList({"Cut", "Copy", "Paste", "Delete", "Select All"}).contains(action->text()))
                enabled << action->text();
        popup->setActiveAction(deleteCommand);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    watch.start();
    GetParam().open(*this);
    ASSERT_TRUE(waitUntil([&enabled] { return !enabled.isEmpty(); })) << "the Edit menu never opened";
    EXPECT_EQ(enabled, QStringList({"Copy", "Delete", "Select All"}));
    EXPECT_TRUE(waitUntil([this, &first] { return isTrashed(first.id); }));
    EXPECT_FALSE(isTrashed(second.id));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EditMenuOpening,
    testing::Values(MenuOpening{"alt_e", [](WindowCommandsTest &test) { test.press(QKeySequence(Qt::ALT | Qt::Key_E)); }},
                    MenuOpening{"click_on_the_menu_bar",
                                [](WindowCommandsTest &test) {
                                    QMenuBar &bar = *test.window->menuBar();
                                    for (QAction *title : bar.actions())
                                        if (title->text() == QStringLiteral("&Edit"))
                                            test.click(bar, bar.actionGeometry(title).center());
                                }}),
    [](const testing::TestParamInfo<MenuOpening> &info) { return std::string(info.param.name); });

TEST_F(WindowCommandsTest, in_a_text_field_the_edit_commands_act_on_its_text) {
    const Asset asset = addAsset(QStringLiteral("Shot"), QSize(240, 160));
    ASSERT_NO_FATAL_FAILURE(showWindow());
    QLineEdit &search = searchField();
    click(search);
    QTest::keyClicks(&search, QStringLiteral("shot"));
    EXPECT_EQ(enabledEditCommands(), QStringList({"Cut", "Copy", "Paste", "Select All"}));
    search.selectAll();
    menu->cut->trigger();
    EXPECT_EQ(search.text(), QString());
    menu->paste->trigger();
    EXPECT_EQ(search.text(), QStringLiteral("shot"));
    EXPECT_FALSE(isTrashed(asset.id)) << "the grid's Delete is off while the field has the keyboard";
}

// ---- File ▸ Import ----

TEST_F(WindowCommandsTest, import_takes_a_chosen_folder_with_its_hidden_files) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const QString folder = root.filePath(QStringLiteral("Moodboard"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder + QStringLiteral("/shot.png")));
    ASSERT_TRUE(image.save(folder + QStringLiteral("/.hidden.png")));
    filesToImport = {QUrl::fromLocalFile(folder)};

    press(QKeySequence(Qt::CTRL | Qt::Key_I));

    EXPECT_EQ(importChooserOpened, 1);
    EXPECT_TRUE(waitUntil([this] { return manager->assets.get().size() == 2; }))
        << manager->assets.get().size() << " assets";
}

// A drawing as drawing tools write them, long enough that its first 200 bytes end inside an element.
const QByteArray wholeDrawing =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\" viewBox=\"0 0 120 80\">\n"
    "  <rect x=\"4\" y=\"4\" width=\"112\" height=\"72\" rx=\"8\" fill=\"#2d6cdf\" stroke=\"#10306a\"/>\n"
    "  <circle cx=\"60\" cy=\"40\" r=\"22\" fill=\"#ffd166\"/>\n"
    "</svg>\n";

ConfirmationModal *importFailureCard(MainWindow &window) {
    ModalCard *card = window.modalStack().card(QStringLiteral("TarvelImportError"));
    return card ? qobject_cast<ConfirmationModal *>(card->content()) : nullptr;
}

// The card's list of the files left out, one "name: reason" a line.
QTextEdit *importFailureList(MainWindow &window) {
    ConfirmationModal *notice = importFailureCard(window);
    return notice ? notice->findChild<QTextEdit *>(QStringLiteral("details")) : nullptr;
}

// A failure told in the window: the import failure card of the window's modal stack, as "title | lines",
// the lines as its list shows them.
QString shownImportFailures(MainWindow &window) {
    ConfirmationModal *notice = importFailureCard(window);
    QTextEdit *list = importFailureList(window);
    return notice && list ? notice->options().title + QStringLiteral(" | ") + list->toPlainText() : QString();
}

// Every file the user chose is added or named in the window with its reason: a drawing cut off, one without
// its end, beside a picture that is imported.
TEST_F(WindowCommandsTest, import_names_in_the_window_each_file_it_did_not_add_with_its_reason) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const QString folder = root.filePath(QStringLiteral("Day"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder + QStringLiteral("/good.png")));
    for (const auto &[name, bytes] : {std::pair{"cut.svg", wholeDrawing.first(200)},
                                      std::pair{"unended.svg", wholeDrawing.first(wholeDrawing.indexOf("</svg>"))}}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    filesToImport = {QUrl::fromLocalFile(folder)};

    press(QKeySequence(Qt::CTRL | Qt::Key_I));

    ASSERT_TRUE(waitUntil([this] { return !shownImportFailures(*window).isEmpty(); }));
    EXPECT_EQ(manager->assets.get().size(), 1);
    const QStringList told = shownImportFailures(*window).split(QStringLiteral(" | "));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], QStringLiteral("2 files could not be imported"));
    QStringList lines = told[1].split(QLatin1Char('\n'));
    lines.sort();
    ASSERT_EQ(lines.size(), 2) << told[1].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("cut.svg: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("unended.svg: "))) << lines[1].toStdString();
    // The user's own file, never its copy inside the library.
    const QString library = folderPath(*manager->assetsDirectory());
    for (const QString &line : std::as_const(lines)) {
        EXPECT_GT(line.size(), line.indexOf(QStringLiteral(": ")) + 2) << "a reason: " << line.toStdString();
        EXPECT_FALSE(line.contains(library)) << line.toStdString();
    }
}

// However many files are left out, the card names every one with its reason in a list that scrolls, and
// stays inside the smallest window; Tab reaches the list, the keys scroll it, and Return still closes.
TEST_F(WindowCommandsTest, import_names_every_file_left_out_in_a_list_that_fits_the_smallest_window) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    window->resize(window->minimumSize());
    const QString folder = root.filePath(QStringLiteral("Drawings"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList names;
    for (int index = 1; index <= 12; ++index) {
        names << QStringLiteral("drawing-%1.svg").arg(index, 2, 10, QLatin1Char('0'));
        QFile file(folder + QLatin1Char('/') + names.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(wholeDrawing.first(200)), 200);
    }
    filesToImport = {QUrl::fromLocalFile(folder)};

    press(QKeySequence(Qt::CTRL | Qt::Key_I));

    ASSERT_TRUE(waitUntil([this] { return !shownImportFailures(*window).isEmpty(); }));
    const QStringList told = shownImportFailures(*window).split(QStringLiteral(" | "));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], QStringLiteral("12 files could not be imported"));
    QStringList lines = told[1].split(QLatin1Char('\n'));
    lines.sort();
    ASSERT_EQ(lines.size(), names.size()) << told[1].toStdString();
    for (qsizetype index = 0; index < names.size(); ++index) {
        EXPECT_TRUE(lines[index].startsWith(names[index] + QStringLiteral(": "))) << lines[index].toStdString();
        EXPECT_GT(lines[index].size(), names[index].size() + 2) << "a reason: " << lines[index].toStdString();
    }

    ModalCard *card = window->modalStack().card(QStringLiteral("TarvelImportError"));
    QTextEdit *list = importFailureList(*window);
    ASSERT_TRUE(waitUntil([&] { return card->isVisible() && list->isVisible(); }));
    EXPECT_TRUE(window->rect().contains(QRect(card->mapTo(window.get(), QPoint(0, 0)), card->size())))
        << card->height() << " px high in a window " << window->height() << " px high";
    QScrollBar *scroller = list->verticalScrollBar();
    ASSERT_GT(scroller->maximum(), 0) << "the list scrolls rather than the card growing";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_GT(scroller->value(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return !window->modalStack().contains(QStringLiteral("TarvelImportError")); }));
}

// A full disk is told with the system's own reason, not "Unknown error".
TEST_F(WindowCommandsTest, import_onto_a_full_disk_tells_the_window_that_no_space_is_left) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString picture = root.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(image.save(picture));
    filesToImport = {QUrl::fromLocalFile(picture)};
    const NewFileTestSeam fullDisk;

    press(QKeySequence(Qt::CTRL | Qt::Key_I));

    ASSERT_TRUE(waitUntil([this] { return !shownImportFailures(*window).isEmpty(); }));
    EXPECT_EQ(shownImportFailures(*window),
              QStringLiteral("A file could not be imported | shot.png: Could not copy the file: No space left on device"));
    EXPECT_TRUE(manager->assets.get().isEmpty());
}

// A disk full for its thumbnails alone: every file chosen is imported without them, and the window says so
// in one card that counts the files and names each with the system's reason, one OK for the whole import.
TEST_F(WindowCommandsTest, import_onto_a_disk_full_for_thumbnails_names_the_files_in_one_card) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const QStringList names{QStringLiteral("first.png"), QStringLiteral("second.png"),
                            QStringLiteral("third.png")};
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (const QString &name : names) {
        ASSERT_TRUE(image.save(root.filePath(name)));
        filesToImport.append(QUrl::fromLocalFile(root.filePath(name)));
    }
    const NewFileTestSeam fullDisk(NewFileTestSeam::Files::thumbnails);

    press(QKeySequence(Qt::CTRL | Qt::Key_I));

    ASSERT_TRUE(
        waitUntil([this] { return manager->assets.get().size() == 3 && !manager->isImporting.get(); }));
    ASSERT_TRUE(waitUntil([this] { return !window->modalStack().identifiers().isEmpty(); }));
    const QStringList cards = window->modalStack().identifiers();
    ASSERT_EQ(cards.size(), 1) << cards.join(u' ').toStdString();
    ModalCard *card = window->modalStack().card(cards.first());
    auto *notice = card ? qobject_cast<ConfirmationModal *>(card->content()) : nullptr;
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->options().message, QStringLiteral("The thumbnails of 3 files could not be written."));
    auto *list = notice->findChild<QTextEdit *>(QStringLiteral("details"));
    ASSERT_NE(list, nullptr);
    QStringList lines = list->toPlainText().split(QLatin1Char('\n'));
    lines.sort();
    QStringList expected;
    for (const QString &name : names)
        expected << name + QStringLiteral(": No space left on device");
    EXPECT_EQ(lines, expected);

    press(QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(waitUntil([this] { return window->modalStack().identifiers().isEmpty(); }))
        << window->modalStack().identifiers().join(u' ').toStdString();
}

// A video of sound alone has no picture to show: the window names it with the reason, and nothing of it stays
// in the library's folders.
TEST_F(WindowCommandsTest, import_tells_the_window_that_a_video_of_sound_alone_has_no_picture) {
    if (ffmpegProgram().isEmpty())
        SKIP_WITHOUT_TOOL("the ffmpeg tool, to make the video of sound alone");
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const QString sound = root.filePath(QStringLiteral("voice-memo.mp4"));
    ASSERT_TRUE(writeTestVideo(sound, QStringLiteral("sine=frequency=440:duration=0.5"), {"-c:a", "aac"}));
    filesToImport = {QUrl::fromLocalFile(sound)};

    press(QKeySequence(Qt::CTRL | Qt::Key_I));

    ASSERT_TRUE(waitUntil([this] { return !shownImportFailures(*window).isEmpty(); }));
    EXPECT_EQ(shownImportFailures(*window),
              QStringLiteral("A file could not be imported | voice-memo.mp4: The file has no picture stream"));
    EXPECT_TRUE(manager->assets.get().isEmpty());
    for (const std::optional<QUrl> &folder : {manager->assetsDirectory(), manager->thumbnailsDirectory()}) {
        ASSERT_TRUE(folder);
        QDirIterator files(folderPath(*folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
    }
}

// Pictures and videos whose files are damaged or cut short: their headers read, their pictures do not. Each
// is named on the card in a sentence that gives its reader's reason and names the user's own file; nothing of
// it stays in the library, while the good picture of the same import is imported.
TEST_F(WindowCommandsTest, import_names_pictures_and_videos_that_cannot_be_read_and_keeps_nothing_of_them) {
    if (ffmpegProgram().isEmpty())
        SKIP_WITHOUT_TOOL("the ffmpeg tool, to make the video cut off");
    ASSERT_NO_FATAL_FAILURE(showWindow());
    const QDir folder(root.filePath(QStringLiteral("Downloads")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("good.png"))));
    const QByteArray png = encoded(busyImage({200, 150}), "png");
    // The header and the image data's chunk announced, and no pixel data.
    ASSERT_TRUE(writeBytes(folder.filePath(QStringLiteral("trunc_hdr.png")), png.left(png.indexOf("IDAT") + 4)));
    ASSERT_TRUE(writeBytes(folder.filePath(QStringLiteral("half.png")), png.left(png.size() / 2)));
    ASSERT_TRUE(writeBytes(folder.filePath(QStringLiteral("notes.mov")), "a text, not a film\n"));
    // A recording stopped before its index was written (FFmpeg writes it at the end).
    const QString recording = root.filePath(QStringLiteral("recording.mp4"));
    ASSERT_TRUE(writeTestVideo(recording, QStringLiteral("testsrc=size=160x90:rate=25:duration=1")));
    const QByteArray video = readBytes(recording);
    ASSERT_TRUE(writeBytes(folder.filePath(QStringLiteral("cut.mp4")), video.left(video.size() / 2)));
    filesToImport = {QUrl::fromLocalFile(folder.path())};

    press(QKeySequence(Qt::CTRL | Qt::Key_I));

    ASSERT_TRUE(waitUntil([this] { return !shownImportFailures(*window).isEmpty(); }));
    const QStringList told = shownImportFailures(*window).split(QStringLiteral(" | "));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], QStringLiteral("4 files could not be imported"));
    QStringList lines = told[1].split(QLatin1Char('\n'));
    lines.sort();
    ASSERT_EQ(lines.size(), 4) << told[1].toStdString();
    const QString cutShort = QStringLiteral("The picture cannot be read: the file ends before its picture does");
    EXPECT_EQ(lines[1].toStdString(), (QStringLiteral("half.png: ") + cutShort).toStdString());
    EXPECT_EQ(lines[3].toStdString(), (QStringLiteral("trunc_hdr.png: ") + cutShort).toStdString());
    for (const auto &[line, name] : {std::pair{lines[0], "cut.mp4"}, std::pair{lines[2], "notes.mov"}}) {
        const QString opening = QLatin1String(name) + QStringLiteral(": The video cannot be opened: ");
        EXPECT_TRUE(line.startsWith(opening)) << line.toStdString();
        EXPECT_GT(line.size(), opening.size()) << "FFmpeg's reason: " << line.toStdString();
    }
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains(QLatin1Char('/'))) << "a path: " << line.toStdString();

    ASSERT_TRUE(waitUntil([this] { return manager->assets.get().size() == 1; }));
    const Asset good = manager->assets.get().first();
    EXPECT_EQ(good.name, QStringLiteral("good"));
    QStringList kept;
    for (const std::optional<QUrl> &library : {manager->assetsDirectory(), manager->thumbnailsDirectory()}) {
        ASSERT_TRUE(library);
        QDirIterator files(folderPath(*library), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            kept << QFileInfo(files.next()).fileName();
    }
    kept.sort();
    EXPECT_EQ(kept, QStringList({good.id.toString() + QStringLiteral(".jpg"), QStringLiteral("good.png")}));
}

} // namespace
} // namespace tarvel::test
