#include "shell/libraryfilenotices.h"

#include "library/librarynotification.h"
#include "platform/notificationcenter.h"
#include "shell/confirmationprompt.h"
#include "shell/modalstack.h"

#include <QCryptographicHash>

namespace tarvel {

LibraryFileNotices::LibraryFileNotices(NotificationCenter &notifications, ModalStack &stack, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_stack(stack) {
    m_observer = notifications.observe(LibraryNotification::libraryFilesNotice, this, [this](const Notification &told) {
        const QString sentence = told.userInfo.value(QStringLiteral("message")).toString();
        if (sentence.isEmpty())
            return;
        presentConfirmation(m_stack, ConfirmationPrompt::notice(identifierOf(sentence), tr("Library files"), sentence));
    });
}

LibraryFileNotices::~LibraryFileNotices() {
    m_notifications.removeObserver(m_observer);
}

QString LibraryFileNotices::identifierOf(const QString &sentence) {
    const QByteArray digest = QCryptographicHash::hash(sentence.toUtf8(), QCryptographicHash::Md5).toHex().left(12);
    return QStringLiteral("TarvelLibraryFiles") + QString::fromLatin1(digest) + QStringLiteral("Info");
}

} // namespace tarvel
