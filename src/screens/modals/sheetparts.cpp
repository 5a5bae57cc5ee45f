// The header and button rows of the modal screens.

#include "screens/modals/sheetparts.h"

#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tokenlabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// Builds the parts that modal screens are assembled from and returns each as a small struct of
// pointers, so the caller can connect the buttons and add its own content. makeSheetTopSection()
// creates a padded section and fills its first place through makeSheetHeader(), while
// makeSheetButtonRow() stands alone. The widgets belong to their Qt parents and the structs own
// nothing.
constexpr int sheetRowSpacing = 8;
constexpr int buttonRowSidePadding = 24;
constexpr int buttonRowVerticalPadding = 20;
constexpr int topSectionPadding = 24;
constexpr int topSectionSpacing = 20;

} // namespace

// The title and button become children of `parent`, but the layout is returned without an owner.
// The caller has to add it to a layout installed on `parent`, as makeSheetTopSection() does.
SheetHeader makeSheetHeader(QWidget *parent, const QString &title, int titleSize) {
    SheetHeader header;
    header.layout = new QHBoxLayout;
    header.layout->setSpacing(sheetRowSpacing);
    header.title = new TokenLabel(title, fonts::system(titleSize, QFont::Medium), colors::contentStrong(), parent);
    header.closeButton = new TarvelIconButton(QString(), QStringLiteral("close"), TarvelIconButtonVariant::filled,
                                              TarvelIconButtonSize::small, parent);
    header.layout->addWidget(header.title, 0, Qt::AlignVCenter);
    header.layout->addStretch();
    header.layout->addWidget(header.closeButton, 0, Qt::AlignVCenter);
    return header;
}

SheetTopSection makeSheetTopSection(QWidget *parent, const QString &title, int titleSize) {
    SheetTopSection top;
    top.section = new QWidget(parent);
    top.layout = new QVBoxLayout(top.section);
    top.layout->setContentsMargins(topSectionPadding, topSectionPadding, topSectionPadding,
                                   topSectionPadding);
    top.layout->setSpacing(topSectionSpacing);
    // The header's widgets are parented to the section and not to `parent`, because the section's
    // layout is the one that places them.
    top.header = makeSheetHeader(top.section, title, titleSize);
    top.layout->addLayout(top.header.layout);
    return top;
}

// The row is a child of `parent` but is in no layout yet; the caller places it.
SheetButtonRow makeSheetButtonRow(QWidget *parent, const QString &primaryTitle) {
    SheetButtonRow buttons;
    buttons.row = new QWidget(parent);
    auto *layout = new QHBoxLayout(buttons.row);
    layout->setContentsMargins(buttonRowSidePadding, buttonRowVerticalPadding, buttonRowSidePadding,
                               buttonRowVerticalPadding);
    layout->setSpacing(sheetRowSpacing);
    // The stretch comes before the buttons and takes the spare width, which pushes both to the
    // trailing edge.
    layout->addStretch();
    // A free function has no tr() of its own, so the translation context is named here.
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
