#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tarvel {

// A small turning arc that says "working on it"; it turns only while started and shown.
class ActivitySpinner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 14;

    explicit ActivitySpinner(QWidget *parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const { return m_rotation.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation m_rotation;
    double m_angle = 0;
};

} // namespace tarvel
