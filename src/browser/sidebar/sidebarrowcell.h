#pragma once

#include "design/dynamiccolor.h"
#include "model/sidebaritem.h"

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace tarvel {

// One collection row of the sidebar (All, Favorites, …, a folder): icon, title and count on a rounded
// background that shows the hover, selected and drop-target looks, and two short icon animations for a
// drop that was carried out (a pulse) or changed nothing (a wiggle). Configured by the outline from the
// data source; it keeps no model state beyond what it shows.
class SidebarRowCell final : public QWidget {
    Q_OBJECT

public:
    // Geometry of the row, in pixels.
    static constexpr int cornerRadius = 10;
    static constexpr int iconX = 12;
    static constexpr int iconSize = 16;
    static constexpr int titleX = 34;
    static constexpr int countWidth = 32;
    static constexpr int trailingInset = 12;

    explicit SidebarRowCell(QWidget *parent = nullptr);

    // `count`: none hides the count.
    void configure(const SidebarItem &item, const QString &title, std::optional<int> count,
                   std::optional<DynamicColor> tagColor);
    void setExplicitlySelected(bool selected);
    void setDropTargetHighlight(bool on);
    // The ring of the outline's keyboard focus, drawn around the selected row the arrows move.
    void setShowsFocusRing(bool shown);
    bool showsFocusRing() const { return m_showsFocusRing; }
    void playDropScale();
    void playDropWiggle();

    const SidebarItem &item() const { return m_item; }
    QString title() const { return m_title; }
    QString countText() const { return m_count ? QString::number(*m_count) : QString(); }
    bool isExplicitlySelected() const { return m_explicitlySelected; }
    bool isDropTarget() const { return m_dropTarget; }
    bool isHovered() const { return m_hovered; }
    // Where the title and the count are drawn.
    QRect titleRect() const;
    QRect countRect() const;
    // The selected look shows: selected, unless the row is the drop target.
    bool showsSelectedLook() const { return m_explicitlySelected && !m_dropTarget; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString iconName() const;

    SidebarItem m_item;
    QString m_title;
    std::optional<int> m_count;
    std::optional<DynamicColor> m_tagColor;
    bool m_explicitlySelected = false;
    bool m_hovered = false;
    bool m_dropTarget = false;
    bool m_showsFocusRing = false;
    // The icon's drop animations: a scale and a sideways offset with a slight turn, each from 0 to 1.
    QVariantAnimation m_pulse;
    QVariantAnimation m_wiggle;
};

} // namespace tarvel
