#pragma once

#include "platform/uuid.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tarvel {

class AddChipView;
class FlowLayoutView;
class RemovableChipView;
class TokenLabel;

// What the tags and folders sections share: a title over a wrapping row of removable chips ended by the
// add chip. The section changes no library data: it reports the add chip's click and each chip's remove
// click, and its owner edits the asset and then shows it again (or takes one chip away at once).
class ChipListSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerHeight = 30;
    static constexpr int chipRowInset = 4;
    static constexpr int chipSpacing = 2;

    const TokenLabel &titleLabel() const { return *m_titleLabel; }
    FlowLayoutView &chipRow() const { return *m_chipRow; }
    // The current add chip (a new one after every refresh); pickers are anchored to it.
    AddChipView *addButton() const;
    // The item chips in display order.
    QList<RemovableChipView *> chips() const;
    // Takes every chip of this item out of the row at once and closes the gap; the others stay as they are.
    void removeChip(const Uuid &itemID);

signals:
    void addRequested();
    void removeRequested(const Uuid &itemID);

protected:
    ChipListSection(const QString &title, QWidget *parent);

    // Replaces every chip with `chips`, in this order, followed by a new add chip.
    void setChips(const QList<RemovableChipView *> &chips);

private:
    TokenLabel *m_titleLabel;
    FlowLayoutView *m_chipRow;
    QPointer<AddChipView> m_addButton;
    QList<QPointer<RemovableChipView>> m_chips;
};

} // namespace tarvel
