#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

namespace tarvel {

class TokenIcon;

// The pieces the tagging and embeddings rows share: their 28-pixel line with the count at the left, the
// small run progress ("3/12") and the green check of a finished job.
namespace analysisrowparts {

constexpr int rowHeight = 28;

// Lays `row` out as a line of `rowHeight` and returns its layout, holding the count label, then a stretch.
QBoxLayout *lineLayout(QWidget *row, QLabel *count);
QLabel *makeCount(QWidget *parent);
QLabel *makeRunProgress(QWidget *parent);
TokenIcon *makeCheckmark(QWidget *parent);
// "3/12"
QString runProgress(qint64 done, qint64 total);

} // namespace analysisrowparts

} // namespace tarvel
