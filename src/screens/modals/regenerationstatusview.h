#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tarvel {

// The status block under the thumbnail qualities. At rest it says that a change of quality regenerates
// the thumbnails; while they are regenerated it shows a spinner, "Regenerating", the count "done / total"
// and an accent bar along its bottom edge that grows with the count.
//
// A main-thread widget; its owner feeds it setRegenerating() and setProgress().
class RegenerationStatusView final : public QWidget {
    Q_OBJECT

public:
    explicit RegenerationStatusView(QWidget *parent = nullptr);

    void setRegenerating(bool regenerating);
    void setProgress(qint64 completed, qint64 total);

    bool isRegenerating() const { return m_regenerating; }
    // What the block says now: the hint at rest, else "Regenerating" and the count.
    QString message() const;
    QString countText() const;
    // How much of the width the bar covers, 0 to 1 (0 while the total is below 1).
    qreal barFraction() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_regenerating = false;
    qint64 m_completed = 0;
    qint64 m_total = 0;
    QVariantAnimation m_spin; // the spinner's angle, running only while regenerating
};

} // namespace tarvel
