#pragma once

#include "screens/settings/visionmodelstate.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace tarvel {

class ActivitySpinner;
class TarvelButton;

// The vision server's row in the "AI Model" card: a coloured dot and the status text (wrapped when long), a
// spinner while the server starts, restarts or stops, and (while the server program is present) the Start
// Server / Stop Server button.
class VisionServerStatusRow final : public QWidget {
    Q_OBJECT

public:
    explicit VisionServerStatusRow(std::function<void()> toggleServer, QWidget *parent = nullptr);

    void show(const VisionModelState &state);
    QString statusText() const;
    ServerStatusTone tone() const { return m_tone; }
    TarvelButton *button() const { return m_button; }
    QLabel *textLabel() const { return m_text; }
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitText();
    QRect dotRect() const;

    ServerStatusTone m_tone = ServerStatusTone::stopped;
    QString m_statusText;
    QLabel *m_text;
    ActivitySpinner *m_spinner;
    TarvelButton *m_button;
};

} // namespace tarvel
