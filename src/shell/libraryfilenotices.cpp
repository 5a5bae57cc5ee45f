/*
 * Listens for library file notices and turns each into a one-button card whose identifier is
 * computed from the text it shows, so the stack can recognise a repeat.
 */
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
        // A missing "message" also reads as an empty string, so such a notice shows no card even
        // when it carries details.
        if (sentence.isEmpty())
            return;
        const QStringList lines = told.userInfo.value(QStringLiteral("details")).toStringList();
        ConfirmationPrompt prompt =
            ConfirmationPrompt::notice(identifierOf(sentence, lines), tr("Library files"), sentence);
        prompt.details = lines;
        presentConfirmation(m_stack, std::move(prompt));
    });
}

LibraryFileNotices::~LibraryFileNotices() {
    // The callback uses this object, so it is unregistered here, while the notification centre is
    // still alive.
    m_notifications.removeObserver(m_observer);
}

QString LibraryFileNotices::identifierOf(const QString &sentence, const QStringList &lines) {
    // The lines too: two imports' notices that count as many files name different ones.
    const QString told =
        lines.isEmpty() ? sentence : sentence + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    // The hash is only a short fingerprint: 12 hex digits keep 48 bits, and equal text gives equal
    // digits.
    const QByteArray digest =
        QCryptographicHash::hash(told.toUtf8(), QCryptographicHash::Md5).toHex().left(12);
    return QStringLiteral("TarvelLibraryFiles") + QString::fromLatin1(digest) + QStringLiteral("Info");
}

} // namespace tarvel
