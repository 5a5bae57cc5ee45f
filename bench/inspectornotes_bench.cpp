// What typing in the inspector's notes costs the main thread in a library of 100,000 assets.
//
// The notes section shows an asset in the middle of the large library, as the inspector does, with its
// half-second save wired to the library as the inspector's edit does it (the library's current copy of
// the asset looked up by id, its notes replaced, stored with LibraryManager::updateAsset). Two figures:
// - a keystroke: one key press and release delivered to the notes field (the text change, the
//   placeholder and the rescheduled save), timed per key over rounds of typing;
// - the save: the field's debounced save that runs half a second after the last key (the library edit),
//   timed once per round.
// Each round types a word, lets the save run and then the change notification and the database write
// settle, untimed. Figures are medians of rounds with the worst round and the load average beside them.
#include "benchsupport.h"
#include "largelibraryfixture.h"

#include "browser/inspector/inspectornotessection.h"
#include "library/assetlookup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

std::map<std::string, std::vector<double>> roundsMs;
std::unique_ptr<bench::LargeLibraryFixture> library;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The inspector's notes edit: the library's current copy of the asset gets the notes, now.
// The list is let go before the update: a copy still held would make the update copy every asset.
std::optional<Asset> libraryAsset(LibraryManager &manager, const Uuid &assetID) {
    const AssetList assets = manager.assets.get();
    const qsizetype index = indexOfAsset(assets, assetID);
    return index < 0 ? std::nullopt : std::optional<Asset>(assets[index]);
}

void saveNotes(LibraryManager &manager, const Uuid &assetID, const QString &notes) {
    std::optional<Asset> stored = libraryAsset(manager, assetID);
    if (!stored || stored->notes == notes)
        return;
    Asset edited = *stored;
    edited.notes = notes;
    edited.dateModified = QDateTime::currentDateTimeUtc();
    manager.updateAsset(edited);
}

void settle() {
    QElapsedTimer waited;
    waited.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (library->manager->isAssetsDidChangePending() && waited.elapsed() < 60'000);
    library->drain();
}

void pressKey(QWidget &field, QChar character) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(character));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(character));
    QApplication::sendEvent(&field, &press);
    QApplication::sendEvent(&field, &release);
}

void BM_TypeNotes(benchmark::State &state) {
    if (!library) {
        library = std::make_unique<bench::LargeLibraryFixture>(NotificationCenter::defaultCenter());
        if (!library->make()) {
            state.SkipWithError("the large library could not be made");
            return;
        }
    }
    LibraryManager &manager = *library->manager;
    const Uuid id = library->ids.at(library->ids.size() / 2);
    InspectorNotesSection section(SystemClock::instance());
    section.resize(280, 100);
    section.show();
    double saveMs = 0;
    QObject::connect(&section, &InspectorNotesSection::notesChanged, [&](const Uuid &assetID, const QString &notes) {
        const auto start = std::chrono::steady_clock::now();
        saveNotes(manager, assetID, notes);
        saveMs = millisecondsSince(start);
    });
    section.configure(*libraryAsset(manager, id));
    QPlainTextEdit &field = section.textView();
    const QString word = QStringLiteral("moodboard ");
    int round = 0;
    for (auto _ : state) {
        double roundMs = 0;
        for (const QChar character : word) {
            const auto start = std::chrono::steady_clock::now();
            pressKey(field, character);
            const double keyMs = millisecondsSince(start);
            roundsMs["keystroke"].push_back(keyMs);
            roundMs += keyMs;
        }
        state.SetIterationTime(roundMs / 1000);
        // The save half a second after the last key, then the change notification, untimed.
        QElapsedTimer waited;
        waited.start();
        saveMs = -1;
        while (saveMs < 0 && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (saveMs >= 0)
            roundsMs["save (debounced)"].push_back(saveMs);
        settle();
        ++round;
    }
    if (!libraryAsset(manager, id)->notes.startsWith(word.trimmed()))
        state.SkipWithError("the notes did not reach the library");
}

} // namespace

BENCHMARK(BM_TypeNotes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString loadBefore = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nNotes typed in the inspector's notes section, %d assets:\n", bench::largeLibraryAssetCount);
    for (const auto &[figure, rounds] : roundsMs)
        std::printf("  %-18s median %8.3f ms, worst %8.3f ms  (%zu rounds)\n", figure.c_str(), bench::median(rounds),
                    *std::max_element(rounds.cbegin(), rounds.cend()), rounds.size());
    std::printf("Load average before: %s, after: %s\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf("Target: no keystroke blocks the main thread for more than 4 ms.\n");
    if (library)
        blockingWait(library->manager->closeLibrary());
    library.reset();
    benchmark::Shutdown();
    return 0;
}
