#pragma once

#include <QString>
#include <QUrl>

namespace tarvel {

// Library folders are recorded as directory URLs ("file:///home/me/References/"), the form the registry
// files have always held. Texts that name one folder in different ways (with or without the final
// slash, with "." or ".." segments) are one folder to the registry, so that no folder is listed twice.

// The directory URL of the folder at `localPath`: absolute, cleaned, ending in a slash.
QUrl folderURL(const QString &localPath);

// The cleaned local path of a folder URL without the final slash ("/" for the root); empty when the URL
// is not a local file URL.
QString folderPath(const QUrl &folder);

// Whether both URLs name the same folder; URLs that are not local files compare by their text.
bool sameFolder(const QUrl &a, const QUrl &b);

} // namespace tarvel
