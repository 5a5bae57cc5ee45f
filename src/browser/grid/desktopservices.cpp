#include "browser/grid/desktopservices.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

namespace tarvel {
namespace {

class SystemDesktopServices final : public DesktopServices {
public:
    void revealFiles(const QList<QUrl> &files) override {
        if (files.isEmpty())
            return;
        QStringList uris;
        for (const QUrl &file : files)
            uris.append(file.toString(QUrl::FullyEncoded));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
        // No file manager answers on the bus: open the folder of the first file instead.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
    }

    void openFile(const QUrl &file) override { QDesktopServices::openUrl(file); }

    void copyFiles(const QList<QUrl> &files, const QImage &image) override {
        auto *data = new QMimeData;
        data->setUrls(files);
        // The copied-files format of GNOME's and KDE's file managers, so a paste there copies the files.
        QByteArray copied = QByteArrayLiteral("copy");
        for (const QUrl &file : files)
            copied += '\n' + file.toEncoded();
        data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
        if (!image.isNull())
            data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);
    }
};

} // namespace

DesktopServices &DesktopServices::system() {
    static SystemDesktopServices services;
    return services;
}

} // namespace tarvel
