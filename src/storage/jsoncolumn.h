#pragma once

#include "model/scoredtag.h"
#include "storage/textinterner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

namespace tarvel::jsoncolumn {

// List columns hold compact JSON arrays ("["a","b"]", slashes escaped). Reading never fails: text
// that is not the expected array, or any element of the wrong shape, reads as an empty list.
// Element texts are shared through `texts`, as list elements repeat across a library.
QByteArray encodeStrings(const QStringList &values);
QStringList decodeStrings(QByteArrayView utf8, TextInterner &texts);

QList<ScoredTag> decodeScoredTags(QByteArrayView utf8, TextInterner &texts);

} // namespace tarvel::jsoncolumn
