// Empty Trash while imports come and go: the removal of the trashed assets' files asks, for each file, whether
// running work holds it, while 300 imports started at the same moment take and give back their holds. Each
// round runs in a fresh process with a library of its own (the trashed assets with their files), from the
// call of Empty Trash until the last trashed file is gone; rounds alone and under imports alternate, so that
// both meet the same machine. Prints the medians and worst rounds of both, their ratio (target: under
// imports at most 1.5 times alone) and the load average.
//
// Options: --rounds N (default 5 of each), --trashed N (default 5,000 trashed assets).
#include "benchsupport.h"
#include "largelibraryfixture.h"

#include "library/assetimportworker.h"
#include "settings/appsettings.h"
#include "settings/appstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace tarvel;

namespace {

constexpr int importCount = 300;
constexpr double targetRatio = 1.5;
constexpr int roundTimeoutMs = 20 * 60 * 1000;

// One round: Empty Trash of `trashed` assets, with the imports started just before it or not. Prints
// "ROUND <ms>"; false when the library could not be made or the files did not go.
bool runRound(bool underImports, int trashed) {
    QTemporaryDir sources(QStringLiteral("/tmp/tarvel-emptytrash-bench-XXXXXX"));
    UserDefaults defaults{sources.filePath(QStringLiteral("config/Tarvel.conf"))};
    AppSettings settings{defaults};
    AppState state;
    AssetImportWorker worker{settings, SystemClock::instance()};
    NotificationCenter notifications;
    bench::LargeLibraryFixture fixture(notifications);
    if (!sources.isValid() || !fixture.make(trashed))
        return false;
    LibraryManager &manager = *fixture.manager;
    manager.setImportServices({&worker, &state, nullptr});
    for (const Uuid &id : std::as_const(fixture.ids)) {
        if (!fixture.placeFile(id))
            return false;
    }
    manager.moveAssetsToTrash(QSet<Uuid>(fixture.ids.cbegin(), fixture.ids.cend()));
    fixture.drain();
    QString lastFile;
    for (const Asset &asset : manager.assets.get()) {
        if (asset.id == fixture.ids.last())
            lastFile = manager.assetFileURL(asset)->toLocalFile();
    }

    const QByteArray png = bench::screenshotPng(64, 40);
    std::vector<QCoro::Task<void>> imports;
    if (underImports) {
        for (int number = 0; number < importCount; ++number) {
            const QString path = sources.filePath(QStringLiteral("import-%1.png").arg(number));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
                return false;
            file.close();
            imports.push_back(manager.importFiles({QUrl::fromLocalFile(path)}, {}));
        }
    }
    const auto start = std::chrono::steady_clock::now();
    manager.emptyTrash();
    if (!bench::waitFor([&lastFile] { return !QFileInfo::exists(lastFile); }, roundTimeoutMs))
        return false;
    std::printf("ROUND %.1f\n", bench::millisecondsSince(start));
    std::fflush(stdout);
    for (QCoro::Task<void> &import : imports)
        blockingWait(std::move(import), std::chrono::minutes(5));
    return true;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int trashed = bench::argumentAfter(arguments, QStringLiteral("--trashed")).value_or("5000").toInt();
    if (const std::optional<QString> kind = bench::argumentAfter(arguments, QStringLiteral("--round"))) {
        const QStringList parts = kind->split(QLatin1Char(':'));
        return runRound(parts.value(0) == u"imports", parts.value(1).toInt()) ? 0 : 1;
    }
    const int rounds = bench::argumentAfter(arguments, QStringLiteral("--rounds")).value_or("5").toInt();
    std::vector<double> alone;
    std::vector<double> underImports;
    for (int round = 0; round < rounds; ++round) {
        for (const bool withImports : {false, true}) {
            const QString kind = (withImports ? QStringLiteral("imports:") : QStringLiteral("alone:")) +
                                 QString::number(trashed);
            const std::optional<QList<QByteArray>> figures = bench::roundInFreshProcess(kind, roundTimeoutMs);
            if (!figures || figures->isEmpty()) {
                std::fprintf(stderr, "A round failed\n");
                return 1;
            }
            (withImports ? underImports : alone).push_back(figures->first().toDouble());
        }
    }
    const bench::RoundTimes aloneTimes = bench::summaryOf(alone);
    const bench::RoundTimes importsTimes = bench::summaryOf(underImports);
    const QByteArray figure = QStringLiteral("Empty Trash of %1, %2 imports at once").arg(trashed).arg(importCount).toUtf8();
    bench::printAgainstReference(figure.constData(), importsTimes, "Empty Trash alone", aloneTimes);
    const double ratio = aloneTimes.median > 0 ? importsTimes.median / aloneTimes.median : 0;
    std::printf("ratio %.2f, target at most %.1f: %s; %d rounds each; load average %.2f\n", ratio, targetRatio,
                ratio <= targetRatio ? "met" : "NOT met", rounds, bench::loadAverage());
    return 0;
}
