#pragma once

#include "browserwindowfixture.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "library/assetimportworker.h"
#include "platform/blockingwait.h"
#include "settings/appstate.h"
#include "support/imagefixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <chrono>
#include <utility>

// The main window over a library whose files came in through the real import (the worker, its probe and
// its thumbnails), as the user's files do.
namespace tarvel::test {

class ImportedFilesWindowTest : public BrowserWindowTest {
protected:
    void SetUp() override {
        BrowserWindowTest::SetUp();
        manager->setImportServices({&worker, &state, &sounds});
    }

    // Imports each file, written from its name and bytes into a folder of sources; a failure when not
    // every one became an asset.
    void import(const QList<std::pair<QString, QByteArray>> &files) {
        QList<QUrl> locations;
        for (const auto &[name, bytes] : files) {
            const QString path = root.filePath(QStringLiteral("sources/") + name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_TRUE(writeBytes(path, bytes));
            locations.append(QUrl::fromLocalFile(path));
        }
        const qsizetype before = manager->assets.get().size();
        blockingWait(manager->importFiles(locations, {}), std::chrono::seconds(60));
        ASSERT_EQ(manager->assets.get().size(), before + files.size()) << "every file is imported";
    }

    AppState state{clock};
    AssetImportWorker worker{settings, clock};
};

// The same window with the application's inspector, following the grid's selection.
class ImportedFilesInspectorTest : public ImportedFilesWindowTest {
protected:
    void SetUp() override {
        ImportedFilesWindowTest::SetUp();
        inspectorFactory = [this] {
            inspector = new InspectorViewController(services());
            inspector->followGridSelection(grid());
            return inspector;
        };
    }

    InspectorViewController *inspector = nullptr; // owned by the window
};

} // namespace tarvel::test
