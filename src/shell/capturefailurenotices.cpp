// The notices of captures that could not be saved.
#include "shell/capturefailurenotices.h"

#include "platform/notificationcenter.h"
#include "services/captureinboxservice.h"
#include "shell/confirmationprompt.h"

namespace tarvel {

CaptureFailureNotices::CaptureFailureNotices(NotificationCenter &notifications, ModalStack &modals)
    : m_modals(modals) {
    notifications.observe(CaptureInboxService::captureDidFailNotification, this, [this](const Notification &note) {
        show(note.userInfo.value(QStringLiteral("message")).toString());
    });
}

QString CaptureFailureNotices::noticeIdentifier(int number) {
    return QStringLiteral("TarvelCaptureFailed%1Info").arg(number);
}

void CaptureFailureNotices::show(const QString &message) {
    // Each capture's own notice: one already shown for another capture stays until it is closed.
    presentConfirmation(m_modals, ConfirmationPrompt::notice(noticeIdentifier(++m_shown), tr("Capture Not Saved"),
                                                             message));
}

} // namespace tarvel
