// A process killed inside a batch move to the trash: once the library is open again, either all of the batch
// is trashed or none of it, and every asset keeps its file.

#include "libraryeditsfixture.h"
#include "support/waituntil.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>

namespace tarvel::test {
namespace {

// Where the process is killed (trash-batch-process's last arguments), and how much of the batch the reopened
// library holds trashed then.
struct KillPoint {
    const char *name;
    QStringList stopAt;
    bool batchTrashed;
};

void PrintTo(const KillPoint &point, std::ostream *out) { *out << point.name; }

constexpr int batchSize = 40;

class KilledTrashBatchTest : public LibraryEditsTest, public ::testing::WithParamInterface<KillPoint> {
protected:
    // The files under the library's assets folder, as paths inside it.
    QSet<QString> filesInAssetsFolder() const {
        QSet<QString> files;
        QDirIterator found(assetsFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext())
            files.insert(QDir(assetsFolder()).relativeFilePath(found.next()));
        return files;
    }
};

TEST_P(KilledTrashBatchTest, leaves_all_of_the_batch_trashed_or_none_and_every_file_with_its_asset) {
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trash-batch-process"));
    ASSERT_TRUE(QFileInfo::exists(program)) << "trash-batch-process not built";
    QSet<Uuid> batch;
    for (int copy = 1; copy <= batchSize; ++copy) {
        const QString name = QStringLiteral("Copy %1").arg(copy);
        batch.insert(addAsset(name, QStringLiteral("2024/03/") + name + QStringLiteral(".png")).id);
    }
    const QSet<QString> files = filesInAssetsFolder();
    closeLibrary();

    QProcess trashing;
    trashing.start(program, QStringList{root.filePath(QStringLiteral("support")), root.filePath(QStringLiteral("legacy"))} +
                                GetParam().stopAt);
    ASSERT_TRUE(trashing.waitForStarted());
    QByteArray said;
    const bool stoppedOrDone = waitUntil([&] {
        trashing.waitForReadyRead(10);
        said += trashing.readAllStandardOutput();
        return said.contains("stopped inside the batch") || said.contains("batch written") ||
               trashing.state() == QProcess::NotRunning;
    });
    trashing.kill(); // SIGKILL: no handler, no clean-up
    ASSERT_TRUE(trashing.waitForFinished(int(generousWait.count())));
    ASSERT_TRUE(stoppedOrDone) << "the process neither stopped nor finished";
    const bool stopsInside = GetParam().stopAt != QStringList{QStringLiteral("nowhere")};
    ASSERT_TRUE(said.contains(stopsInside ? "stopped inside the batch" : "batch written"))
        << said.toStdString() << trashing.readAllStandardError().toStdString();

    open(library);
    const AssetList reopened = manager->assets.get();
    ASSERT_EQ(reopened.size(), batchSize) << "no asset was lost";
    QSet<QString> referenced;
    qsizetype trashed = 0;
    for (const Asset &asset : reopened) {
        EXPECT_TRUE(batch.contains(asset.id));
        trashed += asset.isInTrash ? 1 : 0;
        referenced.insert(asset.filePath);
    }
    EXPECT_EQ(trashed, GetParam().batchTrashed ? batchSize : 0) << "all of the batch or none of it";
    EXPECT_EQ(filesInAssetsFolder(), files) << "the trash keeps the files";
    EXPECT_EQ(referenced, files) << "every asset has its file and every file its asset";
}

INSTANTIATE_TEST_SUITE_P(
    ProcessKilled, KilledTrashBatchTest,
    ::testing::Values(KillPoint{"after_the_batch_was_written", {QStringLiteral("nowhere")}, true},
                      KillPoint{"at_its_first_row", {QStringLiteral("row"), QStringLiteral("1")}, false},
                      KillPoint{"half_way", {QStringLiteral("row"), QString::number(batchSize / 2)}, false},
                      KillPoint{"at_its_last_row", {QStringLiteral("row"), QString::number(batchSize)}, false},
                      KillPoint{"as_it_commits", {QStringLiteral("commit")}, false}),
    [](const ::testing::TestParamInfo<KillPoint> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvel::test
