#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace tarvel {

class AppIconButton;

// The error line at the top of a card of the AI & Search tab: a red cross, the message, and a small
// button that dismisses it, on a faint red rounded fill. It has no time-out.
class SettingsErrorLine final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsErrorLine(std::function<void()> dismiss, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;
    AppIconButton *dismissButton() const { return m_dismiss; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message;
    AppIconButton *m_dismiss;
};

} // namespace tarvel
