/*
 * Filters observations by confidence and turns their identifiers into readable labels, keeping
 * their order.
 */
#include "services/imageclassifier.h"

namespace tarvel {

QStringList ImageClassifier::labelsOf(const QList<Observation> &observations, float threshold, qsizetype maxLabels) {
    QStringList labels;
    for (const Observation &observation : observations) {
        // Counts accepted labels only, so observations below the threshold use up no places; a
        // maximum of 0 gives an empty list.
        if (labels.size() >= maxLabels)
            break;
        if (observation.confidence >= threshold)
            labels.append(QString(observation.identifier).replace(u'_', u' '));
    }
    return labels;
}

} // namespace tarvel
