// Files dropped onto the asset grid are imported into the collection it shows.
#include "browser/grid/assetgridview.h"

#include "browser/grid/assetidsmime.h"
#include "library/importfailurenotice.h"
#include "library/importoptions.h"
#include "library/librarymanager.h"
#include "library/soundplayer.h"
#include "platform/taskhandle.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>

namespace tarvel {

const QStringList &AssetGridView::supportedDropExtensions() {
    static const QStringList extensions = {
        QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("svg"), QStringLiteral("pdf"),  QStringLiteral("mp4"),
        QStringLiteral("mov"),  QStringLiteral("m4v"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("tiff"), QStringLiteral("bmp")};
    return extensions;
}

QList<QUrl> AssetGridView::acceptableDrops(const QMimeData *data) const {
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() &&
            supportedDropExtensions().contains(QFileInfo(url.toLocalFile()).suffix().toLower()))
            files.append(url);
    }
    return files;
}

bool AssetGridView::refusesDrop(const QDropEvent *event) const {
    // The trash takes nothing; the grid's own assets dragged back in are not files to import; and a
    // drag that cannot be copied cannot become an import.
    return currentSidebarItem.kind == SidebarItem::Kind::trash ||
           (event->source() && AssetIDsMime::read(event->mimeData())) ||
           !(event->possibleActions() & Qt::CopyAction);
}

void AssetGridView::dragEnterEvent(QDragEnterEvent *event) {
    m_dropAccepted = !refusesDrop(event) && !acceptableDrops(event->mimeData()).isEmpty();
    if (m_dropAccepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void AssetGridView::dragMoveEvent(QDragMoveEvent *event) {
    // The cursor keeps the verdict given on entering.
    if (m_dropAccepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void AssetGridView::dropEvent(QDropEvent *event) {
    const QList<QUrl> files = refusesDrop(event) ? QList<QUrl>() : acceptableDrops(event->mimeData());
    m_dropAccepted = false;
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    m_services.sounds.play(SoundEvent::dragDrop);
    ImportOptions options;
    switch (currentSidebarItem.kind) {
    case SidebarItem::Kind::folder:
        options.folderID = currentSidebarItem.id;
        break;
    case SidebarItem::Kind::tag:
        options.tagIDs = {currentSidebarItem.id};
        break;
    case SidebarItem::Kind::favorites:
        options.markAsFavorite = true;
        break;
    default:
        break;
    }
    // The drop does not wait for the import: its progress shows in the queue indicator, its failures in a
    // notice once the run has ended.
    startMainThreadTask([grid = QPointer<AssetGridView>(this), library = &m_services.library, files, options] {
        return importTellingFailures(*library, files, options, [grid](const QList<ImportFailure> &failures) {
            if (grid)
                grid->reportImportFailures(failures);
        });
    });
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void AssetGridView::reportImportFailures(const QList<ImportFailure> &failures) {
    m_services.prompts.showImportFailures(failures);
}

} // namespace tarvel
