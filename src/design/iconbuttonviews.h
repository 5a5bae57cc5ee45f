#pragma once

#include "design/appiconbutton.h"

#include <functional>

namespace tarvel {

// Descriptions of an AppIconButton for screens built from descriptions: make() builds the button once,
// update() applies a changed description through the button's setters. The action of the latest
// description runs on a click.

struct AppIconButtonView {
    QString pdfIconName;
    AppIconButtonVariant variant = AppIconButtonVariant::ghost;
    AppIconButtonSize size = AppIconButtonSize::medium;
    bool isActive = false;
    bool disableHoverIconChange = false;
    std::function<void()> action;

    AppIconButton *make(QWidget *parent = nullptr) const;
    void update(AppIconButton *button) const;
};

struct SymbolIconButtonView {
    QString symbolName;
    AppIconButtonVariant variant = AppIconButtonVariant::ghost;
    AppIconButtonSize size = AppIconButtonSize::medium;
    std::function<void()> action;

    AppIconButton *make(QWidget *parent = nullptr) const;
    void update(AppIconButton *button) const;
};

} // namespace tarvel
