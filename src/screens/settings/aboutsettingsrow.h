#pragma once

#include "design/keyboardfocusring.h"
#include "design/paintedbutton.h"

#include <QVariantAnimation>

namespace tarvel {

// A row of the About tab's links card, clickable over its whole width: the title on the left, the
// subtitle (a handle, a user name, an e-mail address) on the right, underlined under the pointer. The
// e-mail row also shows a copy icon that turns into a check while the address is marked as copied (over
// 0.2 s: the copy icon fades, shrinks and rises while the check fades in, grows and settles); the address
// is not underlined then.
class AboutSettingsRow final : public PaintedButton {
    Q_OBJECT

public:
    static constexpr int copyIconSize = 14;
    static constexpr int copyAnimationMs = 200;
    // How far the texts keep in from the row's sides: past the focus ring drawn round the row, with a gap
    // as wide again, so that the ring goes round the texts rather than against them.
    static constexpr int textInset = 2 * KeyboardFocusRing::room;

    AboutSettingsRow(const QString &title, const QString &subtitle, bool hasCopyIcon, QWidget *parent = nullptr);

    void setCopied(bool copied);
    bool isCopied() const { return m_copied; }
    bool isSubtitleUnderlined() const { return isHovered() && !m_copied; }
    // The state-aware images the copy icon draws for the current appearance ("dark_copy_default", …).
    QStringList copyIconNames() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_subtitle;
    bool m_hasCopyIcon;
    bool m_copied = false;
    QVariantAnimation m_copyTransition; // 0: the copy icon, 1: the check
};

} // namespace tarvel
