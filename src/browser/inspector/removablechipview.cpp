/*
 * Builds the chip as one row of mark, name and remove button, with fixed gaps and a fixed height.
 * The name is the only part that stretches, so a change in width falls on it. A click on the
 * button is passed on as a signal carrying the item's id, and the chip itself stays as it is until
 * its owner acts.
 */
#include "browser/inspector/removablechipview.h"

#include "design/appiconbutton.h"
#include "design/elidedlabel.h"
#include "design/fonts.h"
#include "design/tokencolors.h"

#include <QHBoxLayout>

namespace tarvel {

namespace {

constexpr int chipLeadingInset = 10;
constexpr int chipTrailingInset = 6;
constexpr int chipVerticalInset = 5;
constexpr int gapAfterMark = 6;
constexpr int gapAfterName = 4;
constexpr int removeButtonSide = 16;

} // namespace

RemovableChipView::RemovableChipView(const Uuid &itemID, const QString &name, QWidget *leading, QWidget *parent)
    : ChipView(parent)
    , m_itemID(itemID)
    , m_leading(leading) {
    m_nameLabel = new ElidedLabel(fonts::token(QStringLiteral("font-size.xs"), 12), colors::contentStrong(),
                                  Qt::ElideRight);
    m_nameLabel->setText(name);
    m_removeButton = new AppIconButton(QString(), QStringLiteral("close"), AppIconButtonVariant::ghost,
                                       AppIconButtonSize::xsmall);
    m_removeButton->setFixedSize(removeButtonSide, removeButtonSide);
    m_removeButton->setToolTip(tr("Remove"));
    connect(m_removeButton, &AppIconButton::clicked, this, [this] { emit removeClicked(m_itemID); });

    // The layout is installed on the chip, so each widget added to it becomes the chip's child and
    // is deleted with it.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(chipLeadingInset, chipVerticalInset, chipTrailingInset, chipVerticalInset);
    // Zero, because the two gaps differ and are added by hand; any spacing here would come on top
    // of them.
    row->setSpacing(0);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    row->addSpacing(gapAfterMark);
    row->addWidget(m_nameLabel, 1, Qt::AlignVCenter);
    row->addSpacing(gapAfterName);
    row->addWidget(m_removeButton, 0, Qt::AlignVCenter);
    // As wide as the name asks, and narrower when the row is: the name then ends in an ellipsis.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // 26 is the 16-pixel button plus 5 above and below; a change to either constant has to be
    // carried over to chipHeight.
    setFixedHeight(chipHeight);
}

QString RemovableChipView::name() const { return m_nameLabel->text(); }

QString RemovableChipView::shownName() const { return m_nameLabel->shownText(); }

} // namespace tarvel
