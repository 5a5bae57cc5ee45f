#pragma once

#include "browser/inspector/chipview.h"
#include "platform/uuid.h"

namespace tarvel {

class AppIconButton;
class ElidedLabel;

// A chip of the tags and folders sections: a leading mark, the item's name as plain text and a remove
// button. The chip grows with the name up to the width it is given, and a name longer than that ends in
// an ellipsis (the whole name is the tooltip). The chip removes nothing itself; it reports the click.
class RemovableChipView : public ChipView {
    Q_OBJECT

public:
    static constexpr int chipHeight = 26;

    const Uuid &itemID() const { return m_itemID; }
    QString name() const;
    // The name as it shows at the chip's width.
    QString shownName() const;
    AppIconButton &removeButton() const { return *m_removeButton; }

signals:
    // The remove button of the chip of this item was clicked.
    void removeClicked(const Uuid &itemID);

protected:
    // `leading` is the mark before the name (a colour bar, an icon); the chip takes it as a child.
    RemovableChipView(const Uuid &itemID, const QString &name, QWidget *leading, QWidget *parent);

    QWidget &leading() const { return *m_leading; }

private:
    const Uuid m_itemID;
    QWidget *m_leading;
    ElidedLabel *m_nameLabel;
    AppIconButton *m_removeButton;
};

} // namespace tarvel
