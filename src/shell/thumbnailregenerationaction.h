#pragma once

#include "shell/libraryboundmodals.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

namespace tarvel {

class AppState;
class Clock;
class LibraryManager;
class ModalStack;
class ThumbnailProgressPanel;

// The "Regenerate Thumbnails" command: asks first (it can take a while), then makes every thumbnail of
// the open library again behind a progress card, which closes when the work is done. The question is bound
// to the library it was asked in: answered after a switch, it regenerates nothing.
//
//   ThumbnailRegenerationAction regeneration({libraryManager, window.modalStack(), AppState::shared(), clock});
//   connect(menu.regenerateThumbnails, &QAction::triggered, &regeneration,
//           &ThumbnailRegenerationAction::regenerateThumbnails);
//
// A main-thread object; the manager, stack, state and clock must outlive it.
class ThumbnailRegenerationAction final : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        LibraryManager &libraryManager;
        ModalStack &modalStack;
        AppState &appState; // the state the regeneration keeps and the progress card reads
        Clock &clock;
    };

    static inline const QString confirmIdentifier = QStringLiteral("TarvelRegenerateThumbnailsConfirm");
    static inline const QString progressIdentifier = QStringLiteral("TarvelThumbnailProgressModal");

    explicit ThumbnailRegenerationAction(Dependencies dependencies, QObject *parent = nullptr);

    // The menu command: with a library loaded, asks whether to regenerate. Does nothing without a library
    // or while a regeneration started here still runs (its progress card is on screen).
    void regenerateThumbnails();
    // What the confirmation runs: shows the progress card, regenerates, then closes the card.
    void startThumbnailRegeneration();

    // The progress card, from the start of a regeneration until its card is closed.
    ThumbnailProgressPanel *progressPanel() const;
    bool isRegenerating() const { return m_isRegenerating; }

signals:
    // The regeneration ended and its card is closing.
    void regenerationFinished();

private:
    static QCoro::Task<void> regenerate(QPointer<ThumbnailRegenerationAction> self, LibraryManager *manager);

    Dependencies m_dependencies;
    LibraryBoundModals m_modals; // the cards about the open library
    QPointer<ThumbnailProgressPanel> m_progressPanel;
    bool m_isRegenerating = false;
};

} // namespace tarvel
