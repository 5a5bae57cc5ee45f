/*
 * Builds a title above a wrapping row and keeps that row, the list of chips and the tab order in
 * step. setChips rebuilds the row with a new add chip at its end, while removeChip takes out
 * single chips without a rebuild. The row view owns the chips as their parent and deletes them
 * later, so the section holds them through guarded pointers.
 */
#include "browser/inspector/chiplistsection.h"

#include "browser/inspector/addchipview.h"
#include "browser/inspector/flowlayoutview.h"
#include "browser/inspector/removablechipview.h"
#include "design/appiconbutton.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"
#include "shell/tabstops.h"

#include <QVBoxLayout>

namespace tarvel {

namespace {

// Taken off above and below the title: 30 - 2 * 6 leaves 18 for the text.
constexpr int titleInset = 6;

} // namespace

ChipListSection::ChipListSection(const QString &title, QWidget *parent)
    : QWidget(parent) {
    m_titleLabel = new TokenLabel(title, fonts::token(QStringLiteral("font-size.s"), 13, QStringLiteral("font-weight.medium")),
                                  colors::contentStrong());
    auto *header = new QWidget;
    header->setFixedHeight(headerHeight);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, titleInset, 0, titleInset);
    headerLayout->addWidget(m_titleLabel);

    m_chipRow = new FlowLayoutView;
    m_chipRow->setSpacing(chipSpacing);
    auto *chipArea = new QWidget;
    auto *chipAreaLayout = new QVBoxLayout(chipArea);
    chipAreaLayout->setContentsMargins(0, chipRowInset, 0, chipRowInset);
    chipAreaLayout->addWidget(m_chipRow);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(header);
    stack->addWidget(chipArea);
}

AddChipView *ChipListSection::addButton() const { return m_addButton; }

QList<RemovableChipView *> ChipListSection::chips() const {
    QList<RemovableChipView *> chips;
    for (const QPointer<RemovableChipView> &chip : m_chips) {
        // The guarded pointer turns null once its chip is deleted, and such entries are left out.
        if (chip)
            chips.append(chip);
    }
    return chips;
}

void ChipListSection::removeChip(const Uuid &itemID) {
    bool removed = false;
    // chips() returns a separate list, so m_chips can shrink inside the loop. The search goes on
    // after a match because an item may have more than one chip.
    for (RemovableChipView *chip : chips()) {
        if (chip->itemID() != itemID)
            continue;
        m_chips.removeAll(chip);
        // The row hides the chip now and deletes it later, so this can run from the click handler
        // of the chip's own remove button.
        m_chipRow->removeArrangedSubview(chip);
        removed = true;
    }
    if (removed)
        m_chipRow->layoutArrangedSubviews();
}

void ChipListSection::setChips(const QList<RemovableChipView *> &chips) {
    // This discards the old add chip along with the item chips. The chips passed in must be new
    // ones, as any still in the row would be scheduled for deletion here.
    m_chipRow->removeAllArrangedSubviews();
    m_chips.clear();
    for (RemovableChipView *chip : chips) {
        connect(chip, &RemovableChipView::removeClicked, this, &ChipListSection::removeRequested);
        m_chips.append(chip);
        m_chipRow->addArrangedSubview(chip);
    }
    m_addButton = new AddChipView;
    connect(m_addButton, &AddChipView::clicked, this, &ChipListSection::addRequested);
    m_chipRow->addArrangedSubview(m_addButton);
    // Adding a view doesn't position it, so one layout pass after the last addition sets the
    // places and the row's height.
    m_chipRow->layoutArrangedSubviews();
    QList<QWidget *> stops;
    // Tab visits the remove buttons in display order, then the add chip.
    for (RemovableChipView *chip : chips)
        stops.append(&chip->removeButton());
    stops.append(m_addButton);
    tabstops::placeInFocusChain(*this, stops);
}

} // namespace tarvel
