#pragma once

#include "design/dynamiccolor.h"

#include <QWidget>

#include <optional>

namespace tarvel {

class KeyboardFocusRing;

// What a popover row shows before its text.
struct PopoverRowMark {
    enum class Kind { none, icon, colorBar, colorDot, grayscaleDot };
    Kind kind = Kind::none;
    QString iconName;    // icon: a template icon of the set, drawn 14 px in the row's text colour
    DynamicColor color;  // colorBar (2 × 12, a tag's colour) or colorDot (12 px circle)

    static PopoverRowMark none() { return {}; }
    static PopoverRowMark icon(const QString &name) { return {Kind::icon, name, {}}; }
    static PopoverRowMark colorBar(const DynamicColor &color) { return {Kind::colorBar, {}, color}; }
    static PopoverRowMark colorDot(const DynamicColor &color) { return {Kind::colorDot, {}, color}; }
    static PopoverRowMark grayscaleDot() { return {Kind::grayscaleDot, {}, {}}; }
};

// One 28-pixel row of a popover: a mark, the text (plain text, cut with an ellipsis) and a checkmark at
// the trailing edge when checked. The plain look fills with the hover colour under the pointer; the
// accent look (a "Create" row) is always filled with the primary action colour; the placeholder look is
// muted text that neither highlights nor clicks. A disabled row is muted and ignores the pointer.
// A release of the left button over the row emits clicked().
//
// The keyboard: a row is a Tab stop (a list that moves a highlight over its rows instead takes that
// away), and Space or Return on it emits clicked(). The row the keyboard is on, the one its focus came to
// by a key or a list's highlight where the focus stays in the list's search field, draws the focus ring,
// so that it stays apart from the row under the pointer, which is filled.
class PopoverRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 28;

    enum class Look { plain, accent, placeholder };

    explicit PopoverRow(QWidget *parent = nullptr);
    PopoverRow(const QString &text, const PopoverRowMark &mark, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setMark(const PopoverRowMark &mark);
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    void setLook(Look look);
    Look look() const { return m_look; }
    bool isHovered() const { return m_hovered; }
    // The keyboard's place in a list whose focus stays in its search field.
    void setHighlighted(bool highlighted);
    // Filled as under the pointer: hovered, and usable.
    bool showsHighlight() const;
    // Ringed as where the keyboard is: highlighted, or the keyboard's focus came to the row by a key; and
    // usable.
    bool showsFocusRing() const;

    // The rectangle the text is drawn in, up to 4 px before the checkmark's box.
    QRect textRect() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool isInteractive() const { return isEnabled() && m_look != Look::placeholder; }
    void setHovered(bool hovered);
    DynamicColor textColor() const;
    void paintMark(QPainter &painter, const QRectF &box) const;

    QString m_text;
    PopoverRowMark m_mark;
    Look m_look = Look::plain;
    bool m_checked = false;
    bool m_hovered = false;
    bool m_highlighted = false;
    bool m_pressed = false;
    KeyboardFocusRing *m_focusRing;
};

// The "Clear Filter" row that ends each filter popover.
PopoverRow *makeClearFilterRow(QWidget *parent);

// A hairline across a popover, centred in its own height (9 px between groups, 1 px where the popover
// sets its own spacing).
class PopoverDivider final : public QWidget {
    Q_OBJECT

public:
    explicit PopoverDivider(int height, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tarvel
