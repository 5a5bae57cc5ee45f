/*
 * Asks the desktop's file manager over the session bus to select files and falls back to opening a
 * folder.
 */
#include "design/filereveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace tarvel {

void revealInFileManager(const QList<QUrl> &files) {
    if (files.isEmpty())
        return;
    QStringList uris;
    for (const QUrl &file : files)
        uris.append(file.toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes an array of URIs and a startup ID, so both arguments are needed to match its
    // signature.
    call << uris << QString();
    // Blocks the calling thread for up to 3 seconds; a timeout returns an error message and so
    // reaches the fallback.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // No file manager answers on the bus: open the folder of the first file instead.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
}

} // namespace tarvel
