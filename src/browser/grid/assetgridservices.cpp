/*
 * Gives the asset grid its ready-made collaborators: prompts shown as modal message boxes, and a
 * bundle of the application's shared services joined with what the caller passes in. Each box runs
 * its own event loop, so a prompt call returns only once the user has closed it. Import failures
 * become a title and joined lines and go through the virtual showError, so prompts that override
 * just that method also decide how import failures look.
 */
#include "browser/grid/assetgridservices.h"

#include "browser/grid/desktopservices.h"
#include "library/librarymanager.h"
#include "library/thumbnailcache.h"
#include "library/thumbnailloader.h"
#include "platform/notificationcenter.h"
#include "platform/systemclock.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tarvel {
namespace {

class MessageBoxPrompts final : public AssetGridPrompts {
public:
    void confirmDestructive(const QString &, const QString &title, const QString &message,
                            const QString &confirmTitle, std::function<void()> onConfirm) override {
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton,
                        QApplication::activeWindow());
        // Left to detect the format, Qt would render a title that looks like markup as rich text.
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(message);
        QPushButton *confirm = box.addButton(confirmTitle, QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        // Compared by button because exec() returns an opaque value for custom buttons. Escape
        // counts as Cancel, so onConfirm is skipped.
        if (box.clickedButton() == confirm)
            onConfirm();
    }

    void showVisionModelRequired() override {
        QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Model not downloaded"),
                                 QStringLiteral("You need to download an AI model to use this feature."));
    }

    void showError(const QString &, const QString &title, const QString &message) override {
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok, QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(message);
        box.exec();
    }
};

} // namespace

AssetGridPrompts &AssetGridPrompts::messageBoxes() {
    // Built on the first call and kept until the program exits, so grids may hold the reference.
    static MessageBoxPrompts prompts;
    return prompts;
}

void AssetGridPrompts::showImportFailures(const QList<ImportFailure> &failures) {
    // An import without failures shows no box.
    if (failures.isEmpty())
        return;
    const ImportFailureNotice notice = ImportFailureNotice::of(failures);
    showError(ImportFailureNotice::identifier(), notice.title, notice.lines.join(QLatin1Char('\n')));
}

AssetGridServices AssetGridServices::application(LibraryManager &library, AssetGridPrompts &prompts,
                                                 QUndoStack *undoStack, SoundPlayer &sounds) {
    // Values follow the member order of the struct. The closure holds the library by reference, so
    // the library must outlive every copy of the bundle.
    return AssetGridServices{library,
                             NotificationCenter::defaultCenter(),
                             ThumbnailCache::shared(),
                             ThumbnailLoader::shared(),
                             SystemClock::instance(),
                             sounds,
                             DesktopServices::system(),
                             prompts,
                             undoStack,
                             [&library](QSet<Uuid> assetIDs) { return library.regenerateAITags(std::move(assetIDs)); }};
}

} // namespace tarvel
