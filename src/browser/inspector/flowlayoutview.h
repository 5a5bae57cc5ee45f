#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tarvel {

// Lays out an ordered list of widgets in rows, left to right, starting a new row where the next one would
// not fit the width, and keeps its own height at that of its content (never below 20 pixels). Each widget
// keeps its size hint up to the view's width: one that asks for more is made as wide as the view when it
// can shrink (a chip then elides its name), and otherwise sits alone on its row, past the right edge.
// Before the view has a width, rows wrap at 200 pixels.
class FlowLayoutView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumContentHeight = 20;
    static constexpr int widthBeforeLayout = 200;

    explicit FlowLayoutView(QWidget *parent = nullptr);

    // The gap between neighbours in a row and between rows.
    int spacing() const { return m_spacing; }
    void setSpacing(int spacing) { m_spacing = spacing; }
    // Whether each row is centred in the view instead of starting at its left edge.
    bool isCentered() const { return m_centered; }
    void setCentered(bool centered) { m_centered = centered; }

    // Takes `view` as a child and appends it; call layoutArrangedSubviews() once all are added.
    void addArrangedSubview(QWidget *view);
    // Takes one view out of the list and deletes it (once the current event is handled); the others keep
    // their places until the next layout.
    void removeArrangedSubview(QWidget *view);
    // Deletes every arranged view (likewise) and sets the height back to the minimum.
    void removeAllArrangedSubviews();
    // Places the views and sets the view's height from the rows.
    void layoutArrangedSubviews();

    QList<QWidget *> arrangedSubviews() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_spacing = 6;
    bool m_centered = false;
    QList<QPointer<QWidget>> m_arranged;
};

} // namespace tarvel
