/*
 * Adds up the file sizes of every asset after the group's first.
 */
#include "media/duplicategroup.h"

namespace tarvel {

qint64 DuplicateGroup::potentialSavings() const {
    qint64 savings = 0;
    for (qsizetype i = 1; i < assets.size(); ++i)
        savings += assets[i].fileSize;
    return savings;
}

} // namespace tarvel
