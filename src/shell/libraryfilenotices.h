#pragma once

#include "platform/observerlist.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace tarvel {

class ModalStack;
class NotificationCenter;

// Tells the user, in the window, what the library says about its files ("libraryFilesNotice"): a file that
// stayed when it was to go and why, an import refused because it would write through a link, thumbnails
// that could not be regenerated or written, a rename the database refused. Each sentence is a notice card
// with one OK button on the window's modal stack, the lines that list what it counts (the files of an
// import kept without thumbnails) in its scrolling box; a notice already shown is not shown twice, and
// different ones stack up, so none hides another.
//
// A main-thread object; the notification centre and the stack must outlive it.
class LibraryFileNotices final : public QObject {
    Q_OBJECT

public:
    LibraryFileNotices(NotificationCenter &notifications, ModalStack &stack, QObject *parent = nullptr);
    ~LibraryFileNotices() override;

    // The identifier of the card that shows `sentence`, with `lines` under it.
    static QString identifierOf(const QString &sentence, const QStringList &lines = {});

private:
    NotificationCenter &m_notifications;
    ModalStack &m_stack;
    ObserverId m_observer;
};

} // namespace tarvel
