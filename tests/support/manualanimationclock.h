#pragma once

#include <QAnimationDriver>

#include <chrono>

namespace tarvel::test {

// Qt's animations (fades, rises, spinners) run on their own timer, not on our Clock. While one of these
// lives, their time stands still until advance() moves it, so a test sees a fade's end state exactly when
// the fade's duration has passed, however busy the machine. Leaving the scope gives the animations back
// to real time.
class ManualAnimationClock final : public QAnimationDriver {
public:
    ManualAnimationClock();
    ~ManualAnimationClock() override;
    Q_DISABLE_COPY_MOVE(ManualAnimationClock)

    // Moves the animations' time forward by `step`. Animations started since the last step count from
    // the step's start, as they would on a screen that drew a frame at once.
    void advance(std::chrono::milliseconds step);

    qint64 elapsed() const override;

protected:
    void start() override;
    void stop() override;

private:
    qint64 m_nowMs = 0;
    qint64 m_startedAtMs = 0;
    bool m_leaving = false;
};

} // namespace tarvel::test
