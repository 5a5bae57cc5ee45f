/*
 * Joins a count and its noun, taking `one` only for exactly 1.
 */
#include "platform/countedtext.h"

namespace tarvel {

QString countedText(qint64 count, const QString &one, const QString &many) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace tarvel
