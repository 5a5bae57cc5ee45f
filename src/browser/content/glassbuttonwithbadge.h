#pragma once

#include "design/countbadge.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace tarvel {

class HoverableGlassButton;

// A glass filter button of the toolbar (Tags, Colors, Filters): the clickable glass button filling
// the view and a count badge over its top trailing corner. Its title can be taken away at once
// (setShowsTitle) and faded in or out over 0.45 s (setTitleVisibility), which the toolbar does while
// it shrinks the button to its icon or widens it again.
class GlassButtonWithBadge final : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleFadeMilliseconds = 450;

    GlassButtonWithBadge(const QString &title, const QString &iconBaseName, QWidget *parent = nullptr);

    HoverableGlassButton &button() const { return *m_button; }
    QString baseTitle() const { return m_baseTitle; }
    bool showsTitle() const { return m_showsTitle; }
    void setShowsTitle(bool shows);
    double titleVisibility() const { return m_titleVisibility; }
    // Limited to 0...1; animated, it eases out over the fade time, unless it is already there.
    void setTitleVisibility(double visibility, bool animated);
    bool forceHoverState() const { return m_forceHoverState; }
    void setForceHoverState(bool force);
    // Below 1 hides the badge.
    void setBadgeCount(int count);
    int badgeCount() const;
    const CountBadge *badge() const { return m_badge; }

    // The width that shows the icon and the whole title.
    double expandedWidth() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTitleVisibility(double visibility);

    HoverableGlassButton *m_button;
    QPointer<CountBadge> m_badge;
    QString m_baseTitle;
    bool m_showsTitle = true;
    bool m_forceHoverState = false;
    double m_titleVisibility = 1;
    QVariantAnimation *m_titleFade;
};

} // namespace tarvel
