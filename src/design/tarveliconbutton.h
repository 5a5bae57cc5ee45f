#pragma once

#include "design/paintedbutton.h"

#include <QString>

namespace tarvel {

enum class TarvelIconButtonVariant { ghost, secondary, filled };
enum class TarvelIconButtonSize { xsmall, small, medium, large };

struct TarvelIconButtonMetrics {
    int diameter;
    int iconSize;
};

TarvelIconButtonMetrics tarvelIconButtonMetrics(TarvelIconButtonSize size);

// The round icon-only button of modal screens and settings, chiefly a modal's close button
// ("close", filled, small). Its hover look follows the pointer even while it is disabled, when the
// whole button is drawn at half opacity and runs nothing. The click fires on a release inside it.
class TarvelIconButton final : public PaintedButton {
    Q_OBJECT
public:
    TarvelIconButton(const QString &icon, const QString &pdfIconName, TarvelIconButtonVariant variant,
                     TarvelIconButtonSize size, QWidget *parent = nullptr);

    TarvelIconButtonVariant variant() const { return m_variant; }
    TarvelIconButtonSize buttonSize() const { return m_size; }
    // The one state-aware name tried (no fall-back from hover to default).
    QString pdfIconResourceName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    double focusRingRadius() const override;

private:
    TarvelIconButtonVariant m_variant;
    TarvelIconButtonSize m_size;
    QString m_icon;
    QString m_pdfIconName;
};

} // namespace tarvel
