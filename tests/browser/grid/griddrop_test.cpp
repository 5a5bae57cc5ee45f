// Files dropped onto the grid are imported, and the user is told which of them failed.
#include "gridfixture.h"

#include "library/assetimportworker.h"
#include "platform/systemclock.h"
#include "platform/userdefaults.h"
#include "settings/appsettings.h"
#include "settings/appstate.h"

#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>

namespace tarvel::test {
namespace {

// Runs drops through a real import: drop() sends the grid the files that image() wrote, and the
// worker below copies them into the open library while the test waits.
class GridDropImportTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // The manager gets pointers to members of this fixture, which outlive the closing of the
        // library in TearDown().
        manager->setImportServices({&worker, &state, &sounds});
        // QImage::save() makes no folders, so image() relies on this one.
        QDir().mkpath(root.filePath(QStringLiteral("drops")));
    }

    QUrl image(const QString &name) {
        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        const QString path = root.filePath(QStringLiteral("drops/") + name);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }

    // Drags the files onto the middle of the grid and drops them there; true when the grid took the drop.
    static bool drop(AssetGridView &grid, const QList<QUrl> &files) {
        // The events keep only a pointer to this data. sendEvent() returns after the handling, so
        // a local is enough.
        QMimeData data;
        data.setUrls(files);
        // Qt passes a drop on to the widget that accepted the drag's entry, so the enter event has
        // to come first.
        QDragEnterEvent enter(grid.viewport()->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(grid.viewport(), &enter);
        QDropEvent event(QPointF(grid.viewport()->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        // Cleared so that a true result can only come from the handling of the drop.
        event.setAccepted(false);
        QCoreApplication::sendEvent(grid.viewport(), &event);
        return event.isAccepted();
    }

    // Also true before an import has begun, so a test waits for some result of the import as well.
    bool importEnded() const { return !manager->isImporting.get(); }

    // The order of these members matters: the settings are built on the defaults, and the worker
    // on the settings.
    UserDefaults defaults{root.filePath(QStringLiteral("config/Tarvel.conf"))};
    AppSettings settings{defaults};
    AppState state;
    AssetImportWorker worker{settings, SystemClock::instance()};
};

TEST_F(GridDropImportTest, dropped_files_are_imported_without_a_notice_when_all_succeed) {
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    ASSERT_TRUE(drop(*grid, {image(QStringLiteral("one.png")), image(QStringLiteral("two.png"))}));
    // Both assets may be there before the import is over, and a missing notice proves something
    // only after its end.
    ASSERT_TRUE(waitUntil([&] { return manager->assets.get().size() == 2 && importEnded(); }));
    settle();
    EXPECT_TRUE(prompts.errors.isEmpty());
    // Comparing the whole list also rules out a second sound: two files in one drop play one.
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::dragDrop});
}

TEST_F(GridDropImportTest, files_that_fail_are_reported_once_the_import_has_ended) {
    // A plain file where this month's folder of the library should go makes every copy fail.
    const QString assets = manager->assetsDirectory()->toLocalFile();
    // The file is named after the year, the folder above the month's, so no month folder can be
    // made below it.
    QFile blocker(QDir(assets).filePath(QString::number(QDate::currentDate().year())));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const std::unique_ptr<AssetGridView> grid = makeGrid();
    ASSERT_TRUE(drop(*grid, {image(QStringLiteral("first.png")), image(QStringLiteral("second.png"))}));
    // Waits for the notice alone, so that the next check shows the import was already over when it
    // came.
    ASSERT_TRUE(waitUntil([&] { return !prompts.errors.isEmpty(); }));
    EXPECT_TRUE(importEnded());
    EXPECT_TRUE(manager->assets.get().isEmpty());
    ASSERT_EQ(prompts.errors.size(), 1);
    // The recorded prompt is one string of three fields, the last with a line for each failed file
    // in the order of the drop.
    const QStringList parts = prompts.errors.first().split(QStringLiteral(" | "));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QStringLiteral("TarvelImportError"));
    EXPECT_EQ(parts[1], QStringLiteral("2 files could not be imported"));
    const QStringList lines = parts[2].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("first.png: Could not make the month folder: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("second.png: "))) << lines[1].toStdString();
}

TEST_F(GridDropImportTest, a_long_list_of_failures_names_every_file) {
    const std::unique_ptr<AssetGridView> grid = makeGrid();
    // Made-up failures go straight to the report. These files need not exist, since only their
    // names are shown.
    QList<AssetGridView::ImportFailure> failures;
    for (int index = 1; index <= 7; ++index)
        failures.append({QUrl::fromLocalFile(QStringLiteral("/tmp/shot%1.png").arg(index)),
                         QStringLiteral("Unreadable")});
    grid->reportImportFailures(failures);
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors.first(),
              QStringLiteral("TarvelImportError | 7 files could not be imported | shot1.png: Unreadable\n"
                             "shot2.png: Unreadable\nshot3.png: Unreadable\nshot4.png: Unreadable\n"
                             "shot5.png: Unreadable\nshot6.png: Unreadable\nshot7.png: Unreadable"));
}

} // namespace
} // namespace tarvel::test
