// The content toolbar in the main window at the narrow widths a user can give it: in the inline preview
// and the similarity graph, none of its controls lies over another, and the counter shows whole.

#include "browserwindowfixture.h"

#include "browser/content/contentsplitviewcontroller.h"
#include "browser/content/contenttoolbarview.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/content/similaritygraphmode.h"
#include "browser/grid/assetthumbnailview.h"
#include "design/appearance.h"
#include "design/fonts.h"
#include "shell/mainwindow.h"
#include "support/pictureprobe.h"
#include "support/qtprinters.h"
#include "support/waituntil.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

enum class ToolbarMode { grid, inlinePreview, graph };

const QStringList modeNames{QStringLiteral("grid"), QStringLiteral("preview"), QStringLiteral("graph")};

struct ToolbarFitCase {
    int windowWidth;
    ToolbarMode mode;
};

std::string caseName(const testing::TestParamInfo<ToolbarFitCase> &info) {
    return modeNames[int(info.param.mode)].toStdString() + "_at_" + std::to_string(info.param.windowWidth);
}

class ToolbarFit : public BrowserWindowTest, public testing::WithParamInterface<ToolbarFitCase> {
protected:
    // A window with the sidebar and the inspector open beside the grid, as the user keeps it.
    void showNarrowWindow(int width) {
        for (int index = 0; index < 20; ++index)
            addAsset(QStringLiteral("Shot %1").arg(index), QSize(240, 160));
        inspectorFactory = [] { return new QWidget; };
        ASSERT_NO_FATAL_FAILURE(showWindow());
        content().similarityGraph().setServices({{}, [] { return true; }});
        window->resize(width, width > 1000 ? 1000 : MainWindow::minimumContentSize.height());
        ASSERT_TRUE(waitUntil([this, width] {
            clock.advance(100ms);
            // The grid moves its cells to the new width in an animation of its own.
            return window->width() == width && !split->isAnimatingInspectorToggle() && !grid().isAnimatingLayout() &&
                   isCellShown();
        }));
        ASSERT_FALSE(split->isInspectorCollapsed());
    }

    // Whether the cell lies in the grid where the window now shows it.
    bool isCellShown() const {
        return cell() && grid().rect().contains(cell()->mapTo(&grid(), cell()->rect().center()));
    }
    // The grid's second cell.
    AssetThumbnailView *cell() const {
        const QList<Asset> shown = grid().assets();
        return shown.size() > 1 ? grid().visibleViews().value(shown[1].id) : nullptr;
    }

    // Return on a cell, as a user opens the preview from the grid.
    void openPreview() {
        ASSERT_NE(cell(), nullptr);
        click(*cell());
        press(QKeySequence(Qt::Key_Return));
        ASSERT_TRUE(content().isPreviewMode());
    }

    // "Explore similar" from the cell's context menu.
    void openGraph() {
        ASSERT_NE(cell(), nullptr);
        QTimer::singleShot(0, [] {
            if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *item : popup->actions()) {
                    if (item->text() == QStringLiteral("Explore similar"))
                        item->trigger();
                }
                popup->close();
            }
        });
        click(*cell(), cell()->rect().center(), Qt::RightButton);
        ASSERT_TRUE(waitUntil([this] { return content().similarityGraph().isGraphPreviewMode(); }));
        ASSERT_TRUE(waitUntil([this] { return !content().similarityGraph().graphConnections().isEmpty(); }));
    }

    // Every pair of the toolbar's shown controls (and the counter it draws) that lie over each other, and
    // every one that leaves the toolbar.
    QStringList overlaps() const {
        const ContentToolbarView &toolbar = content().toolbarView();
        QList<std::pair<QString, QRectF>> parts;
        for (const QWidget *child : toolbar.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                parts.append({QString::fromLatin1(child->metaObject()->className()) + QStringLiteral(" ") +
                                  child->toolTip(),
                              QRectF(child->geometry())});
        }
        if (!toolbar.previewCounterRect().isEmpty())
            parts.append({QStringLiteral("the counter"), toolbar.previewCounterRect()});
        QStringList found;
        const auto describe = [](const std::pair<QString, QRectF> &part) {
            const QRectF &r = part.second;
            return QStringLiteral("%1 [%2..%3]").arg(part.first).arg(r.left()).arg(r.right());
        };
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!QRectF(toolbar.rect()).contains(parts[i].second))
                found << describe(parts[i]) + QStringLiteral(" leaves the toolbar");
            for (qsizetype j = i + 1; j < parts.size(); ++j) {
                if (parts[i].second.intersects(parts[j].second))
                    found << describe(parts[i]) + QStringLiteral(" over ") + describe(parts[j]);
            }
        }
        return found;
    }
};

TEST_P(ToolbarFit, the_toolbar_lays_no_control_over_another) {
    const ToolbarFitCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(showNarrowWindow(c.windowWidth));
    if (c.mode == ToolbarMode::inlinePreview) {
        ASSERT_NO_FATAL_FAILURE(openPreview());
    } else if (c.mode == ToolbarMode::graph) {
        ASSERT_NO_FATAL_FAILURE(openGraph());
    }
    clock.advance(2s); // the fades
    const ContentToolbarView &toolbar = content().toolbarView();
    ASSERT_EQ(toolbar.isPreviewMode(), c.mode != ToolbarMode::grid);
    EXPECT_EQ(overlaps(), QStringList()) << "toolbar width " << toolbar.width();
    if (toolbar.isPreviewMode()) {
        const QFontMetricsF metrics(fonts::token(QStringLiteral("font-size.xs"), 12));
        EXPECT_GE(toolbar.previewCounterRect().width(), metrics.horizontalAdvance(toolbar.previewCounterText()))
            << "the counter shows whole";
    }

    const QString kind = modeNames[int(c.mode)];
    for (const bool dark : {false, true}) {
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        clock.advance(1s); // the views' fades to the new colours
        QCoreApplication::processEvents();
        saveScreenshot(window->grab().toImage(), QStringLiteral("toolbar-%1-%2-%3")
                                                      .arg(kind)
                                                      .arg(c.windowWidth)
                                                      .arg(dark ? "dark" : "light"));
    }
    Appearance::shared().setMode(AppearanceMode::light);
}

INSTANTIATE_TEST_SUITE_P(Widths, ToolbarFit,
                         testing::Values(ToolbarFitCase{1600, ToolbarMode::grid}, ToolbarFitCase{960, ToolbarMode::grid},
                                         ToolbarFitCase{800, ToolbarMode::grid},
                                         ToolbarFitCase{1600, ToolbarMode::inlinePreview},
                                         ToolbarFitCase{960, ToolbarMode::inlinePreview},
                                         ToolbarFitCase{800, ToolbarMode::inlinePreview},
                                         ToolbarFitCase{1600, ToolbarMode::graph}, ToolbarFitCase{960, ToolbarMode::graph},
                                         ToolbarFitCase{800, ToolbarMode::graph}),
                         caseName);

} // namespace
} // namespace tarvel::test
