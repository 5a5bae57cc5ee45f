#include "shell/filedialogfit.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

#include <array>

namespace tarvel {

namespace {

constexpr QSize preferredSize(860, 520);
// Kept clear around the dialog over its window, for the frame the desktop draws round it.
constexpr QSize frameRoom(40, 60);
constexpr int placesWidth = 160;
// The size, type and date columns; the name takes the rest.
constexpr std::array detailColumnWidths{90, 110, 160};

// The dialog's size: its preferred one where the window has room for it, else as much as the window
// gives, so that its buttons show whole over the smallest window (or screen, with no window).
QSize fittedSize(const QFileDialog &dialog) {
    QSize room;
    if (const QWidget *parent = dialog.parentWidget())
        room = parent->window()->size();
    else if (const QScreen *screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen())
        room = screen->availableSize();
    if (room.isEmpty())
        return preferredSize;
    return preferredSize.boundedTo(room - frameRoom).expandedTo(dialog.minimumSizeHint());
}

} // namespace

void fitFileDialog(QFileDialog &dialog) {
    const QSize size = fittedSize(dialog);
    dialog.resize(size);
    // The parts are Qt's own, found by the names it gives them.
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column <= int(detailColumnWidths.size()) && column < header->count(); ++column)
            header->resizeSection(column, detailColumnWidths[column - 1]);
    }
    if (auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({placesWidth, size.width() - placesWidth});
}

} // namespace tarvel
