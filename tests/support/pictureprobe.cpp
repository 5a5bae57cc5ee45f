/*
 * Reads colours and text widths back from drawn widgets. Positions come in widget coordinates and
 * are scaled by the picture's device pixel ratio before a pixel is read. showsColors blends each
 * expected colour over its backdrop with laidOver before comparing, while fillAndLabel picks the
 * fill by pixel count and the label by contrastRatio. The checks gather their misses into one
 * message.
 */
#include "pictureprobe.h"

#include <QDir>
#include <QHash>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvel::test {

namespace {

// Alpha is not compared. With a tolerance of 4, a red of 250 matches 254 but not 255.
bool near(const QColor &a, const QColor &b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

QColor laidOver(const QColor &top, const QColor &bottom) {
    // A fully transparent bottom, a probe's default backdrop, has no colour to mix in, so top
    // comes back with its own alpha.
    if (top.alpha() == 255 || bottom.alpha() == 0)
        return top;
    const double alpha = top.alphaF();
    const auto mix = [alpha](double upper, double lower) { return upper * alpha + lower * (1 - alpha); };
    // The result is opaque: black at alpha 0.2 over white gives 0.8 in each channel.
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

double contrastRatio(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &color) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Sorting the two makes the order of the arguments irrelevant, and 0.05 keeps black from
    // dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

FillAndLabel fillAndLabel(const QImage &picture, QRect area) {
    const double ratio = picture.devicePixelRatio();
    // At ratio 1.5, a left of 10 and a width of 21 become pixel 15 and 32 pixels. Clipping to the
    // picture keeps the loops on pixels that exist.
    const QRect pixels = QRect(QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
                               QSize(qRound(area.width() * ratio), qRound(area.height() * ratio)))
                             .intersected(picture.rect());
    // Keys have alpha forced to opaque, so pixels that differ only in alpha count as one colour.
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    FillAndLabel found;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            found.fill = QColor::fromRgb(it.key());
        }
    }
    // Needs the final fill, hence a second pass. Contrast is at least 1, so an area of one colour
    // gets that colour as its label too; an empty area leaves both colours invalid.
    double farthest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor color = QColor::fromRgb(it.key());
        if (const double contrast = contrastRatio(color, found.fill); contrast > farthest) {
            farthest = contrast;
            found.label = color;
        }
    }
    return found;
}

QPoint pointIn(const QWidget &outer, const QWidget &inner, QPoint at) { return inner.mapTo(&outer, at); }

QPoint middleIn(const QWidget &outer, const QWidget &inner) { return pointIn(outer, inner, inner.rect().center()); }

testing::AssertionResult showsColors(const QImage &picture, const QList<ColorProbe> &probes, int tolerance) {
    if (picture.isNull())
        return testing::AssertionFailure() << "nothing was drawn";
    QStringList wrong;
    const double ratio = picture.devicePixelRatio();
    for (const ColorProbe &probe : probes) {
        const QPoint pixel(qRound(probe.at.x() * ratio), qRound(probe.at.y() * ratio));
        // A point outside is reported as a miss and skipped, since there is no pixel to read.
        if (!picture.rect().contains(pixel)) {
            wrong.append(QStringLiteral("%1 (%2, %3) lies outside the picture")
                             .arg(probe.where)
                             .arg(probe.at.x())
                             .arg(probe.at.y()));
            continue;
        }
        const QColor shown = picture.pixelColor(pixel);
        const QColor expected = laidOver(probe.expected, probe.backdrop);
        if (!near(shown, expected, tolerance))
            wrong.append(QStringLiteral("%1 (%2, %3) shows %4, not %5")
                             .arg(probe.where)
                             .arg(probe.at.x())
                             .arg(probe.at.y())
                             .arg(shown.name(), expected.name()));
    }
    if (wrong.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong.join(QStringLiteral("; ")).toStdString();
}

testing::AssertionResult labelsFit(const QWidget &root) {
    QStringList cut;
    for (const QLabel *label : root.findChildren<QLabel *>()) {
        const QString text = label->text();
        // Wrapped, rich or multi-line text is passed over, because its plain width as one line
        // says nothing about whether it fits.
        if (!label->isVisibleTo(&root) || label->wordWrap() || text.isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)) ||
            text.contains(QLatin1Char('\n')))
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(text);
        // A negative indent counts as none. A contents width of 100 with margin 2 and indent 5
        // leaves 86.
        const int room = label->contentsRect().width() - 2 * label->margin() - 2 * std::max(label->indent(), 0);
        if (needed > room)
            cut.append(QStringLiteral("\"%1\" needs %2 px and has %3").arg(text).arg(needed).arg(room));
    }
    if (cut.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << cut.join(QStringLiteral("; ")).toStdString();
}

void saveScreenshot(const QImage &picture, const QString &name) {
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // Saving does not create folders, so missing ones are made first.
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace tarvel::test
