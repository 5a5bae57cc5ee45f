#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/graphkeywordindexcache.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetgridcontentview.h"
#include "browser/preview/graphnodeview.h"

#include "browser/grid/gridfixture.h"
#include "platform/userdefaults.h"
#include "services/textembeddingservice.h"
#include "support/semaphore.h"
#include "support/waituntil.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTest>

#include <cmath>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

QCoro::Task<QList<ScoredAsset>> awaitAnswer(QFuture<QList<ScoredAsset>> answer) {
    const QList<ScoredAsset> result = co_await answer;
    co_return result;
}

class SimilarityGraphModeTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        InferenceEnvironment environment;
        environment.clock = &clock;
        environment.defaults = &defaults;
        environment.applicationSupport = root.filePath("Support");
        embeddings = std::make_unique<TextEmbeddingService>(environment);
    }

    void makeController(SimilarityGraphServices services) {
        controller = std::make_unique<ContentViewController>(*manager, clock, defaults, this->services());
        controller->resize(900, 700);
        controller->show();
        controller->similarityGraph().setServices(std::move(services));
        clock.advance(ContentReloadPipeline::quietPeriod);
        ASSERT_TRUE(waitUntil([this] { return !controller->reloadPipeline().isBusy(); }));
    }
    // The real similar-asset search over stored embeddings.
    SimilarityGraphServices embeddingServices() {
        return {[this](Uuid id, int limit, float minimum) { return embeddings->similarAssets(id, limit, minimum); },
                [this] { return hasVisionModel; }};
    }
    // A unit vector at `degrees` from the first axis: its similarity to the centre is the cosine.
    void storeEmbedding(const Asset &asset, double degrees) {
        const double radians = degrees * M_PI / 180;
        QCoro::waitFor(embeddings->storeEmbedding(asset.id, {float(std::cos(radians)), float(std::sin(radians)), 0, 0}));
    }
    SimilarityGraphMode &mode() const { return controller->similarityGraph(); }
    QList<Uuid> connectionIDs() const {
        QList<Uuid> ids;
        for (const GraphConnection &connection : mode().graphConnections())
            ids.append(connection.asset.id);
        return ids;
    }
    // What the user does: "Explore similar" in the grid's menu for the asset.
    void exploreSimilar(const Asset &asset) { controller->gridView().contentView().openGraphPreview({asset.id}); }
    void sendDoubleClick(QWidget &widget, QPointF point) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&widget, &event);
        }
    }

    UserDefaults defaults{root.filePath("defaults.ini")};
    std::unique_ptr<TextEmbeddingService> embeddings;
    std::unique_ptr<ContentViewController> controller;
    bool hasVisionModel = true;
};

TEST_F(SimilarityGraphModeTest, explore_similar_shows_the_nearest_assets_grows_on_double_click_and_esc_returns_to_the_grid) {
    const Asset centre = addAsset("Centre", QSize(400, 300));
    QList<Asset> near;
    for (const int degrees : {25, 60, 35, 72, 10, 85})
        near.append(addAsset(QStringLiteral("At %1").arg(degrees), QSize(300, 300)));
    const Asset unrelated = addAsset("Unrelated", QSize(300, 300));
    storeEmbedding(centre, 0);
    for (qsizetype index = 0; index < near.size(); ++index)
        storeEmbedding(near[index], QList<int>{25, 60, 35, 72, 10, 85}[index]);
    storeEmbedding(unrelated, 180);
    ASSERT_NO_FATAL_FAILURE(makeController(embeddingServices()));

    exploreSimilar(centre);
    ASSERT_TRUE(mode().isGraphPreviewMode());
    ASSERT_TRUE(waitUntil([this] { return !mode().graphConnections().isEmpty(); }));
    // Best first: 10°, 25°, 35°, 60° (cos 0.98, 0.91, 0.82, 0.5).
    EXPECT_EQ(connectionIDs(), (QList<Uuid>{near[4].id, near[0].id, near[2].id, near[1].id}));
    EXPECT_NEAR(mode().graphConnections().first().similarity, std::cos(10 * M_PI / 180), 1e-5);
    EXPECT_TRUE(controller->toolbarView().isPreviewMode());
    EXPECT_EQ(controller->toolbarView().previewCounterText(), "1 / 5");
    clock.advance(2s); // the fade and the nodes' flight
    GraphPreviewView *graph = mode().graphPreviewView();
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(controller->gridView().isVisible());
    EXPECT_EQ(graph->geometry(), controller->gridView().geometry());

    // A click selects the asset in the grid; a double click grows the graph by two new assets.
    const Uuid nearest = near[4].id;
    const QPointF shown = graph->scrollView().toView(graph->nodeFrames().value(nearest).center());
    QTest::mouseClick(graph, Qt::LeftButton, {}, shown.toPoint());
    EXPECT_EQ(controller->gridView().selectedAssetIDs(), QSet<Uuid>{nearest});
    sendDoubleClick(*graph, shown);
    ASSERT_TRUE(waitUntil([this] { return mode().graphConnections().size() == 6; }));
    const QList<Uuid> grown = connectionIDs().mid(4);
    EXPECT_EQ(QSet<Uuid>(grown.cbegin(), grown.cend()).size(), 2);
    for (const Uuid &id : grown) {
        EXPECT_FALSE(connectionIDs().mid(0, 4).contains(id));
        EXPECT_NE(id, centre.id);
        EXPECT_TRUE(graph->nodeFrames().contains(id));
    }
    EXPECT_EQ(controller->toolbarView().previewCounterText(), "1 / 7");
    clock.advance(2s);
    EXPECT_EQ(controller->toolbarView().y(), 0) << "the toolbar stays on top while the grid is hidden";
    controller->grab().save(QDir::temp().filePath("tarvel-graph-mode.png"));

    QTest::keyClick(graph, Qt::Key_Escape);
    EXPECT_FALSE(mode().isGraphPreviewMode());
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([this] { return mode().graphPreviewView() == nullptr; }));
    EXPECT_TRUE(controller->gridView().isVisible());
    EXPECT_FALSE(controller->toolbarView().isPreviewMode());
    EXPECT_EQ(controller->gridView().selectedAssetIDs(), QSet<Uuid>{nearest}) << "the grid keeps what the graph selected";
}

TEST_F(SimilarityGraphModeTest, without_a_vision_model_the_user_is_told_and_nothing_opens) {
    const Asset centre = addAsset("Centre", QSize(400, 300));
    hasVisionModel = false;
    ASSERT_NO_FATAL_FAILURE(makeController(embeddingServices()));
    exploreSimilar(centre);
    EXPECT_EQ(prompts.modelRequired, 1);
    EXPECT_FALSE(mode().isGraphPreviewMode());
    EXPECT_EQ(mode().graphPreviewView(), nullptr);
}

TEST_F(SimilarityGraphModeTest, answers_that_arrive_after_a_close_or_a_reopening_are_dropped) {
    const Asset first = addAsset("First", QSize(300, 300));
    const Asset second = addAsset("Second", QSize(300, 300));
    const Asset other = addAsset("Other", QSize(300, 300));
    QList<std::shared_ptr<QPromise<QList<ScoredAsset>>>> pending;
    ASSERT_NO_FATAL_FAILURE(makeController({[&pending](Uuid, int, float) {
                                                auto promise = std::make_shared<QPromise<QList<ScoredAsset>>>();
                                                promise->start();
                                                pending.append(promise);
                                                return awaitAnswer(promise->future());
                                            },
                                            [] { return true; }}));
    const auto answer = [&pending](qsizetype index, QList<ScoredAsset> result) {
        pending[index]->addResult(result);
        pending[index]->finish();
    };

    // Closed before its answer came: the answer changes nothing.
    exploreSimilar(first);
    ASSERT_TRUE(waitUntil([&pending] { return pending.size() == 1; }));
    mode().exitGraphPreviewMode(false);
    answer(0, {{other.id, 0.9f}});
    deliverPostedEvents();
    EXPECT_TRUE(mode().graphConnections().isEmpty());
    EXPECT_FALSE(controller->toolbarView().isPreviewMode());

    // Re-opened on another asset: the first centre's late answer is not shown around the second.
    exploreSimilar(first);
    ASSERT_TRUE(waitUntil([&pending] { return pending.size() == 2; }));
    exploreSimilar(second);
    ASSERT_TRUE(waitUntil([&pending] { return pending.size() == 3; }));
    answer(1, {{second.id, 0.99f}});
    deliverPostedEvents();
    EXPECT_TRUE(mode().graphConnections().isEmpty());
    answer(2, {{other.id, 0.5f}});
    ASSERT_TRUE(waitUntil([this] { return !mode().graphConnections().isEmpty(); }));
    EXPECT_EQ(connectionIDs(), (QList<Uuid>{other.id, first.id}));
    EXPECT_EQ(mode().graphPreviewAssetID(), second.id);
    EXPECT_EQ(mode().graphPreviewView()->centerAsset()->id, second.id);
}

namespace {

// Counts the paint events a widget receives that repaint `point`; the overlay scroll bars' own repaints,
// along the edges, do not count.
class PaintCounter final : public QObject {
public:
    PaintCounter(QWidget &widget, QPoint point)
        : m_point(point) {
        widget.installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && static_cast<QPaintEvent *>(event)->region().contains(m_point))
            ++paints;
        return false;
    }

private:
    const QPoint m_point;
};

} // namespace

// A thumbnail can take its time (a large library, a slow disk): the node shows its placeholder until then,
// and the thumbnail as soon as it arrives, though nothing else moves on the graph.
TEST_F(SimilarityGraphModeTest, a_thumbnail_that_arrives_after_its_node_is_shown_is_painted) {
    const Asset centre = addAsset("Centre", QSize(300, 300));
    const QColor red(220, 30, 30);
    const Asset late = addAsset("Late", QSize(300, 300), FileType::image, red);
    storeEmbedding(centre, 0);
    storeEmbedding(late, 20);
    for (const int degrees : {10, 35, 60}) {
        const Asset other = addAsset(QStringLiteral("At %1").arg(degrees), QSize(300, 300));
        storeEmbedding(other, degrees);
    }
    // The late asset's thumbnail files are held back until released (the grid's too, which may fill the
    // cache the graph reads).
    const auto gate = std::make_shared<test::Semaphore>();
    const auto open = qScopeGuard([gate] { gate->release(1000); });
    // Each held load blocks a thread of the shared pool; on a two-core machine the pool has only two, and
    // the other thumbnails would wait behind the held ones.
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int poolThreads = pool.maxThreadCount();
    pool.setMaxThreadCount(std::max(poolThreads, 8));
    const auto restorePool = qScopeGuard([&pool, poolThreads] { pool.setMaxThreadCount(poolThreads); });
    const QString lateName = late.id.toString();
    loader = std::make_unique<ThumbnailLoader>(cache, [gate, lateName](const QString &file, int size, bool unlimited) {
        if (file.contains(lateName))
            gate->tryAcquire(1, 20s);
        return ThumbnailLoader::decodeThumbnail(file, size, unlimited);
    });
    ASSERT_NO_FATAL_FAILURE(makeController(embeddingServices()));

    exploreSimilar(centre);
    ASSERT_TRUE(waitUntil([this] { return !mode().graphConnections().isEmpty(); }));
    clock.advance(2s); // the fade and the nodes' flight
    GraphPreviewView *graph = mode().graphPreviewView();
    ASSERT_NE(graph, nullptr);
    GraphNodeView *node = graph->nodeView(late.id);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(waitUntil([graph] { return graph->centerNode() && !graph->centerNode()->image().isNull(); }));
    const QRectF shown = graph->scrollView().toView(node->displayedImageRect());
    ASSERT_TRUE(QRectF(graph->rect()).contains(shown));
    const QPoint inNode = shown.center().toPoint();
    // The thumbnail is a JPEG: its red is near the asset's, not exactly it.
    const auto showsRed = [graph, inNode, red] {
        const QColor shownColor = graph->grab().toImage().pixelColor(inNode);
        return std::abs(shownColor.red() - red.red()) <= 6 && std::abs(shownColor.green() - red.green()) <= 6 &&
               std::abs(shownColor.blue() - red.blue()) <= 6;
    };
    EXPECT_FALSE(showsRed()) << "the placeholder shows";
    // Repaints asked for so far come on the window's next frame, a timer's tick away.
    runTimersDueWithin(100ms);
    const PaintCounter counter(*graph, inNode);

    gate->release(1000);
    ASSERT_TRUE(waitUntil([node] { return !node->image().isNull(); }));
    EXPECT_TRUE(waitUntil([&counter] { return counter.paints > 0; })) << "the graph was not repainted";
    EXPECT_TRUE(showsRed());
}

// The centre's scores go through a keyword index of the library's list: built a moment after the list
// changes, dropped by the next change, and built by an opening that comes first. A stale index is never
// used: the graph always follows the words the assets have now.
TEST_F(SimilarityGraphModeTest, the_keyword_index_follows_the_library_and_an_opening_before_it_is_built_builds_it) {
    Asset centre = addAsset("Centre", QSize(300, 300));
    for (const char *name : {"A", "B", "C", "D"})
        addAsset(name, QSize(300, 300));
    Asset last = addAsset("Last", QSize(300, 300));
    ASSERT_NO_FATAL_FAILURE(makeController({{}, [] { return true; }}));
    const GraphKeywordIndexCache &index = mode().keywordIndex();
    clock.advance(GraphKeywordIndexCache::quietPeriod);
    ASSERT_TRUE(waitUntil([&index] { return index.hasCurrentIndex(); }));

    // Only the last asset shares a word with the centre after this edit: it comes first.
    centre.aiLabels = QStringLiteral("Checkout, form");
    manager->updateAsset(centre);
    last.aiLabels = QStringLiteral("checkout");
    manager->updateAsset(last);
    EXPECT_FALSE(index.hasCurrentIndex());
    exploreSimilar(centre);
    ASSERT_TRUE(waitUntil([this] { return !mode().graphConnections().isEmpty(); }));
    EXPECT_EQ(connectionIDs().first(), last.id);
    EXPECT_FLOAT_EQ(mode().graphConnections().first().similarity, 0.6f);
    EXPECT_TRUE(index.hasCurrentIndex()) << "the opening's index is kept for the next one";
}

} // namespace
} // namespace tarvel::test
