/*
 * Runs model downloads and deletions of the vision and embedding services against a loopback hub
 * instead of the real one. The test environment supplies the clock, the defaults and the base
 * environment, and its drive() runs a service task to its result. Progress records travel
 * separately, as events posted to a receiver object, so a test must let the event loop run before
 * it reads them. One test uses two helpers, a page that becomes unreadable and a hold on the
 * service's thread, to force a receiver's destruction into the middle of a report.
 */
#include "services/inferencetestenvironment.h"
#include "services/loopbackfileserver.h"
#include "platform/cancellationerror.h"
#include "platform/consolecapture.h"
#include "support/qtprinters.h"
#include "services/llamacppservice.h"
#include "services/textembeddingservice.h"
#include "support/allocationhooks.h"
#include "support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

using namespace tarvel;
using namespace std::chrono_literals;
using tarvel::test::LoopbackFileServer;

namespace {

const QString small = QStringLiteral("qwen3-vl-2b-q4");
const QString weights = QStringLiteral("Qwen3VL-2B-Instruct-Q4_K_M.gguf");
const QString projector = QStringLiteral("mmproj-Qwen3VL-2B-Instruct-F16.gguf");
// Begins with a slash because the hub looks up and records the path exactly as it stands in the
// HTTP request line.
const QString repository = QStringLiteral("/Qwen/Qwen3-VL-2B-Instruct-GGUF/resolve/main/");

class VisionDownloadTest : public ::testing::Test {
protected:
    // The hub's address has to be in the environment before the service is built from it. The
    // handler is installed here too, so every test in the fixture starts with `records` attached.
    VisionDownloadTest() {
        InferenceEnvironment environment = world.environment();
        environment.modelHub = hub.base();
        service = std::make_unique<LlamaCppService>(environment);
        world.drive(service->setDownloadProgressHandler(
            &receiver, [this](DownloadProgress progress) { records.append(progress); }));
    }

    QString modelFile(const QString &name) const {
        return service->modelsDirectory() + "/" + small + "/" + name;
    }
    // Lists the unfinished transfers of the small model; a download that succeeded, failed or was
    // cancelled must leave none.
    QStringList partFiles() const {
        return QDir(service->modelsDirectory() + "/" + small)
            .entryList({QStringLiteral("*.part")}, QDir::Files);
    }

    test::InferenceTestEnvironment world;
    LoopbackFileServer hub;
    QObject receiver;
    QList<DownloadProgress> records;
    // Declared last and so destroyed first, while the receiver, the records, the hub and the
    // environment it was given still exist.
    std::unique_ptr<LlamaCppService> service;
};

TEST_F(VisionDownloadTest, both_files_are_fetched_in_order_and_the_last_record_shows_completion) {
    hub.serve(repository + weights, QByteArray(3000, 'w'));
    hub.serve(repository + projector, QByteArray(1000, 'p'));
    ConsoleCapture console;
    const VoidResult done = world.drive(service->downloadModel(small));
    ASSERT_TRUE(done.ok()) << done.error().toStdString();
    // The order matters as well as the set: weights first, then projector.
    EXPECT_EQ(hub.requested(), (QStringList{repository + weights, repository + projector}));
    EXPECT_TRUE(service->isModelDownloaded(small));
    EXPECT_TRUE(partFiles().isEmpty());
    EXPECT_EQ(console.lines().filter(QStringLiteral("Download")).first(),
              QStringLiteral("📥 Downloading: ") + weights +
                  QStringLiteral(" from Qwen/Qwen3-VL-2B-Instruct-GGUF"));
    EXPECT_TRUE(console.contains(QStringLiteral("✅ Model downloaded: Qwen - Small")));
    // Delivers the records still waiting in the receiver's event queue; without this the last one
    // could be missing.
    QCoreApplication::processEvents();
    ASSERT_FALSE(records.isEmpty());
    // The total is the model's stated size, not the 4000 bytes served: 1.9 * 1073741824 =
    // 2040109465.6, cut to 2040109465. The last record must still reach that total, and it names
    // the weights file although the projector was fetched last.
    const qint64 total = qint64(1.9 * 1073741824.0);
    EXPECT_EQ(records.first(), (DownloadProgress{small, 0, total, weights}));
    EXPECT_EQ(records.last(), (DownloadProgress{small, total, total, weights}));
    for (const DownloadProgress &record : records)
        EXPECT_LE(record.bytesDownloaded, record.totalBytes);
    // The service must be idle again afterwards, or the next download would be refused.
    EXPECT_EQ(world.drive(service->downloadingModelId()), std::nullopt);

    // Downloading it again fetches nothing and reports nothing.
    records.clear();
    EXPECT_TRUE(world.drive(service->downloadModel(small)).ok());
    EXPECT_TRUE(console.contains(QStringLiteral("ℹ️ Model already downloaded: Qwen - Small")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(records.isEmpty());
}

// The skip is decided per file: with the weights in place, only the projector is requested from
// the hub.
TEST_F(VisionDownloadTest, a_file_already_present_is_skipped) {
    world.placeFiles(service->modelsDirectory(), small, {weights});
    hub.serve(repository + projector, QByteArray(10, 'p'));
    ConsoleCapture console;
    ASSERT_TRUE(world.drive(service->downloadModel(small)).ok());
    EXPECT_EQ(hub.requested(), QStringList{repository + projector});
    EXPECT_TRUE(console.contains(QStringLiteral("⏭️ Skipping already downloaded file: ") + weights));
}

// Nothing is served, so the hub answers the first request with 404. The vision service reports
// this without the status number, unlike the embedding service tested below.
TEST_F(VisionDownloadTest, a_missing_file_fails_and_leaves_no_partial_file) {
    const VoidResult failed = world.drive(service->downloadModel(small));
    EXPECT_EQ(failed.error(), QStringLiteral("Download failed: HTTP error"));
    EXPECT_TRUE(partFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(modelFile(weights)));
    EXPECT_EQ(world.drive(service->downloadingModelId()), std::nullopt);
    // An id that is not in the catalogue gets an error of its own.
    EXPECT_EQ(world.drive(service->downloadModel(QStringLiteral("nope"))).error(),
              QStringLiteral("Model 'nope' not found"));
}

TEST_F(VisionDownloadTest, cancelling_during_the_projector_keeps_the_weights_only) {
    hub.serve(repository + weights, QByteArray(100, 'w'));
    // The stall flag makes the hub send 100000 of the 200000 bytes and then wait, so the projector
    // cannot finish before the cancel.
    hub.serve(repository + projector, QByteArray(200000, 'p'), true);
    auto download = service->downloadModel(small);
    // Files are fetched one after the other, so a request for the projector means the weights are
    // complete. The short sleeps let the download and the hub make progress in between.
    while (!hub.requested().contains(repository + projector))
        world.drive(world.clock().sleep(50ms));
    // A different model is refused while the first transfer is still open, and the refusal must
    // not disturb that transfer.
    EXPECT_EQ(world.drive(service->downloadModel(QStringLiteral("qwen3-vl-8b-q4"))).error(),
              QStringLiteral("Download failed: Another model download is already in progress"));
    world.drive(service->cancelDownload());
    // A cancelled download ends with an exception, not with an error result like the other
    // failures.
    EXPECT_THROW(world.drive(std::move(download)), CancellationError);
    EXPECT_TRUE(QFile::exists(modelFile(weights)));
    EXPECT_FALSE(QFile::exists(modelFile(projector)));
    EXPECT_TRUE(partFiles().isEmpty());
    EXPECT_EQ(world.drive(service->downloadingModelId()), std::nullopt);
}

// A QObject on a memory page of its own, the page made unreadable as the object is destroyed: a call that
// reaches the object afterwards faults at once, where freed heap memory would still look like the object.
class ObjectOnSealedPage {
public:
    // mmap returns a page-aligned address, which the later mprotect needs. The QObject is built in
    // place on that page, so it must be ended by an explicit destructor call and never by delete.
    ObjectOnSealedPage()
        : m_size(std::size_t(sysconf(_SC_PAGESIZE)))
        , m_page(mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {
        if (m_page == MAP_FAILED)
            throw std::system_error(errno, std::generic_category(), "mmap");
        m_object = new (m_page) QObject;
    }
    ~ObjectOnSealedPage() {
        // Does nothing if the test has already destroyed the object; the page itself is unmapped
        // in either case.
        destroy();
        munmap(m_page, m_size);
    }
    Q_DISABLE_COPY_MOVE(ObjectOnSealedPage)

    QObject *object() const { return m_object; }
    void destroy() {
        if (!m_object)
            return;
        // The destructor still reads and writes the object, so it has to run before the page is
        // sealed. The sealed page stays mapped until the end, so no other allocation can take over
        // the address and hide a late call.
        m_object->~QObject();
        m_object = nullptr;
        mprotect(m_page, m_size, PROT_NONE);
    }

private:
    // Declared before m_page because members are initialised in this order and the mmap call uses
    // the size.
    const std::size_t m_size;
    void *const m_page;
    QObject *m_object = nullptr;
};

// Holds the service's thread inside its report of a record, after its look at the receiver and before the
// post, until the test lets it go: the moment a user closing Settings during a download meets by chance.
// Armed, the next copy of the handler made off the main thread (the report's) holds that thread at its next
// allocation, which is the post's.
class ReportHold {
public:
    // holdHere() and the handler's copies have no pointer to the hold and find it through
    // s_current, so only one may exist at a time.
    ReportHold() { s_current = this; }
    ~ReportHold() {
        release(); // a failed test leaves no thread held
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(ReportHold)

    // The progress handler that arms the hold as it is copied.
    struct Handler {
        QList<DownloadProgress> *records;
        explicit Handler(QList<DownloadProgress> *records) : records(records) {}
        // Copies on the main thread pass untouched. The exchange clears the flag as it reads it,
        // so a single copy sets the trap and later ones pass freely. The trap applies to the
        // copying thread alone, leaving the test's own allocations unaffected.
        Handler(const Handler &other) : records(other.records) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread() && s_current &&
                s_current->m_armed.exchange(false))
                test::callBeforeNextAllocationOnThisThread(&ReportHold::holdHere);
        }
        void operator()(const DownloadProgress &progress) const { records->append(progress); }
    };

    void arm() { m_armed = true; }
    bool holding() {
        const std::lock_guard lock(m_mutex);
        return m_holding;
    }
    // Permanent: m_released is never reset, so a thread that arrives after this call does not wait
    // at all.
    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    // Runs on the service's thread, inside its allocation. Setting m_holding under the mutex tells
    // the test that the thread has arrived; the wait gives the mutex up, so holding() and
    // release() can take it meanwhile.
    static void holdHere() {
        ReportHold &hold = *s_current;
        std::unique_lock lock(hold.m_mutex);
        hold.m_holding = true;
        hold.m_changed.wait(lock, [&hold] { return hold.m_released; });
    }

    static inline ReportHold *s_current = nullptr;
    // Atomic because the test's thread sets it and the service's thread clears it, without the
    // mutex.
    std::atomic<bool> m_armed = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_released = false;
};

TEST_F(VisionDownloadTest, a_tab_closed_while_a_record_is_being_posted_to_it_is_never_reached) {
    ObjectOnSealedPage tab;
    QList<DownloadProgress> tabRecords;
    // Installed before the hold exists, so the copies made during this call cannot spring it.
    world.drive(service->setDownloadProgressHandler(tab.object(), ReportHold::Handler(&tabRecords)));
    ReportHold hold;
    hold.arm();
    auto download = service->downloadModel(small); // the hub serves nothing: it fails after its first record
    // Only once the thread is known to be held may the tab go; destroying it earlier would miss
    // the moment under test.
    ASSERT_TRUE(test::waitUntil([&] { return hold.holding(); }));
    tab.destroy(); // the service's thread saw it alive
    hold.release();
    EXPECT_EQ(world.drive(std::move(download)).error(), QStringLiteral("Download failed: HTTP error"));
    // A record wrongly posted to the destroyed tab would surface here, either as a fault on the
    // sealed page or as an entry in tabRecords.
    test::deliverPostedEvents();
    EXPECT_TRUE(tabRecords.isEmpty());
}

TEST_F(VisionDownloadTest, deleting_the_selected_model_selects_the_first_one_left) {
    const QString medium = QStringLiteral("qwen3-vl-4b-q4");
    const QString large = QStringLiteral("qwen3-vl-8b-q4");
    // The ids must be in the catalogue, as the result of find() is dereferenced unchecked. Placing
    // all the files makes each model count as downloaded.
    for (const QString &id : {small, medium, large})
        world.placeFiles(service->modelsDirectory(), id, VisionModel::find(id)->files());
    world.defaults().set(QStringLiteral("llamaCpp.selectedModelId"), medium);
    ConsoleCapture console;
    ASSERT_TRUE(world.drive(service->deleteModel(medium)).ok());
    EXPECT_TRUE(console.contains(QStringLiteral("🗑️ Deleted model: ") + medium));
    // The remaining models keep their order, small before large, which is why small becomes the
    // selected one.
    EXPECT_EQ(service->downloadedModels(), (QStringList{small, large}));
    EXPECT_EQ(world.defaults().string(QStringLiteral("llamaCpp.selectedModelId")), small);
    // An id outside the catalogue never names a folder to remove.
    QDir().mkpath(service->modelsDirectory() + QStringLiteral("/../keep"));
    // Taken as a folder name, ".." would mean the parent of the models directory and take that
    // directory with it. The call still reports success, so the check below is what shows nothing
    // was removed.
    EXPECT_TRUE(world.drive(service->deleteModel(QStringLiteral(".."))).ok());
    EXPECT_TRUE(QFileInfo::exists(service->modelsDirectory()));
}

// The same service is used throughout: first the hub has no such file, then it serves it. The
// second attempt succeeding shows that a failure does not block a retry.
TEST(EmbeddingDownloadTest, a_missing_file_fails_with_its_status) {
    test::InferenceTestEnvironment world;
    LoopbackFileServer hub;
    InferenceEnvironment environment = world.environment();
    environment.modelHub = hub.base();
    TextEmbeddingService service(environment);
    ConsoleCapture console;
    EXPECT_EQ(world.drive(service.downloadModel(QStringLiteral("embeddinggemma-300m"))).error(),
              QStringLiteral("Download failed: HTTP 404"));
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Embedding model download HTTP error: 404")));

    hub.serve(QStringLiteral("/ggml-org/embeddinggemma-300M-GGUF/resolve/main/embeddinggemma-300M-Q8_0.gguf"),
              QByteArray(64, 'e'));
    ASSERT_TRUE(world.drive(service.downloadModel(QStringLiteral("embeddinggemma-300m"))).ok());
    EXPECT_EQ(service.downloadedModels(), QStringList{QStringLiteral("embeddinggemma-300m")});
    // The finished download has also been stored as the selected embedding model, with no separate
    // call to select it.
    EXPECT_EQ(world.defaults().string(QStringLiteral("textEmbedding.selectedModelId")),
              QStringLiteral("embeddinggemma-300m"));
    EXPECT_EQ(world.drive(service.downloadModel(QStringLiteral("x"))).error(),
              QStringLiteral("Embedding model 'x' not found"));
}

} // namespace
