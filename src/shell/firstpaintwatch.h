#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace tarvel {

// Runs work once a window has painted its first frame, so that work the first frame does not need does
// not delay it: after the first paint of any of the window's widgets, as an event of low priority (the
// painting pass and its flush to the screen come first, then the events already posted). Should the
// window not paint within `latest` (hidden, or a display that never exposes it), the work runs then all
// the same. The watch removes itself afterwards.
class FirstPaintWatch final : public QObject {
    Q_OBJECT

public:
    static constexpr int latestMilliseconds = 2000;

    static void afterFirstPaint(QWidget &window, std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    FirstPaintWatch(QWidget &window, std::function<void()> work);
    ~FirstPaintWatch() override;
    void runSoon();

    QPointer<QWidget> m_window;
    std::function<void()> m_work;
    QTimer m_latest;
};

} // namespace tarvel
