#include "inspectorfixture.h"

#include "platform/notificationcenter.h"

#include <QCoreApplication>

namespace tarvel::test {

void InspectorTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("References"), LibraryColor::blue, LibraryServices{},
                                           &NotificationCenter::defaultCenter()));
    loader = std::make_unique<ThumbnailLoader>(cache);
}

std::unique_ptr<InspectorViewController> InspectorTest::makeInspector(QSize size) {
    auto inspector = std::make_unique<InspectorViewController>(services());
    inspector->resize(size);
    inspector->show();
    QCoreApplication::processEvents();
    return inspector;
}

void InspectorTest::announceAssetChanges() {
    settle();
    clock.advance(LibraryManager::assetsDidChangeDebounceInterval);
    settle();
}

} // namespace tarvel::test
