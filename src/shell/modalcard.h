#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tarvel {

// The rounded card that shows one modal screen over the window: a filled rounded rectangle with a
// hairline border and a soft shadow, the screen filling it. The widget reaches `shadowMargin` beyond the
// card on every side so the shadow has room; panelRect() is the card itself. A movable card follows
// drags on its background.
class ModalCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 16;
    static constexpr int shadowMargin = 24;

    // Takes ownership of `content`.
    ModalCard(const QString &identifier, QWidget *content, bool movable, QWidget *parent);
    ~ModalCard() override;

    // The modal's identifier: screens compare it with ModalStack::keyIdentifier() to know that keys
    // are meant for them.
    QString identifier() const { return m_identifier; }
    QWidget *content() const { return m_content; }
    bool isMovable() const { return m_movable; }

    // Gives the screen the keyboard focus as it opens: at the control it names as its focus proxy (the
    // field to type into, the default button), else at its first field that takes typing, else the
    // screen itself, so that the first Tab reaches its first control. A field gets the focus as by the
    // Tab key, and selects its text; a button gets it without a ring, since the user has not moved it.
    void focusFirstControl();
    // Tab past the screen's last control comes round to its first, Shift-Tab past the first to its last.
    void wrapTabFocus(bool forward);

    // The card's rectangle in the parent's coordinates, without the shadow margin.
    QRect panelRect() const;
    void setPanelRect(const QRect &rect);

    void setFillColor(const QColor &color);
    QColor fillColor() const { return m_fill; }

signals:
    // The user dragged the card by `delta` pixels.
    void dragged(QPoint delta);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const QPixmap &shadow();
    // The screen's controls that the Tab key visits, in its order.
    QList<QWidget *> tabStops() const;

    QString m_identifier;
    QPointer<QWidget> m_content;
    bool m_movable;
    QColor m_fill;
    QPixmap m_shadow; // made once per size
    std::optional<QPoint> m_dragOrigin;
};

} // namespace tarvel
