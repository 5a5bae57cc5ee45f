/*
 * Creates and updates icon buttons from plain descriptions. The click handler is connected once,
 * in make(), and looks up the action stored on the button at each click, so update() only has to
 * store a new one.
 */
#include "design/iconbuttonviews.h"

#include <QVariant>

namespace tarvel {

namespace {

// The button keeps the current action in a property, so an update replaces what a click runs.
const char *const actionProperty = "tarvelIconButtonAction";

using Action = std::function<void()>;

void setAction(AppIconButton *button, const Action &action) {
    button->setProperty(actionProperty, QVariant::fromValue(action));
}

void connectAction(AppIconButton *button) {
    // The button is also the connection's context, so the handler goes away with it.
    QObject::connect(button, &PaintedButton::clicked, button, [button] {
        // A copy is run, so an action that updates its own button can replace the stored one while
        // it is still running. An empty action makes the click do nothing.
        const Action action = button->property(actionProperty).value<Action>();
        if (action)
            action();
    });
}

} // namespace

AppIconButton *AppIconButtonView::make(QWidget *parent) const {
    auto *button = new AppIconButton(QString(), pdfIconName, variant, size, parent);
    button->setActive(isActive);
    button->setDisableHoverIconChange(disableHoverIconChange);
    setAction(button, action);
    connectAction(button);
    return button;
}

// Must not connect again: a second connection would run the action twice per click.
void AppIconButtonView::update(AppIconButton *button) const {
    button->setPdfIconName(pdfIconName);
    button->setVariant(variant);
    button->setSize(size);
    button->setActive(isActive);
    button->setDisableHoverIconChange(disableHoverIconChange);
    setAction(button, action);
}

AppIconButton *SymbolIconButtonView::make(QWidget *parent) const {
    auto *button = new AppIconButton(symbolName, QString(), variant, size, parent);
    setAction(button, action);
    connectAction(button);
    return button;
}

void SymbolIconButtonView::update(AppIconButton *button) const {
    button->setSymbolName(symbolName);
    button->setVariant(variant);
    button->setSize(size);
    setAction(button, action);
}

} // namespace tarvel
