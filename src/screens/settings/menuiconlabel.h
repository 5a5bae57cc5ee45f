#pragma once

#include <QWidget>

namespace tarvel {

// The round face of a library row's menu button: a circle of `buttonSize` in the secondary hover colour
// while the pointer is over it (else clear), with the menu glyph fitted into `iconSize` in front. The
// glyph is the state-aware image "dark_menu_hover", "light_menu_default", …, by appearance and hover; a
// missing image leaves only the circle.
class MenuIconLabel final : public QWidget {
    Q_OBJECT

public:
    MenuIconLabel(int buttonSize, int iconSize, QWidget *parent = nullptr);

    // The image name for the appearance and hover state.
    static QString imageName(bool isDark, bool hovered);

    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_iconSize;
    bool m_hovered = false;
};

} // namespace tarvel
