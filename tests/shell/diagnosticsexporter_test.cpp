#include "platform/manualclock.h"
#include "platform/notificationcenter.h"
#include "services/filelogger.h"
#include "shell/diagnosticsexporter.h"
#include "shell/mainwindow.h"
#include "shell/modalcard.h"
#include "shell/modalcardlook.h"
#include "shell/modaloverlay.h"
#include "shell/modalstack.h"
#include "support/manualanimationclock.h"
#include "support/pictureprobe.h"
#include "support/qtprinters.h"
#include "support/waituntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace tarvel;

namespace {

QString readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct DiagnosticsExporterTest : ::testing::Test {
    DiagnosticsExporter exporter() {
        DiagnosticsExporter::Desktop desktop;
        desktop.chooseSaveFile = [this](const QString &proposedName) {
            proposedNames.append(proposedName);
            return chosenPath;
        };
        desktop.reveal = [this](const QString &path) { revealed.append(path); };
        desktop.showFailure = [this](const QString &reason) { failures.append(reason); };
        return DiagnosticsExporter({logger, clock,
                                    [this] {
                                        return DiagnosticsReport::Sources{
                                            SystemInfo{QStringLiteral("1.0.0"), QStringLiteral("7"), QStringLiteral("Linux"),
                                                       QStringLiteral("CPU"), QStringLiteral("1024 MB")},
                                            logger.logPath(), logger.previousLogPath(), dir.filePath(QStringLiteral("crash")),
                                            QStringLiteral("Tarvel")};
                                    },
                                    desktop});
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7), Qt::UTC)};
    FileLogger logger{dir.filePath(QStringLiteral("logs")), clock};
    std::optional<QString> chosenPath;
    QStringList proposedNames;
    QStringList revealed;
    QStringList failures;
};

} // namespace

TEST_F(DiagnosticsExporterTest, the_report_is_saved_where_chosen_revealed_and_logged) {
    logger.info(QStringLiteral("a line before the export"), QStringLiteral("app"));
    chosenPath = dir.filePath(QStringLiteral("report.log"));
    exporter().exportReport();

    EXPECT_EQ(proposedNames, QStringList{DiagnosticsReport::proposedFileName(clock.now().toLocalTime())});
    const QString saved = readAll(*chosenPath);
    EXPECT_TRUE(saved.startsWith(QStringLiteral("=====================================\nTarvel Diagnostics Report\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("a line before the export"))) << "the log is read at export time";
    EXPECT_TRUE(saved.endsWith(QStringLiteral("(could not read crash reports)")));
    EXPECT_EQ(revealed, QStringList{*chosenPath});
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(readAll(logger.logPath()).contains(QStringLiteral("[app] Diagnostics exported to ") + *chosenPath));
}

TEST_F(DiagnosticsExporterTest, a_cancelled_choice_writes_reveals_and_logs_nothing) {
    const QString logBefore = readAll(logger.logPath());
    exporter().exportReport();
    EXPECT_EQ(proposedNames.size(), 1);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(readAll(logger.logPath()), logBefore);
}

TEST_F(DiagnosticsExporterTest, a_failed_write_is_logged_as_an_error_and_told_and_nothing_is_revealed) {
    chosenPath = dir.filePath(QStringLiteral("no such folder/report.log"));
    exporter().exportReport();
    EXPECT_FALSE(QFile::exists(*chosenPath));
    EXPECT_TRUE(revealed.isEmpty());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_FALSE(failures.first().isEmpty());
    const QString log = readAll(logger.logPath());
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] ")));
    EXPECT_TRUE(log.contains(QStringLiteral("[app] Failed to write diagnostics: ") + failures.first()));
    EXPECT_TRUE(log.contains(QStringLiteral("(diagnosticsexporter.cpp:")));
}

// The save dialog has room for what it lists: a folder's name shows whole in the list of files and in the
// places beside it ("Tar…ies" there before).
TEST(DiagnosticsExporterLook, the_save_dialog_shows_the_names_it_lists_whole) {
    QTemporaryDir folder;
    const QString libraries = QDir(folder.path()).filePath(QStringLiteral("Tarvel Libraries"));
    ASSERT_TRUE(QDir().mkpath(libraries));
    const DiagnosticsExporter::Desktop desktop = DiagnosticsExporter::systemDesktop(nullptr, nullptr);
    // The room each view gives the name, and the room the name needs with its icon and margins.
    QList<std::pair<int, int>> roomAndNeed;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->setSidebarUrls(dialog->sidebarUrls() << QUrl::fromLocalFile(libraries));
        dialog->setDirectory(folder.path());
        auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *places = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
        if (list && places && test::waitUntil([list] { return list->model()->rowCount(list->rootIndex()) == 1; })) {
            const auto need = [](const QAbstractItemView &view, const QModelIndex &index) {
                return view.fontMetrics().horizontalAdvance(index.data().toString()) + view.iconSize().width() + 16;
            };
            const QModelIndex file = list->model()->index(0, 0, list->rootIndex());
            roomAndNeed.append({list->columnWidth(0), need(*list, file)});
            const QModelIndex place = places->model()->index(places->model()->rowCount() - 1, 0);
            roomAndNeed.append({places->viewport()->width(), need(*places, place)});
        }
        dialog->reject();
    });
    EXPECT_EQ(desktop.chooseSaveFile(QStringLiteral("tarvel-diagnostics-2026-01-31-0905.log")), std::nullopt);
    ASSERT_EQ(roomAndNeed.size(), 2) << "the dialog never listed the folder";
    for (const auto &[room, need] : roomAndNeed)
        EXPECT_GE(room, need) << "the folder's name is cut short";
}

// Draws the application's save dialog and failure alert into TARVEL_SCREENSHOT_DIR when that is set, for
// a person to look at; otherwise only checks that both open and close again.
TEST(DiagnosticsExporterLook, the_save_dialog_and_the_failure_alert_draw) {
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    const DiagnosticsExporter::Desktop desktop = DiagnosticsExporter::systemDesktop(nullptr, nullptr);
    QStringList grabbed;
    const auto grabAndClose = [&grabbed, folder](const QString &name) {
        QTimer::singleShot(200, [&grabbed, folder, name] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            grabbed.append(name);
            if (!folder.isEmpty())
                modal->grab().save(QDir(folder).filePath(name));
            modal->close();
        });
    };
    grabAndClose(QStringLiteral("diagnostics-save.png"));
    EXPECT_EQ(desktop.chooseSaveFile(QStringLiteral("tarvel-diagnostics-2026-01-31-0905.log")), std::nullopt);
    grabAndClose(QStringLiteral("diagnostics-failed.png"));
    desktop.showFailure(QStringLiteral("Permission denied"));
    EXPECT_EQ(grabbed, (QStringList{QStringLiteral("diagnostics-save.png"), QStringLiteral("diagnostics-failed.png")}));
}

// The lines a word-wrapped label shows its text in, as it lays them out at its width, without the
// invisible break hints.
QStringList wrappedLines(const QLabel &label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option(label.alignment());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines.append(label.text()
                         .mid(line.textStart(), line.textLength())
                         .remove(QChar(0x200B))
                         .remove(QChar(0x2060)));
    }
    layout.endLayout();
    return lines;
}

// The report saved, a notice on the window names the file, as the window's other notices tell what
// happened; it has the focus, and Return closes it. Its path wraps between its folders, the file's name
// whole on a line: it was cut inside the name ("…/Documents/tar", "vel-diagnostics…").
TEST(DiagnosticsExporterNotice, the_saved_report_is_named_in_a_notice_on_the_window) {
    test::ManualAnimationClock animations;
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/t-XXXXXX")};
    ManualClock clock{QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7), Qt::UTC)};
    FileLogger logger{dir.filePath(QStringLiteral("logs")), clock};
    NotificationCenter notifications;
    MainWindow window({clock, notifications, [] { return LibraryReadiness{}; }});
    test::showPlainWindow(window);

    // Folders of every length up to a short word's under a short temporary one, so that the first line
    // ends at each place of the file's name in turn.
    const QString fileName = QStringLiteral("tarvel-diagnostics-2026-12-16-2335.log");
    QString path;
    DiagnosticsExporter::Desktop desktop = DiagnosticsExporter::systemDesktop(&window, &window.modalStack());
    desktop.chooseSaveFile = [&path](const QString &) { return std::optional<QString>(path); };
    desktop.reveal = [](const QString &) {};
    const QString folders = QStringLiteral("Diagnostics");
    for (qsizetype length = 1; length <= folders.size(); ++length) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(QDir(dir.path()).mkpath(folders.left(length)));
        path = dir.filePath(folders.left(length) + u'/' + fileName);
        DiagnosticsExporter({logger, clock,
                             [&] {
                                 return DiagnosticsReport::Sources{
                                     SystemInfo{}, logger.logPath(), logger.previousLogPath(),
                                     dir.filePath(QStringLiteral("crash")), QStringLiteral("Tarvel")};
                             },
                             desktop})
            .exportReport();
        ASSERT_TRUE(QFile::exists(path));

        ModalCard *card = window.modalStack().card(DiagnosticsExporter::savedNotice);
        ASSERT_NE(card, nullptr) << "nothing told where the report went";
        animations.advance(ModalOverlay::fadeInDuration);
        QStringList texts;
        for (const QLabel *label : card->findChildren<QLabel *>())
            texts.append(label->text());
        // The path wraps at its separators through invisible break hints, and keeps its hyphens' words.
        EXPECT_TRUE(texts.join(u'\n')
                        .remove(QChar(0x200B))
                        .remove(QChar(0x2060))
                        .contains(QDir::toNativeSeparators(path)))
            << texts.join(u'|').toStdString();

        const auto *message = card->findChild<QLabel *>(QStringLiteral("message"));
        ASSERT_NE(message, nullptr);
        const QStringList lines = wrappedLines(*message);
        ASSERT_GT(lines.size(), 1) << "the path wraps";
        // A line that ends inside the path ends after a separator, or inside a name only once a good part
        // of the name shows: 16 characters at least.
        for (qsizetype index = 0; index + 1 < lines.size(); ++index) {
            const bool insideThePath = !lines[index].endsWith(u' ') && !lines[index + 1].startsWith(u' ');
            const qsizetype shownOfName =
                lines[index].size() - 1 -
                std::max(lines[index].lastIndexOf(u'/'), lines[index].lastIndexOf(u' '));
            EXPECT_TRUE(!insideThePath || shownOfName == 0 || shownOfName >= 16)
                << "a name cut after " << shownOfName << " characters: " << lines.join(u'|').toStdString();
        }
        if (length == folders.size())
            break; // the last one stays for the picture
        window.modalStack().dismiss(std::nullopt, false);
        animations.advance(ModalOverlay::fadeOutDuration);
        ASSERT_TRUE(test::waitUntil([&] { return window.modalStack().isEmpty(); }));
    }
    test::saveScreenshot(window.grab().toImage(), QStringLiteral("diagnostics-exported-notice"));
}
