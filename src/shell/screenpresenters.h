#pragma once

#include "shell/modalsize.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace tarvel {

class ModalStack;

// Presents the full-size tool screens in the window's modal stack: the duplicate finder, the about
// screen and the prompt playground. Each screen closes itself through the `dismiss` it is handed, which
// removes it from the stack (a fade, once); Esc and Return are meant for it while `modalIdentifier` is
// the stack's key identifier. Presenting a screen that is already shown only brings it to the front.
//
// The screens belong to a later layer and are plugged in as factories; a presenter without one does
// nothing, and the menu keeps its command disabled (has...()).
//   presenters.setDuplicatesScreen([](std::function<void()> dismiss, const QString &id) { ... });
//   presenters.showDuplicatesModal();
//
// A main-thread object.
class ScreenPresenters final : public QObject {
    Q_OBJECT

public:
    static inline const QString duplicatesIdentifier = QStringLiteral("TarvelDuplicatesModal");
    static inline const QString aboutIdentifier = QStringLiteral("TarvelAboutWindow");
    static inline const QString promptPlaygroundIdentifier = QStringLiteral("TarvelPromptPlaygroundModal");

    // Makes a screen that closes through `dismiss` and takes keys while `modalIdentifier` is on top.
    using ScreenFactory = std::function<QWidget *(std::function<void()> dismiss, const QString &modalIdentifier)>;

    explicit ScreenPresenters(ModalStack &modals, QObject *parent = nullptr);

    void setDuplicatesScreen(ScreenFactory factory) { m_duplicates = std::move(factory); }
    void setAboutScreen(ScreenFactory factory) { m_about = std::move(factory); }
    void setPromptPlaygroundScreen(ScreenFactory factory) { m_promptPlayground = std::move(factory); }
    bool hasDuplicatesScreen() const { return bool(m_duplicates); }
    bool hasAboutScreen() const { return bool(m_about); }
    bool hasPromptPlaygroundScreen() const { return bool(m_promptPlayground); }

    // 680 by 500, movable.
    void showDuplicatesModal();
    // 380 wide, as high as its content, movable.
    void showAboutWindow();
    // 1040 by 680, movable.
    void showPromptPlayground();

private:
    void present(const ScreenFactory &factory, const QString &identifier, ModalSize size);

    ModalStack &m_modals;
    ScreenFactory m_duplicates;
    ScreenFactory m_about;
    ScreenFactory m_promptPlayground;
};

} // namespace tarvel
