// The header and button rows of the modal screens.

#include "screens/modals/sheetparts.h"

#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tokenlabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace tarvel {

namespace {

constexpr int rowSpacing = 8;
constexpr int buttonRowSidePadding = 24;
constexpr int buttonRowVerticalPadding = 20;

} // namespace

SheetHeader makeSheetHeader(QWidget *parent, const QString &title, int titleSize) {
    SheetHeader header;
    header.layout = new QHBoxLayout;
    header.layout->setSpacing(rowSpacing);
    header.title = new TokenLabel(title, fonts::system(titleSize, QFont::Medium), colors::contentStrong(), parent);
    header.closeButton = new TarvelIconButton(QString(), QStringLiteral("close"), TarvelIconButtonVariant::filled,
                                              TarvelIconButtonSize::small, parent);
    header.layout->addWidget(header.title, 0, Qt::AlignVCenter);
    header.layout->addStretch();
    header.layout->addWidget(header.closeButton, 0, Qt::AlignVCenter);
    return header;
}

SheetButtonRow makeSheetButtonRow(QWidget *parent, const QString &primaryTitle) {
    SheetButtonRow buttons;
    buttons.row = new QWidget(parent);
    auto *layout = new QHBoxLayout(buttons.row);
    layout->setContentsMargins(buttonRowSidePadding, buttonRowVerticalPadding, buttonRowSidePadding,
                               buttonRowVerticalPadding);
    layout->setSpacing(rowSpacing);
    layout->addStretch();
    buttons.cancelButton = new TarvelButton(QCoreApplication::translate("ModalScreens", "Cancel"), QString(),
                                            QString(), TarvelButtonVariant::ghost, TarvelButtonSize::large, false,
                                            buttons.row);
    buttons.primaryButton = new TarvelButton(primaryTitle, QString(), QString(), TarvelButtonVariant::primary,
                                             TarvelButtonSize::large, false, buttons.row);
    layout->addWidget(buttons.cancelButton, 0, Qt::AlignVCenter);
    layout->addWidget(buttons.primaryButton, 0, Qt::AlignVCenter);
    return buttons;
}

} // namespace tarvel
