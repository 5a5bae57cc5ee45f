/*
 * Sets up a library and a host window for one inspector section, fills the library with test data,
 * and renders the window for checks and screenshots. SetUp has to run first, because placeInHost
 * adds to the layout created there. Assets go in through addAsset and can be read back with
 * storedAsset, which asks the database rather than the manager. lookInLightAndDark switches the
 * shared appearance, and TearDown puts it back to light.
 */
#include "inspectorsectionfixture.h"

#include "design/appearance.h"
#include "design/tokencolors.h"
#include "platform/blockingwait.h"
#include "support/pictureprobe.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace tarvel::test {

void InspectorSectionTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("Inspector"), LibraryColor::teal));
    window.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the window follows what its sections ask for
}

void InspectorSectionTest::TearDown() {
    Appearance::shared().setMode(AppearanceMode::light);
    closeLibrary();
    settle();
}

Asset InspectorSectionTest::addAsset(const QString &name, const std::function<void(Asset &)> &edit) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name + QStringLiteral(".png");
    asset.filePath = asset.name;
    asset.width = 1440;
    asset.height = 900;
    asset.fileSize = 123'456;
    asset.dateAdded = clock.now();
    asset.dateModified = clock.now();
    // The edit runs after the defaults, so it can override any of them, and before the asset is
    // stored. An empty std::function would throw when called, hence the check.
    if (edit)
        edit(asset);
    addToLibrary(asset);
    return asset;
}

Tag InspectorSectionTest::addTag(const QString &name, TagColor color) { return manager->createTag(name, color); }

Folder InspectorSectionTest::addFolder(const QString &name) {
    manager->createFolder(name);
    // Relies on a new folder standing last in the manager's list.
    return manager->folders.get().last();
}

Asset InspectorSectionTest::storedAsset(const Uuid &id) {
    settle();
    const Result<AssetList> stored = blockingWait(database.fetchAllAssets());
    if (stored) {
        for (const Asset &asset : *stored) {
            if (asset.id == id)
                return asset;
        }
    }
    // Reached both when the fetch fails and when no asset has the id; the test is marked failed
    // but runs on with a default asset.
    ADD_FAILURE() << "the database holds no asset " << id.toString().toStdString();
    return {};
}

void InspectorSectionTest::placeInHost(QWidget *section) {
    section->setFixedWidth(columnWidth);
    // The layout makes the window the section's parent, so the window deletes it. This is where
    // the pointer released in host() finds its owner.
    window.layout()->addWidget(section);
    window.show();
    QCoreApplication::processEvents();
}

void InspectorSectionTest::settleLayout() {
    // Each level of the column lays itself out on its own turn of the event loop.
    for (int turn = 0; turn < 8; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

void InspectorSectionTest::lookInLightAndDark(const QString &name) {
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        QPalette palette = window.palette();
        // The colour is resolved after the mode is set and is then a fixed value in the palette,
        // so each pass has to set it again.
        palette.setColor(QPalette::Window, colors::surfaceCanvas().resolve());
        window.setPalette(palette);
        settleLayout();
        const QImage picture = window.grab().toImage();
        // This pixel lies inside the layout's margins (20 left, 16 top), so it shows the page
        // background and not part of the section.
        const QColor page = picture.pixelColor(2, 2);
        bool drawsSomething = false;
        for (int y = 0; y < picture.height() && !drawsSomething; y += 2) {
            for (int x = 0; x < picture.width() && !drawsSomething; x += 2)
                drawsSomething = picture.pixelColor(x, y) != page;
        }
        EXPECT_TRUE(drawsSomething) << name.toStdString() << " shows nothing";
        EXPECT_TRUE(labelsFit(window)) << name.toStdString();
        saveScreenshot(picture, name + (mode == AppearanceMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }
}

} // namespace tarvel::test
