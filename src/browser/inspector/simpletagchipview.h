#pragma once

#include "browser/inspector/chipview.h"

namespace tarvel {

// A read-only chip of the AI analysis section: one value of the analysis, drawn as plain text, with a
// tooltip naming its kind ("Platform: iOS").
class SimpleTagChipView final : public ChipView {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 5;

    SimpleTagChipView(const QString &label, const QString &category, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    const QString &category() const { return m_category; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QString m_label;
    const QString m_category;
    QSize m_labelSize; // measured once, when the chip is made
};

} // namespace tarvel
