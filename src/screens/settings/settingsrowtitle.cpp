// The title and the layout that the one-line settings rows share.

#include "screens/settings/settingsrowtitle.h"

#include "design/design.h"
#include "design/tokenlabel.h"

#include <QHBoxLayout>

namespace tarvel {

TokenLabel *makeSettingsRowTitle(const QString &title, QWidget *row) {
    return new TokenLabel(title, fonts::system(12), colors::contentStrong(), row);
}

QHBoxLayout *makeSettingsRowLayout(const QString &title, QWidget *row) {
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSettingsRowTitle(title, row));
    layout->addStretch();
    return layout;
}

} // namespace tarvel
