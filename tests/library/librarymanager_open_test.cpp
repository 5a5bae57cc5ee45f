/*
 * Checks what a library manager does when it opens, switches and closes libraries, and how it
 * handles their settings, registry record and text embeddings. Many tests first write rows through
 * a separate database object, let it go, open the library and then compare the manager's state.
 * Some close the library again and read the rows back. Event order is checked against the shared
 * log, and the recording services keep what the manager handed to them. Work that goes on after an
 * open has returned, such as loading embeddings, has to be waited for.
 */
#include "librarymanagerfixture.h"

#include "library/assetlookup.h"
#include "library/librarybuildthreads.h"
#include "library/librarynotification.h"
#include "model/embeddingcacheentries.h"
#include "platform/blockingwait.h"
#include "storage/librarydatabase.h"
#include "support/heldthreadpool.h"
#include "support/poolstart.h"
#include "support/qtprinters.h"
#include "support/semaphore.h"
#include "support/sharedchunks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// The events of a successful open in their required order, for a library without stored assets.
// The two smart collections are the built-in ones, which an open adds to an empty database before
// it logs the counts. The paused line is there because the default settings do not ask for
// automatic queueing.
QStringList openingEvents(const QString &name, const QString &path) {
    return {
        QStringLiteral("📁 Opening library: %1 at %2").arg(name, path),
        QStringLiteral("📀 Loaded 0 assets, 0 folders, 0 tags, 2 smart collections from database"),
        QStringLiteral("🤖 All assets already processed"),
        QStringLiteral("🤖 Auto queue for untagged assets is paused for this library"),
        QStringLiteral("visionServer.prestartVisionServer"),
        QStringLiteral("registry.currentLibrary ") + name,
        QStringLiteral("post libraryDidOpen"),
        QStringLiteral("captureInbox.startProcessingIfNeeded"),
    };
}

// The events of a close in their required order. The libraryDidClose post comes last, after the
// services have been stopped and the caches emptied, so whoever receives it finds that work done.
QStringList closingEvents(const QString &name) {
    return {
        QStringLiteral("📁 Closing library: ") + name, QStringLiteral("post assetProcessingStateChanged"),
        QStringLiteral("visionServer.stopServer"),    QStringLiteral("labelAnalysis.stopProcessing"),
        QStringLiteral("thumbnailCache.removeAll"),   QStringLiteral("textEmbedding.clearEmbeddingCache"),
        QStringLiteral("post libraryDidClose"),
    };
}

// Builds an asset that has no caption, embedding or recorded failure, so it counts as never
// analysed. Both dates are the same. Only the record is made: no image file is put at the path,
// and the tests do not need one.
Asset storedAsset(const QString &name, const QDateTime &date) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.filePath = QStringLiteral("2024/01/") + name;
    asset.dateAdded = date;
    asset.dateModified = date;
    return asset;
}

// The colour keeps its default value, so a test that depends on the colour has to set it
// afterwards.
SmartCollection storedCollection(const Uuid &id, const QString &name, const QString &icon,
                                 const QDateTime &date) {
    SmartCollection collection;
    collection.id = id;
    collection.name = name;
    collection.icon = icon;
    collection.dateCreated = date;
    collection.dateModified = date;
    return collection;
}

// Writes straight into a library's database, as an earlier session would have left it.
class StoredDatabase final {
public:
    // Uses EXPECT because the fatal ASSERT macros return from the function, which a constructor
    // does not allow. A failed open is therefore reported, but the test goes on. Tests keep the
    // object in a block of its own where the manager opens the same database afterwards.
    explicit StoredDatabase(const Library &library) {
        EXPECT_TRUE(m_database.openDatabase(library.databaseURL()));
    }
    // The wrapper keeps ownership, so the pointer is valid only as long as the wrapper lives.
    LibraryDatabase *operator->() { return &m_database; }

private:
    LibraryDatabase m_database;
};

// Keeps the order of the collections, which the callers compare unless they sort the ids first.
QList<Uuid> idsOf(const QList<SmartCollection> &collections) {
    QList<Uuid> ids;
    for (const SmartCollection &collection : collections)
        ids.append(collection.id);
    return ids;
}

// Rows with these two ids are deleted when a library opens. Parsing gives an optional, which is
// dereferenced unchecked because the literals are well-formed ids.
const Uuid retiredRecentID = *Uuid::parse(u"00000000-0000-0000-0000-000000000002");
const Uuid retiredOtherID = *Uuid::parse(u"00000000-0000-0000-0000-000000000004");

TEST_F(LibraryManagerTest, opening_then_switching_logs_and_posts_every_step_in_order) {
    const Library first = makeLibrary(QStringLiteral("Alpha"));
    const Library second = makeLibrary(QStringLiteral("Beta"));

    ASSERT_TRUE(open(first));
    // The open returns before its embeddings have finished loading. Waiting here keeps that
    // background work from running into the switch that follows.
    ASSERT_TRUE(waitUntil([this] { return !manager->isEmbeddingCacheLoading.get(); }));
    ASSERT_TRUE(open(second));

    // Opening the second library closes the first on its own, so the first one's closing events
    // stand between the two openings although the test never calls close.
    const QStringList expected = openingEvents(first.name, libraryPath(first)) + closingEvents(first.name) +
                                 openingEvents(second.name, libraryPath(second));
    EXPECT_EQ(orderedEvents(), expected);
    EXPECT_EQ(manager->currentLibrary.get(), second);
    EXPECT_TRUE(manager->isLoaded.get());
    EXPECT_TRUE(manager->captureImportsReady.get());
    EXPECT_FALSE(manager->isOpeningLibrary.get());
    // The registry has to follow the switch too, since it decides which library opens at the next
    // start.
    EXPECT_EQ(store->currentLibrary()->id, second.id);
}

TEST_F(LibraryManagerTest, opening_creates_the_library_folders) {
    const Library library = makeLibrary(QStringLiteral("Fresh"));
    ASSERT_TRUE(open(library));

    const QDir root(libraryPath(library));
    EXPECT_TRUE(root.exists(QStringLiteral("Library/Assets")));
    EXPECT_TRUE(root.exists(QStringLiteral("Library/Thumbnails")));
    EXPECT_TRUE(root.exists(QStringLiteral("tarvel.sqlite")));
}

TEST_F(LibraryManagerTest, closing_with_no_library_open_does_nothing) {
    close();

    // Not even the closing line or the libraryDidClose post may appear when there is nothing to
    // close.
    EXPECT_TRUE(log.events().isEmpty());
    EXPECT_FALSE(manager->currentLibrary.get());
}

TEST_F(LibraryManagerTest, opens_and_closes_run_one_after_another) {
    const Library first = makeLibrary(QStringLiteral("Alpha"));
    const Library second = makeLibrary(QStringLiteral("Beta"));

    // Both start before either has finished; the second waits for the first instead of interleaving with it.
    QCoro::Task<VoidResult> openingFirst = manager->openLibrary(first);
    QCoro::Task<VoidResult> openingSecond = manager->openLibrary(second);
    // The close is started third and so has to act on the second library, not on whichever library
    // is open at the moment of the call.
    QCoro::Task<void> closing = manager->closeLibrary();
    EXPECT_TRUE(blockingWait(std::move(openingFirst)));
    EXPECT_TRUE(blockingWait(std::move(openingSecond)));
    blockingWait(std::move(closing));

    // The second open brings its own close of the first library, so two opens and one close give
    // four blocks of events: Alpha opens, Alpha closes, Beta opens, Beta closes.
    const QStringList expected = openingEvents(first.name, libraryPath(first)) + closingEvents(first.name) +
                                 openingEvents(second.name, libraryPath(second)) + closingEvents(second.name);
    EXPECT_EQ(orderedEvents(), expected);
    EXPECT_FALSE(manager->isOpeningLibrary.get());
}

TEST_F(LibraryManagerTest, loads_the_stored_library_and_counts_collections_after_reconciling) {
    const Library library = makeLibrary(QStringLiteral("Stored"));
    QList<Uuid> assetIDs;
    {
        StoredDatabase stored(library);
        for (const QString &name :
             {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}) {
            const Asset asset = storedAsset(name, clock.now());
            assetIDs.append(asset.id);
            ASSERT_TRUE(stored->insertAsset(asset));
        }
        ASSERT_TRUE(
            stored->insertTag(Tag{Uuid::create(), QStringLiteral("one"), TagColor::blue, clock.now()}));
        ASSERT_TRUE(
            stored->insertTag(Tag{Uuid::create(), QStringLiteral("two"), TagColor::red, clock.now()}));
    }

    ASSERT_TRUE(open(library));

    // No collection was stored, yet the line counts two: the built-in ones are added before the
    // counting.
    EXPECT_TRUE(log.events().contains(
        QStringLiteral("📀 Loaded 3 assets, 0 folders, 2 tags, 2 smart collections from database")));
    QList<Uuid> loadedIDs;
    for (const Asset &asset : manager->assets.get())
        loadedIDs.append(asset.id);
    // The assets share one date, so their loaded order has to match the order in which they were
    // inserted.
    EXPECT_EQ(loadedIDs, assetIDs);
    EXPECT_EQ(manager->tags.get().size(), 2);
    // None of the three was ever analysed, so all go to the label analysis, each with its thumbnail.
    ASSERT_EQ(recording.labelAnalysisBatch.size(), 3);
    const ProcessingItem &item = recording.labelAnalysisBatch.first();
    EXPECT_EQ(item.assetID, assetIDs.first());
    // The thumbnail is named after the asset's id, whereas the original below keeps its stored
    // relative path. A stored "2024/01/a.png" becomes "Library/Assets/2024/01/a.png" under the
    // library's folder.
    EXPECT_EQ(item.thumbnailURL.toLocalFile(), libraryPath(library) + QStringLiteral("/Library/Thumbnails/") +
                                                   item.assetID.toString() + QStringLiteral(".jpg"));
    EXPECT_EQ(item.originalURL->toLocalFile(),
              libraryPath(library) + QStringLiteral("/Library/Assets/2024/01/a.png"));
}

TEST_F(LibraryManagerTest, queues_uncaptioned_assets_when_the_library_asks_for_it) {
    const Library library = makeLibrary(QStringLiteral("Queue"));
    Asset captioned = storedAsset(QStringLiteral("captioned.png"), clock.now());
    captioned.aiCaption = QStringLiteral("A login screen");
    Asset uncaptioned = storedAsset(QStringLiteral("plain.png"), clock.now());
    Asset trashed = storedAsset(QStringLiteral("trashed.png"), clock.now());
    trashed.isInTrash = true;
    {
        StoredDatabase stored(library);
        for (const Asset &asset : {captioned, uncaptioned, trashed})
            ASSERT_TRUE(stored->insertAsset(asset));
    }
    LibrarySettings settings;
    settings.autoProcessUntaggedOnLibraryOpen = true;
    // The settings file must exist before the open, which reads it to decide whether to queue.
    ASSERT_TRUE(LibraryStore::saveSettings(library, settings));

    ASSERT_TRUE(open(library));

    // Of the three stored assets one already has a caption and one is in the trash, which leaves
    // exactly one to queue.
    EXPECT_TRUE(
        log.events().contains(QStringLiteral("🤖 Queueing 1 untagged assets for vision processing")));
    EXPECT_EQ(manager->visionQueue().queueTotalAtStart().get(), 1);
    EXPECT_TRUE(manager->visionQueue().processingStates().get().contains(uncaptioned.id));
    EXPECT_EQ(manager->librarySettings.get(), settings);
}

// An uncaptioned asset whose last analysis failed, and whether an open that queues the uncaptioned assets
// brings it back, under the selected model of the recording services ("recording-model").
struct FailedAtOpen {
    const char *what;
    AnalysisFailure::Cause cause;
    // Name of the model recorded with the failure. It is compared with the model selected at the
    // time of the open.
    const char *failedUnder;
    // The expected result: whether the asset is in the vision queue after the open.
    bool queued;
};

// GoogleTest finds this function through the namespace of the parameter type and uses it to print
// the parameter in its messages. Moved to another namespace it would no longer be found, and a
// failing case would lose its readable name.
void PrintTo(const FailedAtOpen &failed, std::ostream *out) {
    *out << failed.what;
}

// Joins the library fixture with GoogleTest's parameter interface, so that one test body runs once
// for each row of the suite below and reads it through GetParam.
class FailedAnalysisAtOpenTest : public LibraryManagerTest,
                                 public testing::WithParamInterface<FailedAtOpen> {};

// A failure the model caused would only come again under that model: an open queues it under another one,
// and a failure where no model ran, at any open.
TEST_P(FailedAnalysisAtOpenTest, an_open_queues_a_failed_analysis_again_only_where_it_may_pass) {
    const Library library = makeLibrary(QStringLiteral("Queue"));
    Asset failed = storedAsset(QStringLiteral("failed.png"), clock.now());
    failed.analysisFailure = AnalysisFailure{QStringLiteral("Invalid model response: not JSON"),
                                             GetParam().cause, QLatin1String(GetParam().failedUnder)};
    {
        StoredDatabase stored(library);
        ASSERT_TRUE(stored->insertAsset(failed));
    }
    // Without this setting an open would queue no uncaptioned asset at all, and the cases that
    // expect queueing would fail for the wrong reason.
    LibrarySettings settings;
    settings.autoProcessUntaggedOnLibraryOpen = true;
    ASSERT_TRUE(LibraryStore::saveSettings(library, settings));

    ASSERT_TRUE(open(library));

    EXPECT_EQ(manager->visionQueue().processingStates().get().contains(failed.id), GetParam().queued);
}

// The first two rows differ only in the model name, the first and third only in the cause.
// Together they show that an asset is held back only if the model was to blame and is still the
// selected one.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedAnalysisAtOpenTest,
    testing::Values(
        FailedAtOpen{"the model selected now", AnalysisFailure::Cause::model, "recording-model", false},
        FailedAtOpen{"another model", AnalysisFailure::Cause::model, "former-model", true},
        FailedAtOpen{"no model ran", AnalysisFailure::Cause::server, "recording-model", true}));

TEST_F(LibraryManagerTest, loads_stored_embeddings_in_the_background_and_announces_them) {
    const Library library = makeLibrary(QStringLiteral("Embeddings"));
    const Asset asset = storedAsset(QStringLiteral("a.png"), clock.now());
    // The length is given because the bytes contain zeros. Without it the constructor would stop
    // at the first zero and yield an empty array.
    const QByteArray vector("\x00\x00\x80\x3f\x00\x00\x00\x40", 8);
    {
        StoredDatabase stored(library);
        ASSERT_TRUE(stored->insertAsset(asset));
        ASSERT_TRUE(stored->updateEmbedding(asset.id, vector));
    }

    ASSERT_TRUE(open(library));
    // The open has already returned by now, so the post is the sign that the cache has been
    // filled.
    ASSERT_TRUE(waitUntil([this] { return postsOf(LibraryNotification::textEmbeddingsDidLoad) == 1; }));

    EXPECT_FALSE(manager->isEmbeddingCacheLoading.get());
    // Has to be fatal, because calling first on an empty list is undefined.
    ASSERT_EQ(recording.embeddingCache.size(), 1);
    EXPECT_EQ(recording.embeddingCache.first().first, asset.id);
    EXPECT_EQ(recording.embeddingCache.first().second, vector);
}

TEST_F(LibraryManagerTest, closing_empties_the_library_and_leaves_no_pending_assets_post) {
    const Library library = makeLibrary(QStringLiteral("Closing"));
    {
        StoredDatabase stored(library);
        ASSERT_TRUE(stored->insertAsset(storedAsset(QStringLiteral("a.png"), clock.now())));
    }
    LibrarySettings settings;
    // A size other than the default, so that the check for default settings after the close shows
    // a real reset.
    settings.thumbnailSize = 320;
    ASSERT_TRUE(LibraryStore::saveSettings(library, settings));
    ASSERT_TRUE(open(library));
    ASSERT_EQ(manager->assets.get().size(), 1);

    // Schedules a post that is still waiting when the close begins. The close has to drop it, or
    // listeners would hear of changed assets in a library that is gone.
    manager->notifyAssetsDidChange(false);
    close();
    // Moves the clock on so that a post still waiting would come due before the count below.
    clock.advance(1s);

    EXPECT_EQ(postsOf(LibraryNotification::libraryAssetsDidChange), 0);
    EXPECT_EQ(postsOf(LibraryNotification::libraryDidClose), 1);
    EXPECT_FALSE(manager->currentLibrary.get());
    EXPECT_FALSE(manager->isLoaded.get());
    EXPECT_FALSE(manager->captureImportsReady.get());
    EXPECT_TRUE(manager->assets.get().isEmpty());
    EXPECT_TRUE(manager->smartCollections.get().isEmpty());
    EXPECT_EQ(manager->librarySettings.get(), LibrarySettings{});
    EXPECT_FALSE(manager->assetsDirectory());
    EXPECT_FALSE(blockingWait(database.currentDatabaseURL()));
    // The registry still names the library, so that it opens again at the next start.
    EXPECT_EQ(store->currentLibrary()->id, library.id);
}

TEST_F(LibraryManagerTest, an_empty_database_gets_both_built_in_collections_in_definition_order) {
    const Library library = makeLibrary(QStringLiteral("Empty"));
    ASSERT_TRUE(open(library));
    // Closed first, so that the rows are read from the database by a separate object and not taken
    // from the manager's memory.
    close();

    const QList<SmartCollection> &builtIns = SmartCollection::builtInCollections();
    StoredDatabase stored(library);
    EXPECT_EQ(*stored->fetchAllSmartCollections(), builtIns);
}

TEST_F(LibraryManagerTest, reconciling_drops_retired_collections_and_keeps_user_collections_first) {
    const Library library = makeLibrary(QStringLiteral("Retired"));
    const SmartCollection mine =
        storedCollection(Uuid::create(), QStringLiteral("Mine"), QStringLiteral("star"), clock.now());
    {
        StoredDatabase stored(library);
        ASSERT_TRUE(stored->insertSmartCollection(mine));
        for (const Uuid &retired : {retiredRecentID, retiredOtherID})
            ASSERT_TRUE(stored->insertSmartCollection(
                storedCollection(retired, QStringLiteral("Old"), QStringLiteral("clock"), clock.now())));
    }

    ASSERT_TRUE(open(library));

    const QList<SmartCollection> &builtIns = SmartCollection::builtInCollections();
    // The user's own collection comes first and the built-in ones follow in their defined order.
    // The two retired ones are missing.
    const QList<Uuid> expected = {mine.id, builtIns[0].id, builtIns[1].id};
    EXPECT_EQ(idsOf(manager->smartCollections.get()), expected);
    close();
    StoredDatabase stored(library);
    QList<Uuid> storedIDs = idsOf(*stored->fetchAllSmartCollections());
    // Both lists are sorted because this check is about which rows remain, not about their order.
    // The order was checked in memory above.
    std::sort(storedIDs.begin(), storedIDs.end());
    QList<Uuid> expectedStored = expected;
    std::sort(expectedStored.begin(), expectedStored.end());
    EXPECT_EQ(storedIDs, expectedStored);
}

TEST_F(LibraryManagerTest, a_built_in_is_replaced_whole_only_when_its_look_differs) {
    const Library library = makeLibrary(QStringLiteral("Look"));
    const SmartCollection &recent = SmartCollection::builtInCollections()[0];
    const SmartCollection &untagged = SmartCollection::builtInCollections()[1];
    const QDateTime then = clock.now().addDays(-30);
    // Name, icon and dates all differ from the definition. The differing icon is what calls for
    // the replacement, and the name and dates are then replaced with it.
    SmartCollection oldLook =
        storedCollection(recent.id, QStringLiteral("Renamed recent"), QStringLiteral("old"), then);
    // A copy of the definition with only its name and dates changed. Icon and colour still match,
    // so the stored row must survive with the user's name.
    SmartCollection sameLook = untagged;
    sameLook.name = QStringLiteral("My untagged");
    sameLook.dateCreated = then;
    sameLook.dateModified = then;
    {
        StoredDatabase stored(library);
        ASSERT_TRUE(stored->insertSmartCollection(oldLook));
        ASSERT_TRUE(stored->insertSmartCollection(sameLook));
    }

    ASSERT_TRUE(open(library));

    const QList<SmartCollection> expected = {recent, sameLook};
    EXPECT_EQ(manager->smartCollections.get(), expected);
    close();
    StoredDatabase stored(library);
    QList<SmartCollection> rows = *stored->fetchAllSmartCollections();
    // Sorted by id on both sides, because only the content of the rows matters here. Whole
    // collections are compared, so a change in a name or date would show.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    QList<SmartCollection> expectedRows = expected;
    std::sort(expectedRows.begin(), expectedRows.end(),
              [](const auto &a, const auto &b) { return a.id < b.id; });
    EXPECT_EQ(rows, expectedRows);
}

TEST_F(LibraryManagerTest, a_built_in_whose_icon_or_colour_alone_differs_is_replaced) {
    const SmartCollection &recent = SmartCollection::builtInCollections()[0];
    // Picks a colour that is sure to differ whatever the definition uses: blue if it is red,
    // otherwise red.
    const SmartCollectionColor otherColor =
        recent.color == SmartCollectionColor::red ? SmartCollectionColor::blue : SmartCollectionColor::red;
    struct Case {
        QString icon;
        SmartCollectionColor color;
    };
    // Changes one property per round. The first round has a foreign icon with the right colour,
    // the second the right icon with a foreign colour, so neither check can hide behind the other.
    for (const Case &tested : {Case{QStringLiteral("old"), recent.color}, Case{recent.icon, otherColor}}) {
        SCOPED_TRACE(tested.icon.toStdString());
        // The icon is part of the name, so each round gets a library with a name of its own. The
        // second open also closes the library of the first round.
        const Library library = makeLibrary(QStringLiteral("Look ") + tested.icon);
        SmartCollection stored =
            storedCollection(recent.id, QStringLiteral("Renamed recent"), tested.icon, clock.now().addDays(-3));
        stored.color = tested.color;
        {
            StoredDatabase database(library);
            ASSERT_TRUE(database->insertSmartCollection(stored));
        }

        ASSERT_TRUE(open(library));

        ASSERT_FALSE(manager->smartCollections.get().isEmpty());
        // The whole collection is compared, so the stored name "Renamed recent" has to be gone
        // too.
        EXPECT_EQ(manager->smartCollections.get().first(), recent);
    }
}

TEST_F(LibraryManagerTest, opening_removes_a_staging_folder_left_by_a_stopped_regeneration) {
    const Library library = makeLibrary(QStringLiteral("Stopped"));
    const QString staging = libraryPath(library) + QStringLiteral("/Library/Thumbnails/.regenerating");
    ASSERT_TRUE(QDir().mkpath(staging));
    // Puts a file into the staging folder, so that removing only an empty folder would not be
    // enough.
    QFile leftover(staging + QStringLiteral("/") + Uuid::create().toString() + QStringLiteral(".jpg"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    ASSERT_TRUE(open(library));

    EXPECT_FALSE(QFileInfo::exists(staging));
    // The staging folder lies inside the thumbnails folder, so the clean-up must not take its
    // parent along.
    EXPECT_TRUE(QFileInfo::exists(libraryPath(library) + QStringLiteral("/Library/Thumbnails")));
}

TEST_F(LibraryManagerTest, a_database_that_cannot_be_opened_leaves_no_library_open) {
    const Library working = makeLibrary(QStringLiteral("Working"));
    const Library broken = makeLibrary(QStringLiteral("Broken"));
    ASSERT_TRUE(QDir().mkpath(libraryPath(broken)));
    QFile garbage(libraryPath(broken) + QStringLiteral("/tarvel.sqlite"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // These bytes lack the header that every SQLite database starts with, so the file exists but
    // cannot be used as a database.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    ASSERT_TRUE(open(working));
    // Drops the events of the successful open, so that the absence of libraryDidOpen and the
    // others below refers to the failed open alone.
    log.clear();

    const VoidResult opened = open(broken);

    ASSERT_FALSE(opened);
    EXPECT_FALSE(opened.error().isEmpty());
    const QStringList events = orderedEvents();
    EXPECT_TRUE(events.contains(QStringLiteral("❌ Database initialization failed: ") + opened.error()));
    EXPECT_TRUE(events.contains(QStringLiteral("post libraryDidClose")));
    EXPECT_FALSE(events.contains(QStringLiteral("post libraryDidOpen")));
    EXPECT_FALSE(events.contains(QStringLiteral("visionServer.prestartVisionServer")));
    EXPECT_FALSE(events.contains(QStringLiteral("captureInbox.startProcessingIfNeeded")));
    // The working library is not brought back after the failure: the switch has already closed it,
    // and the manager ends with no library at all.
    EXPECT_FALSE(manager->currentLibrary.get());
    EXPECT_FALSE(manager->isLoaded.get());
    EXPECT_FALSE(manager->isOpeningLibrary.get());
    EXPECT_FALSE(manager->captureImportsReady.get());
    EXPECT_TRUE(manager->assets.get().isEmpty());
    EXPECT_EQ(manager->librarySettings.get(), LibrarySettings{});
    // The failed open does not reach the registry, which still names the last library that opened
    // properly.
    EXPECT_EQ(store->currentLibrary()->id, working.id);
}

TEST_F(LibraryManagerTest, a_failed_reconciliation_write_fails_the_open_and_keeps_earlier_writes) {
    const Library library = makeLibrary(QStringLiteral("Refusing"));
    {
        StoredDatabase stored(library);
        // Must come before the trigger is created, because the trigger would refuse this insert as
        // well.
        ASSERT_TRUE(stored->insertSmartCollection(
            storedCollection(retiredRecentID, QStringLiteral("Old"), QStringLiteral("clock"), clock.now())));
        // The trigger refuses inserts but not deletions. Reconciling can therefore remove the
        // retired row and then fails when it stores the built-in collections.
        ASSERT_TRUE(stored->dbPool()->write([](SqliteConnection &connection) {
            return connection.execute(
                QStringLiteral("CREATE TRIGGER refuseCollections BEFORE INSERT ON "
                               "smartCollections BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }));
    }

    const VoidResult opened = open(library);

    ASSERT_FALSE(opened);
    // The trigger's own message has to reach the caller, which shows that the open failed at that
    // write and not somewhere earlier.
    EXPECT_TRUE(opened.error().contains(QStringLiteral("refused")));
    EXPECT_TRUE(manager->smartCollections.get().isEmpty());
    EXPECT_FALSE(manager->currentLibrary.get());
    StoredDatabase stored(library);
    EXPECT_TRUE(stored->fetchAllSmartCollections()->isEmpty()); // the retired row's deletion stayed
}

TEST_F(LibraryManagerTest, built_ins_are_stored_together_so_an_open_cut_short_between_them_stores_neither) {
    const Library library = makeLibrary(QStringLiteral("Halfway"));
    // The trigger compares this text with the id column. If it did not match the stored form, the
    // trigger would not fire and the first open would succeed.
    const QString untaggedID = SmartCollection::builtInCollections()[1].id.toString();
    {
        StoredDatabase stored(library);
        // Refuses only the second built-in collection, so an insert of the first one alone would
        // go through. If the two were written separately, the first would remain after the
        // failure.
        ASSERT_TRUE(stored->dbPool()->write([&](SqliteConnection &connection) {
            return connection.execute(QStringLiteral("CREATE TRIGGER refuseUntagged BEFORE INSERT ON "
                                                     "smartCollections WHEN NEW.id = '%1' "
                                                     "BEGIN SELECT RAISE(ABORT, 'cut short'); END")
                                          .arg(untaggedID));
        }));
    }
    ASSERT_FALSE(open(library));
    {
        StoredDatabase stored(library);
        // No row at all may remain. A lone first collection would show that the two were not
        // written as one unit.
        EXPECT_TRUE(stored->fetchAllSmartCollections()->isEmpty());
        // With the trigger gone the same library can be opened again, which shows that the failed
        // open left nothing behind that prevents a later one.
        ASSERT_TRUE(stored->dbPool()->write([](SqliteConnection &connection) {
            return connection.execute(QStringLiteral("DROP TRIGGER refuseUntagged"));
        }));
    }

    ASSERT_TRUE(open(library));

    const QList<SmartCollection> &builtIns = SmartCollection::builtInCollections();
    EXPECT_EQ(manager->smartCollections.get(), builtIns);
    close();
    StoredDatabase stored(library);
    EXPECT_EQ(*stored->fetchAllSmartCollections(), builtIns);
}

TEST_F(LibraryManagerTest, a_write_while_the_open_library_has_no_database_fails_aloud) {
    ASSERT_TRUE(open(makeLibrary(QStringLiteral("Closing"))));
    // Late in a close the database is closed while the library is still current; an edit made then cannot
    // be kept and must not be reported as saved.
    recording.whileClearingEmbeddings = [this] {
        manager->createFolder(QStringLiteral("Late"));
    };

    close();

    // The edit runs inside the close, at the step that clears the embedding cache, so both its
    // failure and any false success would be in the log by now.
    const QStringList events = log.events();
    EXPECT_TRUE(events.contains(
        QStringLiteral("⚠️ Failed to create folder: The library's database is not open")));
    EXPECT_FALSE(events.contains(QStringLiteral("📁 Created folder: Late")));
}

TEST_F(LibraryManagerTest, saving_settings_writes_the_file_and_announces_the_change) {
    LibrarySettings settings;
    settings.enableSemanticSearch = false;
    settings.thumbnailSize = 280;

    EXPECT_TRUE(manager->updateLibrarySettings(settings).ok()) << "nothing to store without a library";
    // The call reports success, yet the settings in memory stay at their defaults and nothing is
    // announced.
    EXPECT_EQ(manager->librarySettings.get(), LibrarySettings{});
    EXPECT_EQ(postsOf(LibraryNotification::librarySettingsDidChange), 0);

    const Library library = makeLibrary(QStringLiteral("Settings"));
    ASSERT_TRUE(open(library));
    EXPECT_TRUE(manager->updateLibrarySettings(settings).ok());

    EXPECT_EQ(manager->librarySettings.get(), settings);
    // Reads the file back through the store, independently of the copy the manager holds.
    EXPECT_EQ(LibraryStore::loadSettings(library), settings);
    // The count covers the whole test, so it also confirms that the first call, made without a
    // library, posted nothing.
    EXPECT_EQ(postsOf(LibraryNotification::librarySettingsDidChange), 1);
}

TEST_F(LibraryManagerTest, settings_that_cannot_be_saved_stay_in_memory_and_are_announced) {
    const Library library = makeLibrary(QStringLiteral("Unwritable"));
    ASSERT_TRUE(open(library));
    // A folder with the name of the settings file stands in the way of writing it. It is made
    // after the open, so only the saving is disturbed.
    ASSERT_TRUE(QDir().mkpath(libraryPath(library) + QStringLiteral("/settings.json")));
    LibrarySettings settings;
    settings.autoOptimizeOnImport = true;

    const VoidResult saved = manager->updateLibrarySettings(settings);

    EXPECT_FALSE(saved.ok()) << "the caller learns that the file was not written";
    // The new settings stay in force for the session although the file was not written, and they
    // are announced like saved ones.
    EXPECT_EQ(manager->librarySettings.get(), settings);
    EXPECT_EQ(postsOf(LibraryNotification::librarySettingsDidChange), 1);
    const QStringList events = log.events();
    // Only the start of the line is compared, because the reason after it comes from the failed
    // write and may vary.
    EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("⚠️ Failed to save library settings: "));
    }));
}

TEST_F(LibraryManagerTest, takes_over_the_registry_record_after_a_rename) {
    const Library library = makeLibrary(QStringLiteral("Before"));
    ASSERT_TRUE(open(library));

    // Changes the registry only. The manager has to notice and take the record over by itself,
    // which is why the test waits for the post.
    EXPECT_TRUE(store->updateLibrary(library.id, QStringLiteral("After"), LibraryColor::red));
    ASSERT_TRUE(waitUntil([this] { return postsOf(LibraryNotification::libraryInfoDidChange) == 1; }));

    EXPECT_EQ(manager->currentLibrary.get()->name, QStringLiteral("After"));
    EXPECT_EQ(manager->currentLibrary.get()->color, LibraryColor::red);
    EXPECT_EQ(manager->currentLibrary.get(), store->currentLibrary());
}

TEST_F(LibraryManagerTest, ignores_a_registry_record_of_another_library) {
    const Library library = makeLibrary(QStringLiteral("Mine"));
    ASSERT_TRUE(open(library));
    // The registry now names a library that is not the open one. Taking its record over would give
    // the open library another one's identity.
    store->setCurrentLibrary(makeLibrary(QStringLiteral("Other")));

    manager->refreshCurrentLibraryInfo();

    EXPECT_EQ(manager->currentLibrary.get(), library);
    EXPECT_EQ(postsOf(LibraryNotification::libraryInfoDidChange), 0);
}

TEST_F(LibraryManagerTest, the_embedding_cache_gets_the_loaded_assets_own_embeddings_outside_the_trash) {
    const Library library = makeLibrary(QStringLiteral("Shared embeddings"));
    Asset kept = storedAsset(QStringLiteral("kept.png"), clock.now());
    // The two embeddings are filled with different bytes, so that one taken from the wrong asset
    // would be noticed.
    kept.embedding = QByteArray(3072, '\x01');
    Asset trashed = storedAsset(QStringLiteral("trashed.png"), clock.now());
    trashed.embedding = QByteArray(3072, '\x02');
    trashed.isInTrash = true;
    {
        StoredDatabase stored(library);
        ASSERT_TRUE(stored->insertAssets({kept, trashed}));
    }

    ASSERT_TRUE(open(library));
    ASSERT_TRUE(waitUntil([this] { return postsOf(LibraryNotification::textEmbeddingsDidLoad) == 1; }));

    // One entry for two stored embeddings: the asset in the trash is left out.
    ASSERT_EQ(recording.embeddingCache.size(), 1);
    EXPECT_EQ(recording.embeddingCache.first().first, kept.id);
    EXPECT_EQ(recording.embeddingCache.first().second, *kept.embedding);
    // The same bytes as the loaded asset's, not a copy read again.
    const AssetList loaded = manager->assets.get();
    const auto asset = std::find_if(loaded.cbegin(), loaded.cend(), [&kept](const Asset &a) { return a.id == kept.id; });
    // Guards the dereferences below, both of the iterator and of the optional embedding.
    ASSERT_TRUE(asset != loaded.cend() && asset->embedding);
    // Compares addresses, not contents. Qt's byte arrays share their data when copied, so equal
    // pointers mean that the cache holds no second copy of the embedding in memory.
    EXPECT_EQ(recording.embeddingCache.first().second.constData(), asset->embedding->constData());
}

// An edit while the stored embeddings are gathered reaches the cache: made before the gathering reads its
// copy of the list, or after it has read it and before the cache is filled from what it read. Either way
// the edit copies one chunk of the list at most.
TEST_F(LibraryManagerTest, an_edit_while_the_embeddings_are_gathered_copies_one_chunk_and_the_cache_takes_it) {
    ASSERT_TRUE(open(makeLibrary(QStringLiteral("Gathered"))));
    // Waits for the load that belongs to the open, so that its post cannot be taken for one of the
    // loads started below.
    ASSERT_TRUE(waitUntil([this] { return postsOf(LibraryNotification::textEmbeddingsDidLoad) == 1; }));
    const QByteArray embedding(3072, '\x01'); // shared by every asset
    const struct {
        const char *edit;
        std::function<void(LibraryManager &, const Uuid &)> make;
        // Number of cache entries expected after the edit: still 20,000 when only the favourite
        // flag changes, and 19,999 when one asset loses its embedding.
        qsizetype cachedAfter;
    } edits[] = {
        {"a favourite", [](LibraryManager &library, const Uuid &id) { library.toggleFavorite(id); }, 20'000},
        {"the embedding taken off",
         [](LibraryManager &library, const Uuid &id) {
             // Works on a copy of the asset and hands it back through updateAsset, so the list
             // changes by way of the manager as it would for a real edit.
             std::optional<Asset> edited = assetWithID(library.assets.get(), id);
             edited->embedding.reset();
             library.updateAsset(*edited);
         },
         19'999},
    };
    enum class Moment { beforeTheGatheringReads, afterTheGatheringRead };
    // Posts seen so far, starting with the one from the open. Each round waits for one more, so
    // the four rounds end at five.
    int loads = 1;
    for (const Moment moment : {Moment::beforeTheGatheringReads, Moment::afterTheGatheringRead}) {
        for (const auto &edit : edits) {
            SCOPED_TRACE(std::string(edit.edit) +
                         (moment == Moment::beforeTheGatheringReads ? ", before the gathering reads"
                                                                    : ", after the gathering read"));
            QList<Asset> many;
            for (int number = 0; number < 20'000; ++number) {
                Asset asset = storedAsset(QStringLiteral("screen-%1.png").arg(number), clock.now());
                asset.embedding = embedding;
                many.append(asset);
            }
            manager->assets.set(many);
            many.clear();

            // Holds back the pool on which the embeddings are gathered, so the test decides when
            // the gathering may run. The optional allows the hold to be released in the middle of
            // a round.
            std::optional<HeldThreadPool> gathering(std::in_place, embeddingWarmups());
            manager->loadTextEmbeddings();
            // The load starts on the main thread's next turn, and with it the gathering on its own thread.
            QCoreApplication::sendPostedEvents(manager.get(), QEvent::MetaCall);
            if (moment == Moment::afterTheGatheringRead) {
                gathering.reset();
                // Done once a task queued behind it on its thread has run (started, not awaited through a
                // future, whose wait would run the task here at once); the main thread has not been back to
                // the load since.
                test::Semaphore behindTheGathering;
                // The lambda refers to the local semaphore. That is sound because the block cannot
                // be left before acquire has seen the release.
                startOnPool(embeddingWarmups(), [&behindTheGathering] { behindTheGathering.release(); });
                behindTheGathering.acquire();
            }
            // Keeps hold of the chunks as they are before the edit, so that the list afterwards
            // can be compared with them chunk by chunk.
            const AssetList before = manager->assets.get();
            edit.make(*manager, before.at(7).id);
            // Asset 7 lies in a single chunk, so the old and the new list must still share all the
            // others. Copying the whole list would leave none shared.
            EXPECT_GE(sharedChunks(before, manager->assets.get()), before.chunkCount() - 1)
                << "one chunk copied at most";
            // Lets the gathering run in the rounds that edit before it reads. In the other rounds
            // the hold is already gone and this does nothing.
            gathering.reset();

            ASSERT_TRUE(
                waitUntil([&] { return postsOf(LibraryNotification::textEmbeddingsDidLoad) == loads + 1; }));
            ++loads;
            ASSERT_EQ(recording.embeddingCache.size(), edit.cachedAfter);
            // The expected entries are worked out from the list after the edit, so an entry kept
            // from the earlier reading would show here even where the number is right.
            EXPECT_TRUE(recording.embeddingCache == embeddingCacheEntries(manager->assets.get()));
        }
    }
}

} // namespace
} // namespace tarvel::test
