#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace tarvel {

class AppIconButton;
class TarvelButton;
class TokenIcon;

// The foot of the "AI Model" card: how many of the library's assets carry an analysis ("12 / 40 assets
// tagged") and, at the right, the first that applies of: the vision queue's progress with pause or resume
// and stop while a run is active, "Tag All" / "Tag Remaining" while assets lack a caption, or a green check.
class TaggingRow final : public QWidget {
    Q_OBJECT

public:
    struct State {
        qint64 tagged = 0;
        qint64 active = 0;
        qint64 queueTotal = 0;     // the run's size; 0 while no run is active
        qint64 queueProcessed = 0; // of the run
        bool isPaused = false;
    };
    struct Actions {
        std::function<void()> tagUntagged;
        std::function<void()> togglePause;
        std::function<void()> stop;
    };

    explicit TaggingRow(Actions actions, QWidget *parent = nullptr);

    void show(const State &state);

    QString countText() const;
    QString queueText() const; // empty while no run shows
    TarvelButton *tagButton() const { return m_tag; }
    AppIconButton *pauseButton() const { return m_pause; }
    AppIconButton *stopButton() const { return m_stop; }
    bool showsCheckmark() const;

private:
    // Gives the focus to `successor` when the focused trailing control is about to hide.
    void keepFocusInRow(QWidget *successor);

    QLabel *m_count;
    QLabel *m_queue;
    AppIconButton *m_pause;
    AppIconButton *m_stop;
    TarvelButton *m_tag;
    TokenIcon *m_done;
};

} // namespace tarvel
