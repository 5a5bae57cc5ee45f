#pragma once

#include "design/paintedbutton.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvel {

enum class TarvelButtonVariant { primary, secondary, ghost, danger };
enum class TarvelButtonSize { xsmall, small, medium, large };

struct TarvelButtonMetrics {
    int height;
    int padding; // horizontal
    int cornerRadius;
    int titleFontSize;
    int iconSize; // symbol and state-aware icon box alike
};

TarvelButtonMetrics tarvelButtonMetrics(TarvelButtonSize size);

// The labelled button of sheets, modal screens, settings and the confirmation modal: an optional icon
// and title on a rounded token-coloured fill, four variants, four sizes, a hover look and no pressed
// look. The click fires on a release inside the button; a disabled button runs nothing and shows its
// resting fill with a disabled label colour. With `fillWidth` it stretches to the width it is given.
class TarvelButton final : public PaintedButton {
    Q_OBJECT
public:
    TarvelButton(const QString &title, const QString &icon, const QString &pdfIconName,
                 TarvelButtonVariant variant, TarvelButtonSize size, bool fillWidth = false,
                 QWidget *parent = nullptr);

    TarvelButtonVariant variant() const { return m_variant; }
    TarvelButtonSize buttonSize() const { return m_size; }
    QString title() const { return m_title; }
    // A button whose action changes with its screen's state ("Save", "Save & Regenerate").
    void setTitle(const QString &title);
    bool fillWidth() const { return m_fillWidth; }

    // An icon and no (or an empty) title: no padding, at least square.
    bool isIconOnly() const;
    bool looksHovered() const { return isEnabled() && isHovered(); }
    // The state-aware names tried, in order: the state's, then the default's.
    QStringList pdfIconCandidates() const;

    // Starts reading the icon on a thread of its own, for a button of a screen about to be painted for the
    // first time (see IconLibrary::prepareMask).
    void prepareIcon() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    double focusRingRadius() const override;

private:
    // The title's width in the button's font, measured once: layouts ask for the size hint many times.
    double titleWidth() const;

    TarvelButtonVariant m_variant;
    TarvelButtonSize m_size;
    QString m_title;
    QString m_icon;
    QString m_pdfIconName;
    bool m_fillWidth;
    mutable std::optional<double> m_titleWidth;
};

} // namespace tarvel
