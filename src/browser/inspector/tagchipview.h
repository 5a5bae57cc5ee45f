#pragma once

#include "browser/inspector/removablechipview.h"
#include "model/tag.h"

namespace tarvel {

// The chip of one tag: a short bar in the tag's colour, its name and a remove button.
class TagChipView final : public RemovableChipView {
    Q_OBJECT

public:
    explicit TagChipView(const Tag &tag, QWidget *parent = nullptr);

    const Tag &tag() const { return m_tag; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Tag m_tag;
};

} // namespace tarvel
