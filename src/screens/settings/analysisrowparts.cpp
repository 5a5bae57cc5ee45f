/*
 * Makes the pieces that analysis rows are put together from. The labels start empty, and the row
 * that owns them fills in the text.
 */
#include "screens/settings/analysisrowparts.h"

#include "design/fonts.h"
#include "design/systemcolors.h"
#include "design/tokencolors.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"

#include <QHBoxLayout>

namespace tarvel::analysisrowparts {

// The caller gets the layout back to add its own widgets; they land after the stretch and so sit
// at the right edge, opposite the count.
QBoxLayout *lineLayout(QWidget *row, QLabel *count) {
    row->setFixedHeight(rowHeight);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(count);
    layout->addStretch();
    return layout;
}

QLabel *makeCount(QWidget *parent) {
    return new TokenLabel(QString(), fonts::system(12), colors::contentStrong(), parent);
}

QLabel *makeRunProgress(QWidget *parent) {
    QFont font = fonts::system(11);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault); // digits of one width where the font has them
    return new TokenLabel(QString(), font, colors::contentSubtle(), parent);
}

TokenIcon *makeCheckmark(QWidget *parent) {
    return new TokenIcon(QStringLiteral("checkmark.circle.fill"), 14,
                         DynamicColor([](const Look &look) { return systemcolors::green(look.isDark); }), parent);
}

// Each arg() fills the lowest place marker left: 3 gives "3/%2", then 12 gives "3/12".
QString runProgress(qint64 done, qint64 total) {
    return QStringLiteral("%1/%2").arg(done).arg(total);
}

} // namespace tarvel::analysisrowparts
