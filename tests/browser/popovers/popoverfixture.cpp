#include "popoverfixture.h"

#include "browser/popovers/popoverframe.h"
#include "design/appearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QPainter>

namespace tarvel::test {

void PopoverTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("Moodboards"), LibraryColor::teal));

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
    closeLibrary();
    settle();
}

Tag PopoverTest::addTag(const QString &name, TagColor color) { return manager->createTag(name, color); }

Folder PopoverTest::addFolder(const QString &name) {
    manager->createFolder(name);
    return manager->folders.get().last();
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

void PopoverTest::savePicturesInLightAndDark(PopoverFrame &frame, const QString &name) {
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        savePicture(frame, name + (mode == AppearanceMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }
}

} // namespace tarvel::test
