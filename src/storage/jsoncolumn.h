#pragma once

#include "model/scoredtag.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

namespace tarvel::jsoncolumn {

// List columns hold compact JSON arrays ("["a","b"]", slashes escaped). Reading never fails: text
// that is not the expected array, or any element of the wrong shape, reads as an empty list.
QByteArray encodeStrings(const QStringList &values);
QStringList decodeStrings(QByteArrayView utf8);

QList<ScoredTag> decodeScoredTags(QByteArrayView utf8);

} // namespace tarvel::jsoncolumn
