#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace tarvel {

// Sees the keys typed in one window before the widget with the focus does, as long as it is installed,
// whichever widget holds the focus (or none). The handler answers whether it took the key: a taken key
// goes no further, and a shortcut of the window's menus does not fire for it. Keys are offered only while
// the window is the active one and no text is being edited there.
class LocalKeyMonitor final : public QObject {
    Q_OBJECT

public:
    enum class Phase { press, release };
    // Whether the handler would take this key: asked before the press, so a menu shortcut gives way.
    using Probe = std::function<bool(const QKeyEvent &event)>;
    using Handler = std::function<bool(Phase phase, const QKeyEvent &event)>;

    // `window` is the widget whose window is watched; the monitor is installed at once and removed by
    // stop() or with the object.
    LocalKeyMonitor(QWidget &window, Probe wouldTake, Handler handler, QObject *parent = nullptr);
    ~LocalKeyMonitor() override;

    // Sees no more keys. Safe from inside the handler, which may remove the monitor that called it: the
    // key it is handling is still taken or handed on as the handler answers.
    void stop();

    // Whether a text field, text view or editable box of that window has the focus.
    static bool isEditingText(const QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isWatching(QObject *receiver) const;

    QPointer<QWidget> m_widget;
    Probe m_wouldTake;
    Handler m_handler;
};

} // namespace tarvel
