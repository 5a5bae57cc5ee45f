/*
 * Builds the window, anchor button and open library for the popover tests, and checks the
 * popover's look by sampling pixels. checkLook derives the expected background of each row from
 * its state, compares it with a grab of the window, and then saves a cropped picture. The
 * appearance is shared by the whole process, so TearDown sets it back to light for the next test.
 */
#include "popoverfixture.h"

#include "browser/popovers/popoverframe.h"
#include "browser/popovers/popoverrow.h"
#include "design/appearance.h"
#include "design/tokencolors.h"
#include "support/pictureprobe.h"

#include <QCoreApplication>
#include <QEnterEvent>

namespace tarvel::test {

void PopoverTest::SetUp() {
    // A fatal failure inside a helper leaves only that helper; the macro makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(openNewLibrary(QStringLiteral("Moodboards"), LibraryColor::teal));

    window.resize(760, 620);
    window.setAutoFillBackground(true);
    // Both child widgets belong to the window, which deletes them.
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

// Reads the new folder back as the last in the manager's list, so it relies on new folders being
// appended there.
Folder PopoverTest::addFolder(const QString &name) {
    manager->createFolder(name);
    return manager->folders.get().last();
}

void PopoverTest::hover(QWidget &widget) {
    const QPointF inside(widget.width() / 2.0, widget.height() / 2.0);
    // Sent straight to the widget, so the real pointer stays where it is. No leave event follows,
    // and the row remains hovered for the picture.
    QEnterEvent enter(inside, inside, widget.mapToGlobal(inside));
    QCoreApplication::sendEvent(&widget, &enter);
}

void PopoverTest::checkLook(PopoverFrame &frame, const QString &name) {
    QCoreApplication::processEvents();
    const QColor surface = colors::surfaceOverlay().resolve();
    QList<ColorProbe> probes;
    for (const PopoverRow *row : frame.panel().findChildren<PopoverRow *>()) {
        if (!row->isVisibleTo(&window) || row->height() < PopoverRow::rowHeight)
            continue;
        // A plain row takes the hover fill only while enabled, whereas an accent row changes its
        // fill under the pointer in either state.
        DynamicColor fill = colors::surfaceOverlay();
        if (row->look() == PopoverRow::Look::accent)
            fill = row->isHovered() ? colors::actionsPrimaryHover() : colors::actionsPrimaryDefault();
        else if (row->isHovered() && row->isEnabled() && row->look() == PopoverRow::Look::plain)
            fill = colors::surfaceInteractiveHover();
        // Left of the mark and the text, where only the row's background is drawn.
        probes.append({QStringLiteral("row \"%1\"").arg(row->text()), pointIn(window, *row, {4, row->height() / 2}),
                       fill.resolve(), surface});
    }
    // Without probes the colour check would have nothing to compare, so a popover without rows
    // must fail here.
    ASSERT_FALSE(probes.isEmpty()) << name.toStdString() << ": the popover shows no rows";
    const QImage picture = window.grab().toImage();
    EXPECT_TRUE(showsColors(picture, probes)) << name.toStdString();
    EXPECT_TRUE(labelsFit(frame.panel())) << name.toStdString();
    // Extends the area to the anchor's top left corner, so the picture also shows where the
    // popover sits relative to it.
    const QRect area = frame.panel().geometry().united(QRect(frame.anchorRect().topLeft(), QSize(1, 1)));
    saveScreenshot(picture.copy(area.adjusted(-8, -8, 8, 8)), name);
}

void PopoverTest::checkLookInLightAndDark(PopoverFrame &frame, const QString &name) {
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        Appearance::shared().setMode(mode);
        checkLook(frame, name + (mode == AppearanceMode::dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }
}

} // namespace tarvel::test
