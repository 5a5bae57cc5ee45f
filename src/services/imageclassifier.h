#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvel {

// Image classification for the label pass: what an image shows, as identifiers with confidences.
class ImageClassifier {
public:
    struct Observation {
        QString identifier; // "web_site", "screenshot", ...
        float confidence = 0;
    };

    virtual ~ImageClassifier() = default;

    // The observations in the classifier's own order; empty when it has nothing to say.
    virtual QList<Observation> classify(const QImage &image) = 0;

    // The labels of the observations at or above `threshold` (compared in single precision), the first
    // `maxLabels` of them in the classifier's order, each with "_" written as " ".
    static QStringList labelsOf(const QList<Observation> &observations, float threshold, qsizetype maxLabels);

protected:
    ImageClassifier() = default;
};

// The classifier the application has: no classification model can be installed with it, so it names
// nothing and assets get recognised text but no labels.
class NoImageClassifier final : public ImageClassifier {
public:
    QList<Observation> classify(const QImage &) override { return {}; }
};

} // namespace tarvel
