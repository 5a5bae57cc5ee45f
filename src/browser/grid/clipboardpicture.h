#pragma once

#include "platform/cancellationtoken.h"

#include <QImage>
#include <QUrl>

namespace tarvel {

// The picture a Copy puts on the clipboard beside the file, for apps that paste pictures: the file decoded
// by the library's own decoder, as every picture the app shows is (a drawing drawn by librsvg, never by a
// reader that loads the files it names). Null when the file holds no picture that decodes, or once
// `cancellation` is cancelled. Any thread.
QImage clipboardPicture(const QUrl &file, const CancellationToken &cancellation = CancellationToken());

} // namespace tarvel
