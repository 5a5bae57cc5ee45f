/*
 * Passes the views' requests on to the file manager, the default applications and the clipboard.
 * Web addresses go through isWebAddress first, while openFile hands over its URL unchecked and so
 * is meant for local files.
 */
#include "browser/grid/desktopservices.h"

#include "design/filereveal.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

namespace tarvel {
namespace {

class SystemDesktopServices final : public DesktopServices {
public:
    void revealFiles(const QList<QUrl> &files) override { revealInFileManager(files); }

    void openFile(const QUrl &file) override { QDesktopServices::openUrl(file); }

    void copyFiles(const QList<QUrl> &files, const QImage &image) override {
        // No delete is needed: the clipboard takes ownership in setMimeData.
        auto *data = new QMimeData;
        data->setUrls(files);
        // The copied-files format of GNOME's and KDE's file managers, so a paste there copies the files.
        QByteArray copied = QByteArrayLiteral("copy");
        for (const QUrl &file : files)
            copied += '\n' + file.toEncoded();
        data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
        // A null image is left out, so applications are not offered a picture that is not there.
        if (!image.isNull())
            data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    void openWebPage(const QUrl &address) override {
        if (isWebAddress(address))
            QDesktopServices::openUrl(address);
    }

    void copyText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
};

} // namespace

bool DesktopServices::isWebAddress(const QUrl &address) {
    // Lower-cased so the comparison holds for any spelling; file: and mailto: addresses are
    // refused, as is http without a host.
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !address.host().isEmpty();
}

DesktopServices &DesktopServices::system() {
    // Built on first use and shared by all callers, who must not delete it.
    static SystemDesktopServices services;
    return services;
}

} // namespace tarvel
