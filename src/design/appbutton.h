#pragma once

#include "design/countbadge.h"
#include "design/paintedbutton.h"

#include <QPointer>
#include <QString>

class QVariantAnimation;

#include <optional>

namespace tarvel {

enum class AppButtonVariant { primary, secondary, ghost };
enum class AppButtonSize { small, medium, large };
enum class AppButtonIconPosition { leading, trailing };

struct AppButtonMetrics {
    int height;
    int cornerRadius;
    int padding; // horizontal, beside a title
    int iconSize;
    const char *fontSizeToken;
    double fontSizeFallback;
};

AppButtonMetrics appButtonMetrics(AppButtonSize size);

// The toolbar's push button: a rounded token-coloured fill, an optional icon and title, an optional
// count badge over its top trailing corner. The click fires on mouse-down. It can show its hover look
// without the pointer (forceHoverState: a toolbar filter that is on) and fade its title out so it
// collapses to a square icon button (setTitleVisibility, while the caller animates the width).
// A disabled button keeps full opacity; its colours tell the state.
//
// Icons: `iconName` is a template icon of the set (a symbol name), tinted like the title;
// `pdfIconName` is a state-aware base name ("tag" → "dark_tag_hover"), which wins when it resolves.
class AppButton final : public PaintedButton {
    Q_OBJECT
public:
    AppButton(const QString &title, const QString &iconName, AppButtonVariant variant, AppButtonSize size,
              AppButtonIconPosition iconPosition = AppButtonIconPosition::leading, QWidget *parent = nullptr);
    ~AppButton() override;

    AppButtonVariant variant() const { return m_variant; }
    void setVariant(AppButtonVariant variant);
    AppButtonSize buttonSize() const { return m_size; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    void setIconName(const QString &iconName);
    void setPdfIconName(const QString &baseName);
    QString pdfIconName() const { return m_pdfIconName; }
    void setActive(bool active);
    void setIconPosition(AppButtonIconPosition position);
    void setIconSizeOverride(std::optional<double> iconSize);
    void setForceHoverState(bool force);
    bool forceHoverState() const { return m_forceHover; }
    // 0 hides the title, 1 shows it; animated fades over 0.2 s.
    void setTitleVisibility(double visibility, bool animated = false);
    double titleVisibility() const { return m_titleVisibility; }
    // Below 1 hides the badge; otherwise it shows the number in full.
    void setBadgeCount(int count);
    int badgeCount() const { return m_badgeCount; }

    // ---- Geometry, worked out from the state (tests read it too) ----
    bool hasIcon() const { return !m_iconName.isEmpty() || !m_pdfIconName.isEmpty(); }
    bool showsTitle() const { return !m_title.isEmpty(); }
    double iconSize() const;
    // The horizontal inset of the content on each side.
    double contentInset() const;
    double contentSpacing() const;
    // The state-aware icon name asked for now ("light_tag_default"), empty without a base name.
    QString pdfIconResourceName() const;
    bool looksHovered() const { return isEnabled() && (isHovered() || m_forceHover); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    double focusRingRadius() const override;
    bool event(QEvent *event) override;

private:
    double visibleTitleFraction() const { return showsTitle() ? m_titleVisibility : 0.0; }
    void contentChanged();
    void placeBadge();

    AppButtonVariant m_variant;
    AppButtonSize m_size;
    AppButtonIconPosition m_iconPosition;
    QString m_title;
    QString m_iconName;
    QString m_pdfIconName;
    bool m_active = false;
    bool m_forceHover = false;
    std::optional<double> m_iconSizeOverride;
    double m_titleVisibility = 1.0;
    int m_badgeCount = 0;
    QPointer<CountBadge> m_badge;
    QVariantAnimation *m_fade = nullptr;
};

} // namespace tarvel
