#pragma once

#include "model/library.h"

#include <QWidget>

#include <optional>

namespace tarvel {

class KeyboardFocusRing;

// The first row of the sidebar: a rounded panel with the open library's colour square and glyph, its
// name ("No Library" when none is open) and an up-and-down chevron. It handles no clicks itself: the
// outline shows the library menu anchored at the panel. It takes the focus by Tab, showing the focus ring,
// and Space or Return asks for the menu as a click does.
class LibrarySwitcherCell final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelHeight = 40;

    explicit LibrarySwitcherCell(QWidget *parent = nullptr);

    void configure(const std::optional<Library> &library);

    QString name() const { return m_name; }
    // The panel, where the library menu is anchored.
    QRect panelRect() const { return QRect(0, 0, width(), panelHeight); }
    bool isHovered() const { return m_hovered; }

signals:
    // Space or Return while it has the focus.
    void pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::optional<Library> m_library;
    QString m_name;
    bool m_hovered = false;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
