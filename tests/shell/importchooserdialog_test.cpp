// The chooser of File ▸ Import as the user answers it: typing or picking names and pressing Return.
#include "shell/importchooserdialog.h"

#include "design/appearance.h"
#include "support/pictureprobe.h"
#include "support/waituntil.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvel::test {
namespace {

// One choice in two forms: the text a user would type for it and the items it must yield. The
// second form also tells the button test which rows to click.
struct ChoiceCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ from case to case.
    const char *what;
    QString typed;         // what the user types in the name field
    // The order counts: the answer is compared as a list, and the first name is the one clicked
    // without Ctrl.
    QStringList answer;    // the chosen items, relative to the folder shown
};

class ImportChooserDialogTest : public ::testing::TestWithParam<ChoiceCase> {
protected:
    // Leaves exactly one folder and one picture in the root; the button test waits for these 2
    // rows.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Moodboard")));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(root.filePath(QStringLiteral("shot.png"))));
    }

    // Made anew for each test and deleted with the fixture, contents included.
    QTemporaryDir root;
};

// Inherits the folder but runs under TEST_F, so its tests have no parameter and must not call
// GetParam().
class ImportChooserLookTest : public ImportChooserDialogTest {
protected:
    void SetUp() override {
        ImportChooserDialogTest::SetUp();
        Appearance::shared().setStylesApplication(true);
    }
    // The appearance is shared by the whole process, so it is put back to light and unstyled for
    // the tests that follow.
    void TearDown() override {
        Appearance::shared().setMode(AppearanceMode::light);
        Appearance::shared().setStylesApplication(false);
    }
};

TEST(ImportChooserDialog, takes_files_and_folders_and_confirms_with_import) {
    ImportChooserDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select files or folders to import"));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Import"));
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog)) << "the desktop's chooser takes one kind only";
    EXPECT_TRUE(dialog.nameFilters().first().contains(QStringLiteral("*.png")));
}

// The chooser is a window of the application: in the dark look its page and its lists are dark too,
// not the light of Qt's defaults.
TEST_F(ImportChooserLookTest, draws_in_the_application_look) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // Read after the mode is set, so the expected colours are those of the look under test.
        const QPalette palette = Appearance::palette(Appearance::shared().look());
        // A new dialog for each look, made once the mode is in place; a change of look while it is
        // open is not covered.
        ImportChooserDialog dialog;
        dialog.setDirectory(root.path());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Qt's own object name for the list, found only because the dialog is drawn by Qt and is
        // not the desktop's.
        auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *places = dialog.findChild<QListView *>(QStringLiteral("sidebar"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(places, nullptr);
        const QImage picture = dialog.grab().toImage();
        test::saveScreenshot(picture, dark ? QStringLiteral("import-chooser-dark") : QStringLiteral("import-chooser-light"));
        // Eight pixels in from the lower right corner, well below the two rows, so the background
        // is sampled and not an item.
        const QPoint listEmpty = test::pointIn(dialog, *list->viewport(), QPoint(list->viewport()->width() - 8,
                                                                                list->viewport()->height() - 8));
        const QPoint placesEmpty = test::pointIn(dialog, *places->viewport(), QPoint(places->viewport()->width() - 8,
                                                                                    places->viewport()->height() - 8));
        EXPECT_TRUE(test::showsColors(picture, {{QStringLiteral("page"), QPoint(3, 3), palette.color(QPalette::Window)},
                                                {QStringLiteral("file list"), listEmpty, palette.color(QPalette::Base)},
                                                {QStringLiteral("places"), placesEmpty, palette.color(QPalette::Base)}},
                                      12));
    }
}

TEST_P(ImportChooserDialogTest, return_answers_with_the_chosen_items_folders_included) {
    ImportChooserDialog dialog;
    dialog.setDirectory(root.path());
    // open() returns at once, where exec() would block and leave no chance to type.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, GetParam().typed);
    QTest::keyClick(field, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); })) << "the chooser entered the folder instead";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QList<QUrl> expected;
    for (const QString &name : GetParam().answer)
        expected << QUrl::fromLocalFile(root.filePath(name));
    // Typed as "shot.png" "Moodboard", the answer must list both, the file first and the folder as
    // an item of its own.
    EXPECT_EQ(dialog.selectedUrls(), expected);
}

// Whatever is chosen, a folder too, the button says what it does: "Import", never Qt's "Open".
TEST_P(ImportChooserDialogTest, the_button_reads_import_whatever_is_chosen) {
    ImportChooserDialog dialog;
    dialog.setDirectory(root.path());
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    // The button keeps its standard role Open in a dialog that opens files; only its text is
    // changed, so it is looked up by role.
    QPushButton *accept = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    // The file system model reads folders in the background, so the rows come some time after the
    // window; a click before that would have no row to hit.
    ASSERT_TRUE(waitUntil([list] { return list->model()->rowCount(list->rootIndex()) == 2; }));
    // Picked in the list with the mouse (Ctrl adds to the pick), then typed.
    list->clearSelection();
    const QStringList names = GetParam().answer;
    for (const QString &name : names) {
        // The index is made by the list's own model, as visualRect() below takes only indexes of
        // that model.
        const auto *files = qobject_cast<const QFileSystemModel *>(list->model());
        ASSERT_NE(files, nullptr);
        const QModelIndex index = files->index(root.filePath(name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, name == names.first() ? Qt::NoModifier : Qt::ControlModifier,
                          list->visualRect(index).center());
    }
    // Qt may put an & in the text to mark the shortcut key. text() returns a copy, so taking the &
    // out leaves the button as it is.
    EXPECT_EQ(accept->text().remove(QLatin1Char('&')), QStringLiteral("Import")) << "picked";
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    // Picking rows fills the name field, so it is emptied for the typed text to stand alone.
    field->clear();
    QTest::keyClicks(field, GetParam().typed);
    EXPECT_EQ(accept->text().remove(QLatin1Char('&')), QStringLiteral("Import")) << "typed";
    dialog.reject();
}

// Several names are typed each in its own quotes, which is how Qt's file dialog tells them apart;
// a single name needs none.
INSTANTIATE_TEST_SUITE_P(
    Choices, ImportChooserDialogTest,
    ::testing::Values(ChoiceCase{"a_file", QStringLiteral("shot.png"), {QStringLiteral("shot.png")}},
                      ChoiceCase{"a_folder", QStringLiteral("Moodboard"), {QStringLiteral("Moodboard")}},
                      ChoiceCase{"files_and_a_folder", QStringLiteral("\"shot.png\" \"Moodboard\""),
                                 {QStringLiteral("shot.png"), QStringLiteral("Moodboard")}}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.what); });

} // namespace
} // namespace tarvel::test
