#pragma once

#include "platform/scheduledcall.h"

#include <QWidget>

#include <chrono>

namespace tarvel {

class AppState;
class Clock;
class TokenLabel;

// The small card shown while every thumbnail of the library is made again: a title, a progress bar and
// the regeneration's own status line. It does not talk to the regeneration; it reads the application
// state, which the regeneration keeps, ten times a second, and stops reading at the first look that
// finds no regeneration running (its last texts stay until the card is closed).
//
//   stack.present("TarvelThumbnailProgressModal", new ThumbnailProgressPanel(AppState::shared(), clock),
//                 ModalSize::fixed(380, 110), true);
//
// A main-thread widget; destroying it stops the polling.
class ThumbnailProgressPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval{100};
    static constexpr QSize preferredSize{380, 110};

    // `state` and `clock` must outlive the panel. Polling starts at once.
    ThumbnailProgressPanel(AppState &state, Clock &clock, QWidget *parent = nullptr);
    ~ThumbnailProgressPanel() override;

    // What the panel shows.
    QString title() const;
    QString status() const;
    double progress() const; // 0 to 1
    bool isPolling() const { return m_pollTimer.isPending(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class ProgressBar;

    void startPolling();
    void pollProgress();

    AppState &m_state;
    Clock &m_clock;
    TokenLabel *m_titleLabel;
    ProgressBar *m_progressBar;
    TokenLabel *m_statusLabel;
    ScheduledCall m_pollTimer;
};

} // namespace tarvel
