#pragma once

#include "design/dynamiccolor.h"
#include "design/iconlibrary.h"
#include "design/tarvelbutton.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvel {

// The preferred state of a modal's state-aware icon.
enum class ConfirmationModalAssetIconVariant { active, hover, defaultState };

// What a confirmation, notice or error shows and does. The presenter sets every field.
struct ConfirmationModalOptions {
    QString title;
    QString message;                 // none: no message line
    QString confirmTitle;
    TarvelButtonVariant confirmVariant = TarvelButtonVariant::primary;
    bool showsCancel = true;
    std::function<void()> onConfirm; // the confirm button, Return and Enter
    std::function<void()> onCancel;  // the Cancel button and Esc (also without a Cancel button)
    QString iconName;                // a symbol; "trash" stands for the state-aware "sidebar_trash"
    QString iconAssetBaseName;       // a state-aware base name; wins over iconName
    std::optional<ConfirmationModalAssetIconVariant> iconAssetVariant;
    std::optional<DynamicColor> iconColor; // tint of a symbol icon
    QString modalIdentifier;               // "Tarvel" + a name; limits the keys to that modal
    QStringList details;                   // one line each, in a scrolling box under the message, or none
};

// The names a modal tries for its icon, in order, for a theme: per state, the plain name then the
// themed one ("ai_default", "dark_ai_default", then hover, …). Empty when the modal shows a symbol.
QStringList confirmationModalIconCandidates(const ConfirmationModalOptions &options, IconTheme theme);

// The dialog card of the main window: an optional icon, a title, a message, optional details, a divider,
// and one confirm button or Cancel and confirm side by side. 400 px wide, its height from its content,
// drawn on "surface.overlay" with 16 px corners. The details, however many, sit in a read-only box of
// bounded height that scrolls by the wheel and, once Tab has reached it, by the arrow and page keys.
// It never closes itself: the presenter's callbacks close it through the modal stack and then act.
//
// Its first focus goes to the confirm button (the focus proxy), without a ring until the user moves it.
// Return, keypad Enter and Space press the focused button, as everywhere on this desktop: a user who
// tabbed to Cancel means Cancel, however destructive the confirm button is.
// Keys, while it is shown: Esc runs onCancel; Return and keypad Enter run onCancel while Cancel has the
// focus, else onConfirm; each swallowed — when the modal has no identifier, always; otherwise only while
// the key target query (the modal stack's keyIdentifier) answers its identifier, or, with no query set,
// while its window is active.
class ConfirmationModal final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 400;
    static constexpr int cornerRadius = 16;

    explicit ConfirmationModal(ConfirmationModalOptions options, QWidget *parent = nullptr);
    ~ConfirmationModal() override;

    // Who receives keys now: the identifier of the top modal of this modal's window.
    void setKeyTargetQuery(std::function<QString()> query);

    const ConfirmationModalOptions &options() const { return m_options; }
    // The icon shown, if any (for tests and the sheets).
    std::optional<Icon> shownIcon() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class IconView;
    class DetailsView;
    bool keysAreMine() const;
    QWidget *buildHeader();
    QWidget *buildFooter();

    ConfirmationModalOptions m_options;
    std::function<QString()> m_keyTargetQuery;
    bool m_monitoring = false;
    DetailsView *m_details = nullptr;
};

} // namespace tarvel
