#include "browser/inspector/removablechipview.h"

#include "design/appiconbutton.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"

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
    auto *nameLabel = new TokenLabel(name, fonts::token(QStringLiteral("font-size.xs"), 12), colors::contentStrong());
    nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel = nameLabel;
    m_removeButton = new AppIconButton(QString(), QStringLiteral("close"), AppIconButtonVariant::ghost,
                                       AppIconButtonSize::xsmall);
    m_removeButton->setFixedSize(removeButtonSide, removeButtonSide);
    m_removeButton->setToolTip(tr("Remove"));
    connect(m_removeButton, &AppIconButton::clicked, this, [this] { emit removeClicked(m_itemID); });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(chipLeadingInset, chipVerticalInset, chipTrailingInset, chipVerticalInset);
    row->setSpacing(0);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    row->addSpacing(gapAfterMark);
    row->addWidget(m_nameLabel, 0, Qt::AlignVCenter);
    row->addSpacing(gapAfterName);
    row->addWidget(m_removeButton, 0, Qt::AlignVCenter);
    row->setSizeConstraint(QLayout::SetFixedSize);
}

QString RemovableChipView::name() const { return m_nameLabel->text(); }

} // namespace tarvel
