// Quitting the real program while its text recognition reads large pages: the process ends within two
// seconds of its window closing, and a launch made meanwhile never runs beside it.

#include "library/librarymanager.h"
#include "media/thumbnailfiles.h"
#include "platform/blockingwait.h"
#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "storage/databasemanager.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/sampleasset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

constexpr qint64 quitLimitMs = 2000;

// A page of small print: reading it takes the engine far longer than the quit may.
QImage pageOfText(int number) {
    QImage page(2400, 3200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 95; ++line)
        painter.drawText(60, 60 + line * 33,
                         QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog, "
                                        "checkout total 42.50 pay now")
                             .arg(number)
                             .arg(line));
    return page;
}

// A library, current in the registry of `dataHome`, whose pages are not analysed yet: the program queues
// them for recognition as it opens the library at start-up.
void makeLibraryOfUnreadPages(const QString &dataHome, const QString &folder) {
    ManualClock clock;
    NotificationCenter notifications;
    DatabaseManager database;
    LibraryStore store({QDir(dataHome).filePath(QStringLiteral("Tarvel")), QDir(dataHome).filePath(QStringLiteral("Quarn"))},
                       clock);
    LibraryManager manager({clock, notifications, database, store, {}});
    const Result<Library> library = store.createLibrary(QStringLiteral("Scans"), folderURL(folder), LibraryColor::blue);
    ASSERT_TRUE(library) << library.error().toStdString();
    const VoidResult opened = blockingWait(manager.openLibrary(*library));
    ASSERT_TRUE(opened) << opened.error().toStdString();
    for (int number = 1; number <= 3; ++number) {
        const QString name = QStringLiteral("page-%1").arg(number);
        const Asset asset = test::plainImageAsset(name, QStringLiteral("2026/03/") + name + QStringLiteral(".png"), clock.now());
        const QImage page = pageOfText(number);
        QDir().mkpath(folder + QStringLiteral("/Library/Assets/2026/03"));
        ASSERT_TRUE(page.save(folder + QStringLiteral("/Library/Assets/") + asset.filePath));
        ASSERT_TRUE(page.scaledToWidth(200).save(
            ThumbnailFiles::smallFilePath(folder + QStringLiteral("/Library/Thumbnails"), asset.id)));
        ASSERT_TRUE(blockingWait(database.insertAsset(asset)));
    }
    blockingWait(manager.closeLibrary());
}

bool isRunning(const QProcess &process) { return process.state() != QProcess::NotRunning; }

TEST(TarvelProgram, quitting_while_pages_are_read_ends_the_process_within_two_seconds_and_alone) {
    const QString app = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
    if (!QFileInfo::exists(app))
        GTEST_SKIP() << "needs the tarvel program";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_NO_FATAL_FAILURE(
        makeLibraryOfUnreadPages(root.filePath(QStringLiteral("data")), root.filePath(QStringLiteral("Scans"))));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
    // The single-instance socket and lock live in the temporary folder: this run's own.
    environment.insert(QStringLiteral("TMPDIR"), root.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Once start-up has opened the library (and queued its pages), the program closes its window.
    environment.insert(QStringLiteral("TARVEL_EXIT_AFTER_LAUNCH"), QStringLiteral("1"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(app, {});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray firstOutput;
    while (!firstOutput.contains("window shown: yes") && first.waitForReadyRead(60000))
        firstOutput += first.readAllStandardOutput();
    ASSERT_TRUE(firstOutput.contains("window shown: yes")) << firstOutput.toStdString();
    QElapsedTimer sinceClose;
    sinceClose.start();

    // A launch while the first quits: it may hand over to the first, or start once the first is gone.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(app, {});
    ASSERT_TRUE(second.waitForStarted());

    const bool ended = first.waitForFinished(int(quitLimitMs + 1000));
    const qint64 quitTook = sinceClose.elapsed();
    const QByteArray secondOutputMeanwhile = second.readAllStandardOutput();
    if (!ended)
        first.kill();
    EXPECT_TRUE(ended && quitTook < quitLimitMs) << "the first quit took " << quitTook << " ms";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(secondOutputMeanwhile.contains("window shown"))
        << "the second launch ran while the first was still running";

    ASSERT_TRUE(second.waitForFinished(60000)) << "the second launch ended";
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_FALSE(isRunning(first));
}

} // namespace
