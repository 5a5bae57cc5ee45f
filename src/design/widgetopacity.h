#pragma once

class QWidget;

namespace tarvel {

// Fades `widget` as a whole (0 transparent, 1 opaque). An opacity effect renders the widget off screen,
// so an opaque widget carries none.
void setWidgetOpacity(QWidget &widget, double opacity);
// The opacity setWidgetOpacity gave `widget` last (1 when it carries no effect).
double widgetOpacity(const QWidget &widget);

} // namespace tarvel
