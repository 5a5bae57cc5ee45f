#include "shell/filedialogfit.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>

#include <array>

namespace tarvel {

namespace {

constexpr QSize dialogSize(860, 520);
constexpr int placesWidth = 160;
// The size, type and date columns; the name takes the rest.
constexpr std::array detailColumnWidths{90, 110, 160};

} // namespace

void fitFileDialog(QFileDialog &dialog) {
    dialog.resize(dialogSize);
    // The parts are Qt's own, found by the names it gives them.
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column <= int(detailColumnWidths.size()) && column < header->count(); ++column)
            header->resizeSection(column, detailColumnWidths[column - 1]);
    }
    if (auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({placesWidth, dialogSize.width() - placesWidth});
}

} // namespace tarvel
