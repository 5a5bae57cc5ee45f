#pragma once

#include <QPropertyAnimation>
#include <QWidget>

#include <optional>

class QLabel;

namespace tarvel {

class AIQueueIndicator;
class AppIconButton;

// Receives the indicator's button presses; the grid is the only one.
class AIQueueIndicatorDelegate {
public:
    virtual ~AIQueueIndicatorDelegate() = default;
    virtual void queueIndicatorDidRequestPause(AIQueueIndicator &indicator) = 0;
    virtual void queueIndicatorDidRequestResume(AIQueueIndicator &indicator) = 0;
    virtual void queueIndicatorDidRequestCancel(AIQueueIndicator &indicator) = 0;

protected:
    AIQueueIndicatorDelegate() = default;
};

// The small floating pill over the top of the grid while files are imported ("Adding 3 / 12") or the
// analysis queue works ("Processing 5 / 120", with pause/resume and cancel buttons). It owns no library
// state: the grid feeds it the counts and answers its buttons. Shows and hides with a 0.2 s fade.
class AIQueueIndicator final : public QWidget {
    Q_OBJECT

public:
    enum class Mode { importing, processing, hidden };

    static constexpr int shadowInset = 20;   // room for the shadow around the 40-high pill
    static constexpr int pillHeight = 40;
    static constexpr int fadeMs = 200;

    explicit AIQueueIndicator(QWidget *parent = nullptr);

    void setDelegate(AIQueueIndicatorDelegate *delegate) { m_delegate = delegate; }

    // The width the text and visible buttons need, and the height 80.
    QSize preferredSize() const;
    void showImporting(qint64 current, qint64 total);
    void showProcessing(qint64 current, qint64 total);
    void setPaused(bool paused);
    // Fades in when hidden; a show during a fade-out turns it back into a fade-in.
    void show();
    // Fades out when shown.
    void hide();

    // " 3 / 12": the current count right-aligned to the width of the total.
    static QString progressText(qint64 current, qint64 total);

    Mode mode() const { return m_mode; }
    bool isPaused() const { return m_isPaused; }
    // Shown or fading in (not hidden, not fading out).
    bool isShownOrShowing() const { return isVisible() && !m_isFadingOut; }
    QString statusText() const;
    bool areButtonsShown() const;
    QString pauseButtonSymbol() const { return m_isPaused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"); }
    QString pauseButtonToolTip() const;
    // The button presses, as the buttons make them.
    void pauseButtonClicked();
    void cancelButtonClicked();

signals:
    // Its size changed or it appeared: the host places it again.
    void placementNeeded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCounts(Mode mode, qint64 current, qint64 total);
    void updatePauseButton();
    // Text and icon colours of the current appearance.
    void applyColors();
    void resizeToPreferred();
    // The status label's width, with every digit as wide as the widest.
    int statusWidth() const;
    void layoutContent();
    void fadeTo(double opacity);

    AIQueueIndicatorDelegate *m_delegate = nullptr;
    QLabel *m_statusLabel = nullptr;
    AppIconButton *m_pauseButton = nullptr;
    AppIconButton *m_cancelButton = nullptr;
    Mode m_mode = Mode::hidden;
    qint64 m_current = 0, m_total = 0;
    bool m_isPaused = false;
    double m_spinnerAngle = 0;
    QVariantAnimation m_spinner;
    double m_opacity = 0;
    QVariantAnimation m_fade;
    bool m_isFadingOut = false;
};

} // namespace tarvel
