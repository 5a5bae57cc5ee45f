#pragma once

#include <QProxyStyle>

namespace tarvel {

// The application's style: a base style (Fusion) whose standard icons are read when first drawn or
// measured instead of when asked for. Qt asks for several while it builds widgets (the menu bar's
// overflow arrow, a line edit's clear button), and reading the first image file makes Qt load every
// image-format plugin and the libraries behind them, which would delay the window's first frame; none
// of those icons shows in it. The icons look exactly as the base style draws them.
class DeferredIconStyle final : public QProxyStyle {
public:
    // Takes ownership of `base`.
    explicit DeferredIconStyle(QStyle *base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

} // namespace tarvel
