#pragma once

#include "design/tokencolors.h"

#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

namespace tarvel {

// Soft shadows under rounded panels, drawn from blurred rounded rectangles that are made once per
// size, corner and blur and then only tinted: no blur runs while painting after the first time.
// Several specs stack into one soft shadow (colors::largeElevationSpecs and smallElevationSpecs).
namespace shadows {

// Draws each spec's shadow of the rounded rectangle `panel`, in order, for the current look.
void paint(QPainter &painter, const QRectF &panel, double cornerRadius,
           const QList<colors::ShadowSpec> &specs);

// How far a stack of shadows reaches beyond its panel, for the margin a widget keeps around it.
int reach(const QList<colors::ShadowSpec> &specs);

// The blurred coverage of a rounded rectangle of `size` (device pixels), padded by the blur on every
// side; cached. A zero blur is the sharp shape.
QImage blurredMask(QSize size, double cornerRadius, double blurRadius);

} // namespace shadows

} // namespace tarvel
