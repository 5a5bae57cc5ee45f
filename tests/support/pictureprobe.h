#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

namespace tarvel::test {

// A point of a drawn widget and the colour it must show there.
struct ColorProbe {
    QString where;   // names the point in a failure
    QPoint at;       // in the coordinates of the picture's widget
    QColor expected; // a translucent colour is laid over `backdrop` first, as it would be drawn
    QColor backdrop = Qt::transparent;
};

// `top` laid over `bottom` as a painter blends a translucent colour over an opaque one.
QColor laidOver(const QColor &top, const QColor &bottom);
// The WCAG contrast ratio of two opaque colours: 1 for equal ones, 21 for black on white.
double contrastRatio(const QColor &a, const QColor &b);

// What a drawn control shows within `area` of `picture` (in the coordinates of the picture's widget, at any
// device pixel ratio): the colour most of the area is filled with, and its label, the pixel that stands out
// from that fill the most.
struct FillAndLabel {
    QColor fill;
    QColor label;
    double contrast() const { return contrastRatio(fill, label); }
};
FillAndLabel fillAndLabel(const QImage &picture, QRect area);

// The point `at` of `inner` in the coordinates of `outer`, one of its ancestors.
QPoint pointIn(const QWidget &outer, const QWidget &inner, QPoint at);
// The middle of `inner` in the coordinates of `outer`.
QPoint middleIn(const QWidget &outer, const QWidget &inner);

// Succeeds when each probe's pixel of `picture` (drawn from a widget, at any device pixel ratio) is
// within `tolerance` of its colour in every channel; otherwise names every point that differs.
testing::AssertionResult showsColors(const QImage &picture, const QList<ColorProbe> &probes, int tolerance = 4);

// Succeeds when every visible single-line label inside `root` has room for its whole text; otherwise
// names each label whose text is cut off.
testing::AssertionResult labelsFit(const QWidget &root);

// Writes `picture` as "<name>.png" into the folder TARVEL_SCREENSHOT_DIR names, for a person to look at
// (scripts/shots sets it); does nothing when it is not set.
void saveScreenshot(const QImage &picture, const QString &name);

} // namespace tarvel::test
