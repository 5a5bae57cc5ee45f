// The create and edit library screens as the user meets them: "New Library..." in the menu and the
// edit request of the settings window, over a real registry and library manager in temporary folders.

#include "modalscreensfixture.h"
#include "screens/modals/librarycolorswatch.h"
#include "screens/modals/librarynamecolorsection.h"
#include "screens/modals/sheeterrorline.h"
#include "design/appearance.h"
#include "design/elidedlabel.h"
#include "design/tarvelbutton.h"
#include "design/tarveltextfield.h"
#include "shell/modaloverlay.h"
#include "support/keyboardwalk.h"
#include "support/manualanimationclock.h"
#include "support/pictureprobe.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvel;

namespace {

// The tests find, count and await the cards by these identifiers, so they must be the ones the
// screens are presented under.
const QString createModal = QStringLiteral("TarvelCreateLibraryModal");
const QString editModal = QStringLiteral("TarvelEditLibraryModal");

// Every item under `folder`, files with a digest of their content, so a comparison shows anything made,
// removed or overwritten.
QStringList snapshot(const QString &folder) {
    QStringList items;
    // Hidden brings in dot files and System such entries as broken links, so leftovers of those
    // kinds show up too; without NoDotAndDotDot each folder would also list itself and its parent.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString item = QDir(folder).relativeFilePath(path);
        // A folder is listed by its path alone, and so is a file that cannot be opened. A readable
        // file becomes, for example, "libs/Old/tarvel.sqlite", a space and 32 hex digits.
        if (it.fileInfo().isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                item += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(file.readAll(),
                                                                                       QCryptographicHash::Md5)
                                                                  .toHex());
        }
        items << item;
    }
    // QDirIterator promises no order, and comparing two lists depends on it; unsorted, two equal
    // folders could differ.
    items.sort();
    return items;
}

// Makes the parent folders first and replaces a file already there. The content is on disk once
// the function returns, as QFile closes itself at the end of its scope. A failed ASSERT leaves
// only this helper: the test is marked as failed, but its body goes on.
void writeFile(const QString &path, const QByteArray &content) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A location whose path is `length` characters long, under `base`: components of at most 200 characters.
QString locationOfLength(const QString &base, int length) {
    // The caller's 4076 is chosen against Linux's limit of 4096 bytes for a path, closing null
    // included, so 4095 characters. With a library named "N" the folder has 4078, its "Library"
    // 4086 and "Library/Assets" 4093, which all fit; "Library/Thumbnails" would have 4097. A base
    // that is already long enough comes back unchanged.
    QString path = base;
    while (path.size() < length) {
        // One character is set aside for the slash. From a base of 50 to a length of 300: room is
        // 249, so a slash and 200 letters give 251; then room is 48, and a slash and 48 letters
        // give 300. The cap of 200 keeps each name under the usual limit of 255 for one component,
        // so only the whole path can be too long.
        const int room = length - int(path.size()) - 1;
        path += QLatin1Char('/') + QString(std::min(room, 200), QLatin1Char('d'));
    }
    return path;
}

// Opens the create sheet as a user would and reads the registry back, for the create tests here
// and, through a derived class, for the edit tests.
class LibrarySheetsTest : public test::ModalScreensTest {
protected:
    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value; callers check
    // the pointer themselves before they use it.
    CreateLibrarySheetWrapper *openCreateSheetFromMenu() {
        EXPECT_TRUE(menu->newLibrary->isEnabled());
        menu->newLibrary->trigger();
        return shown<CreateLibrarySheetWrapper>(createModal);
    }

    // Keeps the registry's order, so comparing two results shows an entry that moved as well as
    // one added, removed or renamed.
    QStringList recentNames() const {
        QStringList names;
        for (const Library &library : store->recentLibraries())
            names << library.name;
        return names;
    }
};

TEST_F(LibrarySheetsTest, new_library_opens_with_the_name_field_focused_red_chosen_and_yellow_not_offered) {
    CreateLibrarySheetWrapper *sheet = openCreateSheetFromMenu();
    ASSERT_NE(sheet, nullptr);
    // Later tests rely on this: they type straight after opening, and the text goes wherever the
    // focus is.
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameSection()->field()->lineEdit());
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    const QList<LibraryColorSwatch *> &swatches = sheet->nameSection()->swatches();
    ASSERT_EQ(swatches.size(), 15);
    for (LibraryColorSwatch *swatch : swatches) {
        EXPECT_NE(swatch->color(), LibraryColor::yellow);
        // Checks both directions: red is chosen, and none of the other fourteen is.
        EXPECT_EQ(swatch->isChosen(), swatch->color() == LibraryColor::red);
    }
    EXPECT_EQ(sheet->selectedLocation(), folderURL(documentsLibraries()));
    // The temporary root plays the home folder here, which the label shortens to "~"; so
    // root/Elsewhere reads "~/Elsewhere" further down.
    EXPECT_EQ(sheet->locationLabel()->text(), QStringLiteral("~/Documents/Tarvel Libraries"));

    QTest::mouseClick(swatches[9], Qt::LeftButton, {}, QPoint(12, 12)); // blue
    EXPECT_EQ(sheet->nameSection()->selectedColor(), LibraryColor::blue);
    EXPECT_TRUE(swatches[9]->isChosen());
    // Choosing one colour has to release the one before: red was chosen at opening.
    EXPECT_FALSE(swatches[0]->isChosen());

    // The answer the Change button gets in place of a user's pick, so it has to be set before the
    // click.
    chosenLocation = folderURL(root.filePath(QStringLiteral("Elsewhere")));
    QTest::mouseClick(sheet->changeButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->selectedLocation(), *chosenLocation);
    EXPECT_EQ(sheet->locationLabel()->text(), QStringLiteral("~/Elsewhere"));
}

// From the keyboard alone the colour swatches are one Tab stop, as a group of radio buttons are: Tab from
// the name field enters the row at the chosen colour, ringed, and the next Tab leaves it; the arrows move
// along the row, Space or Return picks the colour without creating anything, and Shift+Tab leaves the row
// backwards from any swatch and comes back in at the chosen one.
TEST_F(LibrarySheetsTest, the_colour_swatches_are_one_tab_stop_where_the_arrows_move_and_space_or_return_picks) {
    CreateLibrarySheetWrapper *sheet = openCreateSheetFromMenu();
    ASSERT_NE(sheet, nullptr);
    // Faded in, so that what each stop shows can be seen.
    ASSERT_TRUE(test::waitUntil([this] { return !modals().card(createModal)->graphicsEffect(); }));
    const QList<LibraryColorSwatch *> &swatches = sheet->nameSection()->swatches();
    QWidget *field = sheet->nameSection()->field()->lineEdit();
    const QList<QWidget *> cycle = test::tabCycleFrom(field);
    QList<QWidget *> swatchStops;
    // The cast gives null for a stop that is not a swatch, and the list holds no null, so only
    // swatches are kept.
    for (QWidget *stop : cycle)
        if (swatches.contains(qobject_cast<LibraryColorSwatch *>(stop)))
            swatchStops.append(stop);
    EXPECT_EQ(swatchStops, QList<QWidget *>{swatches[0]}) << "one stop, at the chosen red";
    // The cycle starts with the field itself, so index 1 is the next stop; value() gives null
    // instead of failing when the cycle is shorter.
    EXPECT_EQ(cycle.value(1), swatches[0]) << "right after the name field";

    // Asks anew at each call, as every key press below may move the focus.
    const auto focused = [] { return QApplication::focusWidget(); };
    ASSERT_TRUE(test::tabTo(swatches[0]));
    EXPECT_TRUE(test::showsFocusRing(swatches[0]));
    // The arrow moves the focus only; the colour changes with the Space that follows.
    test::pressOnFocus(Qt::Key_Right);
    ASSERT_EQ(focused(), swatches[1]);
    EXPECT_EQ(test::ringedControls(window.get()), QList<QWidget *>{swatches[1]});
    test::saveScreenshot(window->grab().toImage(), QStringLiteral("create-library-swatch-ring"));
    test::pressOnFocus(Qt::Key_Space);
    EXPECT_EQ(sheet->nameSection()->selectedColor(), swatches[1]->color());
    // Swatch 1 is focused with thirteen more after it, so a row with a stop for each swatch would
    // land on swatch 2 and fail here.
    test::pressOnFocus(Qt::Key_Tab);
    EXPECT_FALSE(swatches.contains(qobject_cast<LibraryColorSwatch *>(focused()))) << "Tab leaves the row at once";
    test::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), swatches[1]) << "Shift+Tab comes back in at the chosen colour";

    // Starts at swatch 1, so the eight presses, 1 to 8, end on swatch 9, the blue one.
    for (int press = 1; press < 9; ++press)
        test::pressOnFocus(Qt::Key_Right);
    ASSERT_EQ(focused(), swatches[9]);
    test::pressOnFocus(Qt::Key_Return);
    EXPECT_EQ(sheet->nameSection()->selectedColor(), LibraryColor::blue);
    // Return in the name field submits the sheet, so the swatch has to keep the key to itself.
    EXPECT_TRUE(modals().contains(createModal)) << "Return on a swatch creates nothing";
    // Parts the focus from the choice: the focus goes to swatch 8 while blue, swatch 9, stays
    // chosen. Only then does coming back at swatch 9 show that the row is entered at the chosen
    // colour and not at the last one focused.
    test::pressOnFocus(Qt::Key_Left);
    test::pressOnFocus(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), field) << "Shift+Tab leaves the row backwards at once, from any swatch";
    test::pressOnFocus(Qt::Key_Tab);
    EXPECT_EQ(focused(), swatches[9]) << "and Tab comes back in at the chosen blue";
    const QList<QWidget *> unseen = test::stopsWithoutAVisibleRing();
    EXPECT_TRUE(unseen.isEmpty()) << "stops that show no ring: " << test::describe(unseen);
}

// A disabled primary button reads as disabled in both looks: its fill keeps close to the card's instead of
// standing out as the brightest thing there; enabled, it stands out.
TEST_F(LibrarySheetsTest, a_disabled_create_button_reads_as_disabled_in_light_and_dark) {
    Appearance::shared().setStylesApplication(true);
    // Made before a sheet opens, so the fades of both passes run on it and end exactly when it is
    // advanced.
    test::ManualAnimationClock animations;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        CreateLibrarySheetWrapper *sheet = openCreateSheetFromMenu();
        ASSERT_NE(sheet, nullptr);
        // The contrast is read from pixels, so the card has to be fully opaque first.
        animations.advance(ModalOverlay::fadeInDuration);
        TarvelButton *create = sheet->createButton();
        // Beside the title, in the button's fill, and in the gap before it, on the card.
        const auto contrastWithTheCard = [this, create] {
            // Grabs at each call, because the same lambda measures the button before and after it
            // is enabled.
            const QImage picture = window->grab().toImage();
            const auto at = [&](QPoint point) {
                // The point goes from the button's coordinates to the window's and then to the
                // picture's pixels: at a device pixel ratio of 2, the window's point (10, 20) is
                // pixel (20, 40).
                return picture.pixelColor(test::pointIn(*window, *create, point) * picture.devicePixelRatio());
            };
            // Both points lie at half the button's height, one 4 to the right of its left edge and
            // one 4 to the left of it. Equal colours give a ratio of 1, so the limits 1.5 and 3.0
            // below leave a clear gap between the two states.
            return test::contrastRatio(at(QPoint(4, create->height() / 2)), at(QPoint(-4, create->height() / 2)));
        };
        ASSERT_FALSE(create->isEnabled());
        EXPECT_LT(contrastWithTheCard(), 1.5);
        test::saveScreenshot(window->grab().toImage(),
                             QStringLiteral("create-library-disabled-") + (dark ? "dark" : "light"));
        // Any name that is not blank enables the button; the text reaches the name field because
        // the sheet opens with the focus there.
        typeIntoFocus(QStringLiteral("Moodboard"));
        ASSERT_TRUE(create->isEnabled());
        EXPECT_GT(contrastWithTheCard(), 3.0);
        test::saveScreenshot(window->grab().toImage(),
                             QStringLiteral("create-library-enabled-") + (dark ? "dark" : "light"));
        pressInFocus(Qt::Key_Escape);
        // The card stays on the stack until its fade-out has run, and this clock moves only by
        // hand.
        animations.advance(ModalOverlay::fadeOutDuration);
        // The next pass needs a new sheet with an empty name, so this one has to be off the stack
        // before the menu is used again.
        ASSERT_TRUE(test::waitUntil([this] { return !modals().contains(createModal); }));
    }
    Appearance::shared().setMode(AppearanceMode::light);
    Appearance::shared().setStylesApplication(false);
}

TEST_F(LibrarySheetsTest, the_default_location_is_tarvel_libraries_in_the_documents_folder) {
    // Asked from Qt at run time, so the expected path follows the environment the test runs in.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(folderPath(CreateLibrarySheetWrapper::defaultLibraryLocation()),
              QDir(documents).filePath(QStringLiteral("Tarvel Libraries")));
    // The home folder is passed in, so this result does not depend on the account running the
    // test.
    EXPECT_EQ(CreateLibrarySheetWrapper::displayedLocation(folderURL(QStringLiteral("/home/ada/Documents/Refs")),
                                                           QStringLiteral("/home/ada")),
              QStringLiteral("~/Documents/Refs"));
}

TEST_F(LibrarySheetsTest, a_name_of_white_space_creates_nothing) {
    CreateLibrarySheetWrapper *sheet = openCreateSheetFromMenu();
    ASSERT_NE(sheet, nullptr);
    // Taken with the sheet already open, so whatever opening it may write does not count as a
    // change.
    const QStringList before = snapshot(root.path());
    typeIntoFocus(QStringLiteral("   "));
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    // Return is tried as well because it is a second way to submit, apart from the disabled
    // button.
    pressInFocus(Qt::Key_Return);
    EXPECT_TRUE(modals().contains(createModal));
    // A blank name is ignored quietly, unlike the refused names in the cases below, which do show
    // a message.
    EXPECT_TRUE(sheet->errorMessage().isEmpty());
    EXPECT_EQ(snapshot(root.path()), before);
}

// One row of the create table: what the user types, where, and what must come of it. The two
// expected values are both empty for a refusal.
struct CreateCase {
    const char *label;
    QString typed;
    // Prepares the temporary folder and returns the location to create in.
    std::function<QString(const QString &root)> location;
    QString createdFolder; // the library folder made; empty: refused
    // The name in the registry is trimmed but otherwise as typed, so it can differ from the
    // folder's: "Brand/../2025" is kept in folder "Brand-..-2025".
    QString createdName;
};

// GoogleTest finds this by the argument's type when it prints a case; without it a failing case
// would be shown as raw bytes.
void PrintTo(const CreateCase &entry, std::ostream *out) { *out << entry.label; }

// TEST_P needs a fixture that also carries the parameter; this joins the two and adds nothing
// else.
class CreateCases : public LibrarySheetsTest, public ::testing::WithParamInterface<CreateCase> {};

// A create either makes the library folder, lists the library first and closes with the completion sound,
// or shows why not and leaves every file and folder as it was: nothing overwritten, nothing left behind.
TEST_P(CreateCases, create_makes_the_library_or_shows_why_not_and_changes_nothing) {
    const CreateCase &entry = GetParam();
    // Runs first, since it also writes the files the case starts from, and those must be in the
    // snapshot taken below.
    const QString location = entry.location(root.path());
    const std::optional<Uuid> openBefore = manager->currentLibrary.get()->id;
    const QStringList recentBefore = recentNames();
    CreateLibrarySheetWrapper *sheet = openCreateSheetFromMenu();
    ASSERT_NE(sheet, nullptr);
    // Sets the location directly; the way through the Change button has its own check in the first
    // test.
    sheet->setSelectedLocation(folderURL(location));
    // Lime is not the default, so finding it in the registry later shows that the choice was
    // carried over. The click must also leave the focus in the name field, or the typing below
    // would go elsewhere.
    QTest::mouseClick(sheet->nameSection()->swatches()[3], Qt::LeftButton, {}, QPoint(12, 12)); // lime
    // The last step before the create, so any difference afterwards comes from the create itself.
    const QStringList before = snapshot(root.path());

    typeIntoFocus(entry.typed);
    pressInFocus(Qt::Key_Return);

    // Checked before the two outcomes part, as it holds for both.
    EXPECT_EQ(manager->currentLibrary.get()->id, openBefore) << "the open library stays open";
    // A refusal is complete when all traces are ruled out: the sheet stays with a message, and the
    // disk, the registry and the sounds are as before.
    if (entry.createdFolder.isEmpty()) {
        EXPECT_TRUE(modals().contains(createModal));
        EXPECT_FALSE(sheet->errorMessage().isEmpty());
        EXPECT_EQ(snapshot(root.path()), before);
        EXPECT_EQ(recentNames(), recentBefore);
        EXPECT_TRUE(sounds.played.isEmpty());
        return;
    }
    EXPECT_TRUE(cardGone(createModal));
    const QString folder = QDir(location).filePath(entry.createdFolder);
    for (const char *item : {"Library/Assets", "Library/Thumbnails", "settings.json"})
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(item)))) << item;
    // Stops here when the list is empty, as first() below needs an entry.
    ASSERT_FALSE(store->recentLibraries().isEmpty());
    const Library created = store->recentLibraries().first();
    EXPECT_EQ(created.name, entry.createdName);
    EXPECT_EQ(created.color, LibraryColor::lime);
    // Both sides are plain paths by now; cleanPath takes out doubled slashes and dots, which would
    // make equal folders compare as different.
    EXPECT_EQ(folderPath(created.path), QDir::cleanPath(folder));
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::processComplete});
}

// Each row runs as a test of its own with its own fixture, so the folders named "Old" do not meet.
// The first three rows succeed and the other eight are refused. Names are trimmed before they are
// judged: "  Moodboards  " becomes "Moodboards", and " .. " is refused as "..".
INSTANTIATE_TEST_SUITE_P(
    LibrarySheets, CreateCases,
    ::testing::Values(
        CreateCase{"first library in the default location makes its folders",
                   QStringLiteral("  Moodboards  "),
                   [](const QString &root) { return root + QStringLiteral("/Documents/Tarvel Libraries"); },
                   QStringLiteral("Moodboards"), QStringLiteral("Moodboards")},
        CreateCase{"a slash cannot reach another folder", QStringLiteral("Brand/../2025"),
                   [](const QString &root) { return root + QStringLiteral("/libs"); }, QStringLiteral("Brand-..-2025"),
                   QStringLiteral("Brand/../2025")},
        CreateCase{"an empty folder of that name is used", QStringLiteral("Refs"),
                   [](const QString &root) {
                       // The folder exists but is empty: existing alone is no reason to refuse,
                       // only what a folder holds.
                       QDir().mkpath(root + QStringLiteral("/libs/Refs"));
                       return root + QStringLiteral("/libs");
                   },
                   QStringLiteral("Refs"), QStringLiteral("Refs")},
        CreateCase{"a dot is no folder name", QStringLiteral("."),
                   [](const QString &root) { return root + QStringLiteral("/libs"); }, {}, {}},
        CreateCase{"two dots are no folder name", QStringLiteral(" .. "),
                   [](const QString &root) { return root + QStringLiteral("/libs"); }, {}, {}},
        CreateCase{"a folder holding a library is refused", QStringLiteral("Old"),
                   [](const QString &root) {
                       // Only a picture deep in the library's layout, with no database or settings
                       // file, so the layout alone has to be enough for a refusal.
                       writeFile(root + QStringLiteral("/libs/Old/Library/Assets/2025/03/a.png"), "picture");
                       return root + QStringLiteral("/libs");
                   },
                   {}, {}},
        CreateCase{"a folder holding a library database is refused", QStringLiteral("Old"),
                   [](const QString &root) {
                       // Here the database stands alone, without the Library folder.
                       writeFile(root + QStringLiteral("/libs/Old/tarvel.sqlite"), "database");
                       return root + QStringLiteral("/libs");
                   },
                   {}, {}},
        CreateCase{"a folder holding a settings file is refused", QStringLiteral("Old"),
                   [](const QString &root) {
                       // A create writes its own settings.json, so the digest in the snapshot
                       // would show this one being overwritten.
                       writeFile(root + QStringLiteral("/libs/Old/settings.json"), R"({"thumbnailQuality":"ultra"})");
                       return root + QStringLiteral("/libs");
                   },
                   {}, {}},
        CreateCase{"a library's own folder as the location is refused", QStringLiteral("New"),
                   [](const QString &root) {
                       // The new folder Old/New would itself be free; what is refused is placing a
                       // library inside another one.
                       writeFile(root + QStringLiteral("/libs/Old/tarvel.sqlite"), "database");
                       writeFile(root + QStringLiteral("/libs/Old/Library/Assets/2025/03/a.png"), "picture");
                       return root + QStringLiteral("/libs/Old");
                   },
                   {}, {}},
        CreateCase{"a location inside a file cannot be made", QStringLiteral("New"),
                   [](const QString &root) {
                       // No folder can be made beneath a regular file, so the location itself
                       // fails before there is any library folder.
                       writeFile(root + QStringLiteral("/notes.txt"), "text");
                       return root + QStringLiteral("/notes.txt/libs");
                   },
                   {}, {}},
        // The location, the library folder, "Library" and "Library/Assets" can be made; the path of
        // "Library/Thumbnails" is one the system refuses as too long. Everything made before is removed.
        CreateCase{"a create that fails half-way removes what it made", QStringLiteral("N"),
                   [](const QString &root) { return locationOfLength(root + QStringLiteral("/deep"), 4076); }, {},
                   {}}));

// ---- Editing ----

class EditLibraryTest : public LibrarySheetsTest {
protected:
    // Takes the entry by value as the settings window would hand it over; the sheet starts from
    // that name and colour, so a caller who has changed the library must pass a fresh entry.
    EditLibrarySheetWrapper *openEditSheet(const Library &edited) {
        actions->showEditLibraryModal(edited);
        return shown<EditLibrarySheetWrapper>(editModal);
    }

    // Reads the registry at each call, so a result from before a save does not change with it; an
    // id that is not listed gives an empty optional.
    std::optional<Library> recentEntry(const Uuid &id) const {
        for (const Library &entry : store->recentLibraries()) {
            if (entry.id == id)
                return entry;
        }
        return std::nullopt;
    }
};

TEST_F(EditLibraryTest, saving_the_open_library_renames_and_recolours_it_in_the_registry_and_the_manager) {
    // Kept to show that a rename touches the name only: the folder must still have this path
    // afterwards.
    const QString folderBefore = folderPath(library.path);
    EditLibrarySheetWrapper *sheet = openEditSheet(library);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameSection()->field()->lineEdit());
    EXPECT_EQ(sheet->nameSection()->name(), QStringLiteral("Studio"));
    EXPECT_EQ(sheet->nameSection()->selectedColor(), LibraryColor::blue);

    QLineEdit *edit = sheet->nameSection()->field()->lineEdit();
    // With the old name selected, typing replaces it; otherwise the text would be added to
    // "Studio".
    edit->selectAll();
    typeIntoFocus(QStringLiteral("  Campaigns  "));
    QTest::mouseClick(sheet->nameSection()->swatches()[7], Qt::LeftButton, {}, QPoint(12, 12)); // cyan
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);

    EXPECT_TRUE(cardGone(editModal));
    ASSERT_TRUE(recentEntry(library.id));
    EXPECT_EQ(recentEntry(library.id)->name, QStringLiteral("Campaigns"));
    EXPECT_EQ(recentEntry(library.id)->color, LibraryColor::cyan);
    // The manager is given time to follow the registry, so its name is waited for; the colour and
    // path are read once the name has arrived.
    EXPECT_TRUE(waitUntil([&] { return manager->currentLibrary.get()->name == QStringLiteral("Campaigns"); }));
    EXPECT_EQ(manager->currentLibrary.get()->color, LibraryColor::cyan);
    EXPECT_EQ(folderPath(manager->currentLibrary.get()->path), folderBefore);
    EXPECT_TRUE(QFileInfo(folderBefore).isDir()) << "the folder keeps its place and name";
    // A second store over the same folders has only the files to go by, so the new name here
    // proves that it was saved and not just kept in memory.
    const auto reloaded = std::make_unique<LibraryStore>(
        LibraryStore::Folders{root.filePath(QStringLiteral("support")), root.filePath(QStringLiteral("legacy"))},
        clock);
    EXPECT_EQ(reloaded->currentLibrary()->name, QStringLiteral("Campaigns"));
}

TEST_F(EditLibraryTest, a_yellow_library_stays_yellow_and_another_library_changes_only_its_entry) {
    Library yellow = createLibrary(QStringLiteral("Sunny"));
    // Set through the store because the sheet has no yellow swatch; the empty optional leaves the
    // name alone.
    ASSERT_TRUE(store->updateLibrary(yellow.id, std::nullopt, LibraryColor::yellow));
    // The local copy still has the colour from before the update, and the sheet is filled from
    // this copy.
    yellow = *recentEntry(yellow.id);
    EditLibrarySheetWrapper *sheet = openEditSheet(yellow);
    ASSERT_NE(sheet, nullptr);
    for (LibraryColorSwatch *swatch : sheet->nameSection()->swatches())
        EXPECT_FALSE(swatch->isChosen()) << "yellow is not offered, so no swatch is ticked";
    sheet->nameSection()->field()->lineEdit()->selectAll();
    typeIntoFocus(QStringLiteral("Bright"));
    pressInFocus(Qt::Key_Return);

    EXPECT_TRUE(cardGone(editModal));
    EXPECT_EQ(recentEntry(yellow.id)->name, QStringLiteral("Bright"));
    // Saving with no swatch ticked has to keep the colour the library had, not fall back to one
    // that is offered.
    EXPECT_EQ(recentEntry(yellow.id)->color, LibraryColor::yellow);
    // The library edited here is not the open one, so the manager must not take over its name.
    EXPECT_EQ(manager->currentLibrary.get()->name, QStringLiteral("Studio"));
}

TEST_F(EditLibraryTest, cancel_close_and_esc_leave_the_library_unchanged) {
    // The three ways out share one body; each function gets the sheet just opened, and the one for
    // Esc ignores it because the key goes to the focus.
    const struct {
        const char *label;
        std::function<void(EditLibrarySheetWrapper &)> close;
    } closings[] = {
        {"Cancel", [](EditLibrarySheetWrapper &sheet) { QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton); }},
        {"close button",
         [](EditLibrarySheetWrapper &sheet) { QTest::mouseClick((QWidget *)sheet.closeButton(), Qt::LeftButton); }},
        {"Esc", [](EditLibrarySheetWrapper &) { pressInFocus(Qt::Key_Escape); }},
    };
    for (const auto &closing : closings) {
        SCOPED_TRACE(closing.label);
        EditLibrarySheetWrapper *sheet = openEditSheet(library);
        ASSERT_NE(sheet, nullptr);
        // Name and colour are both changed, so a way out that saved either of them would be caught
        // by the checks below.
        typeIntoFocus(QStringLiteral(" changed"));
        QTest::mouseClick(sheet->nameSection()->swatches()[0], Qt::LeftButton, {}, QPoint(12, 12));
        closing.close(*sheet);
        EXPECT_TRUE(cardGone(editModal));
        EXPECT_EQ(recentEntry(library.id)->name, QStringLiteral("Studio"));
        EXPECT_EQ(recentEntry(library.id)->color, LibraryColor::blue);
    }
}

TEST_F(EditLibraryTest, a_registry_that_cannot_be_written_shows_the_failure_and_changes_nothing) {
    const QString registryFile = root.filePath(QStringLiteral("support/libraries.json"));
    // Puts a folder where the registry file belongs, so the file cannot be written there. The
    // folder inside keeps it from being empty, so it cannot simply be removed or replaced either.
    // This also holds for an account that file permissions would not stop.
    ASSERT_TRUE(QFile::remove(registryFile));
    ASSERT_TRUE(QDir().mkpath(registryFile + QStringLiteral("/occupied")));
    EditLibrarySheetWrapper *sheet = openEditSheet(library);
    ASSERT_NE(sheet, nullptr);
    typeIntoFocus(QStringLiteral(" 2"));
    pressInFocus(Qt::Key_Return);

    EXPECT_TRUE(modals().contains(editModal));
    EXPECT_FALSE(sheet->errorMessage().isEmpty());
    // The entry in memory must not run ahead of the file: after the failed write both still stand
    // for the old name.
    EXPECT_EQ(recentEntry(library.id)->name, QStringLiteral("Studio"));
    EXPECT_EQ(store->currentLibrary()->name, QStringLiteral("Studio"));
    // The manager may follow later, as in the successful save, so pending work is let through
    // before its name is read.
    settle();
    EXPECT_EQ(manager->currentLibrary.get()->name, QStringLiteral("Studio"));
}

TEST_F(EditLibraryTest, esc_closes_only_the_screen_on_top_of_two) {
    ASSERT_NE(openCreateSheetFromMenu(), nullptr);
    ASSERT_NE(openEditSheet(library), nullptr);
    // Listed from the bottom up: the edit sheet was opened last and lies on top.
    EXPECT_EQ(modals().identifiers(), (QStringList{createModal, editModal}));

    pressInFocus(Qt::Key_Escape);
    EXPECT_TRUE(cardGone(editModal));
    EXPECT_TRUE(modals().contains(createModal));

    // The keys go to the card below at once, while the top one still fades.
    EXPECT_TRUE(shown<CreateLibrarySheetWrapper>(createModal)->isAncestorOf(QApplication::focusWidget()));
    pressInFocus(Qt::Key_Escape);
    EXPECT_TRUE(cardGone(createModal));
}

} // namespace

// A failure naming a long path wraps within its card, so the reason after the path stays in sight; the
// message itself is kept as it came.
TEST(SheetErrorLine, a_long_path_wraps_within_the_card_and_the_reason_stays_in_sight) {
    // The 300 letters hold no space or slash, so wrapping between words alone could not fit them
    // into the card.
    const QString message = QStringLiteral("Could not create the folder /home/user/") + QString(300, QLatin1Char('n')) +
                            QStringLiteral(": File name too long");
    // Declared on the stack and first, so it deletes the layout and the line, its children, when
    // the test ends.
    QWidget card;
    card.setFixedWidth(360);
    auto *layout = new QVBoxLayout(&card);
    auto *line = new SheetErrorLine(&card);
    layout->addWidget(line);
    line->setMessage(message);
    card.show();
    // A line whose minimum is wider than the card would be cut off or push the card wider; the
    // second check looks at where the layout really put it.
    EXPECT_LE(line->minimumSizeHint().width(), card.contentsRect().width());
    EXPECT_LE(line->geometry().right(), card.contentsRect().right());
    EXPECT_EQ(line->message(), message);
}
