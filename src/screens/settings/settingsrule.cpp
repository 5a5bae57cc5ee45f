// The hairline between the rows of a settings card.

#include "screens/settings/settingsrule.h"

#include "design/design.h"

#include <QPainter>

namespace tarvel {

SettingsRule::SettingsRule(QWidget *parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsRule::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), colors::borderSubtle().resolve());
}

} // namespace tarvel
