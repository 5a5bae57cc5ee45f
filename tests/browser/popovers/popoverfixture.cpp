#include "popoverfixture.h"

#include "browser/popovers/popoverframe.h"
#include "design/appearance.h"
#include "platform/blockingwait.h"
#include "storage/folderurl.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QPainter>

namespace tarvel::test {

void PopoverTest::SetUp() {
    ASSERT_TRUE(root.isValid());
    store = std::make_unique<LibraryStore>(
        LibraryStore::Folders{root.filePath(QStringLiteral("support")), root.filePath(QStringLiteral("legacy"))},
        clock);
    const Result<Library> created = store->createLibrary(
        QStringLiteral("Moodboards"), folderURL(root.filePath(QStringLiteral("Moodboards"))), LibraryColor::teal);
    ASSERT_TRUE(created) << created.error().toStdString();
    library = *created;
    manager = std::make_unique<LibraryManager>(
        LibraryManager::Dependencies{clock, notifications, database, *store, LibraryServices{}});
    const VoidResult opened = blockingWait(manager->openLibrary(library));
    ASSERT_TRUE(opened) << opened.error().toStdString();

    window.resize(760, 620);
    window.setAutoFillBackground(true);
    anchor = new QPushButton(QStringLiteral("Filters"), &window);
    anchor->setGeometry(40, 16, 90, 32);
    elsewhere = new QWidget(&window);
    elsewhere->setGeometry(400, 500, 300, 100);
    window.show();
}

void PopoverTest::TearDown() {
    Appearance::shared().setMode(AppearanceMode::light);
    if (manager)
        blockingWait(manager->closeLibrary());
    settle();
}

Tag PopoverTest::addTag(const QString &name, TagColor color) { return manager->createTag(name, color); }

Folder PopoverTest::addFolder(const QString &name) {
    manager->createFolder(name);
    return manager->folders.get().last();
}

void PopoverTest::settle() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents();
        blockingWait(database.currentDatabaseURL());
    }
    QCoreApplication::processEvents();
}

void PopoverTest::hover(QWidget &widget) {
    const QPointF inside(widget.width() / 2.0, widget.height() / 2.0);
    QEnterEvent enter(inside, inside, widget.mapToGlobal(inside));
    QCoreApplication::sendEvent(&widget, &enter);
}

void PopoverTest::savePicture(PopoverFrame &frame, const QString &name) {
    QCoreApplication::processEvents();
    const QRect area = frame.panel().geometry().united(QRect(frame.anchorRect().topLeft(), QSize(1, 1)));
    window.grab(area.adjusted(-8, -8, 8, 8)).save(QDir::temp().filePath(QStringLiteral("tarvel-%1.png").arg(name)));
}

} // namespace tarvel::test
