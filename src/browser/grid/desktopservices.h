#pragma once

#include <QImage>
#include <QList>
#include <QUrl>

namespace tarvel {

// What the views ask of the desktop: show files in the file manager, open a file with its default
// application or a web page in the browser, put files or text on the clipboard. Behind an interface so tests run headless and leave the
// user's desktop alone.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Shows the files selected in the file manager, all in one request.
    virtual void revealFiles(const QList<QUrl> &files) = 0;
    // Opens one file with the desktop's default application for it.
    virtual void openFile(const QUrl &file) = 0;
    // Replaces the clipboard with the files (for file managers and editors) and `image` (for image apps).
    virtual void copyFiles(const QList<QUrl> &files, const QImage &image) = 0;
    // Opens a web page in the browser; any address but http and https is refused (not opened).
    virtual void openWebPage(const QUrl &address) = 0;
    // Replaces the clipboard with plain text.
    virtual void copyText(const QString &text) = 0;

    // An http or https address with a host: the only addresses from outside that the app opens.
    static bool isWebAddress(const QUrl &address);

    // The application's: the file manager over D-Bus (else the folder opened), QDesktopServices, the
    // system clipboard.
    static DesktopServices &system();

protected:
    DesktopServices() = default;
};

} // namespace tarvel
