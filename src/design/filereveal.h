#pragma once

#include <QList>
#include <QUrl>

namespace tarvel {

// Shows `files` selected in the desktop's file manager, all in one request over D-Bus
// (org.freedesktop.FileManager1 ShowItems); when no file manager answers there, opens the folder of the
// first file instead. Nothing for an empty list.
void revealInFileManager(const QList<QUrl> &files);

} // namespace tarvel
