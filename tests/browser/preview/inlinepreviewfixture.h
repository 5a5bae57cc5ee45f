#pragma once

#include "browser/content/contentcrossfade.h"
#include "browser/content/contentviewcontroller.h"
#include "browser/grid/gridfixture.h"
#include "browser/preview/previewcontentview.h"
#include "platform/userdefaults.h"

#include <QApplication>
#include <QTest>

#include <memory>

// A content view over a real library manager with an open library, shown as the active window so that
// keys reach it as the user's do (through the window, its shortcuts and the preview's key monitor).
namespace tarvel::test {

class InlinePreviewTest : public GridTest {
protected:
    void TearDown() override {
        controller.reset();
        GridTest::TearDown();
    }

    void showController(QSize size = QSize(900, 640)) {
        controller = std::make_unique<ContentViewController>(*manager, clock, defaults, services());
        controller->resize(size);
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
        QApplication::setActiveWindow(controller.get());
        reload();
    }

    void reload() {
        clock.advance(ContentReloadPipeline::quietPeriod);
        ASSERT_TRUE(waitUntil([this] { return !controller->reloadPipeline().isBusy(); }));
    }

    // A key typed in the window.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(controller->windowHandle(), Qt::Key(key), modifiers);
    }

    void finishFade() { clock.advance(ContentCrossFade::duration + std::chrono::milliseconds(20)); }

    // The grid's list, in its order.
    QList<Uuid> gridOrder() const {
        QList<Uuid> ids;
        for (const Asset &asset : controller->gridView().assets())
            ids.append(asset.id);
        return ids;
    }

    Uuid shownID() const {
        PreviewContentView *view = controller->previewContentView();
        return view && view->currentAsset() ? view->currentAsset()->id : Uuid();
    }

    UserDefaults defaults{root.filePath("defaults.ini")};
    std::unique_ptr<ContentViewController> controller;
};

} // namespace tarvel::test
