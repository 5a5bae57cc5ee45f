#pragma once

#include "browser/grid/desktopservices.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QUrl>

namespace tarvel::test {

// The desktop of the view tests: records what the views ask of it and touches nothing.
class RecordingDesktop final : public DesktopServices {
public:
    void revealFiles(const QList<QUrl> &files) override { revealed.append(files); }
    void openFile(const QUrl &file) override { opened.append(file); }
    void copyFiles(const QList<QUrl> &files, const QImage &image) override {
        copiedFiles = files;
        copiedImage = image;
        ++copies;
    }
    void openWebPage(const QUrl &address) override { openedPages.append(address); }
    void copyText(const QString &text) override { copiedTexts.append(text); }

    QList<QList<QUrl>> revealed;
    QList<QUrl> opened;
    QList<QUrl> copiedFiles;
    QImage copiedImage;
    int copies = 0;
    QList<QUrl> openedPages;
    QStringList copiedTexts;
};

} // namespace tarvel::test
