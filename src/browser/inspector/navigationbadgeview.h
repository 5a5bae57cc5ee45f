#pragma once

#include <QWidget>

namespace tarvel {

// The small dark pill in the preview's corner that reads "1/3": the shown asset's position in the
// selection and the selection's size.
class NavigationBadgeView final : public QWidget {
    Q_OBJECT

public:
    explicit NavigationBadgeView(QWidget *parent = nullptr);

    // `index` counts from 0: index 0 of 3 reads "1/3".
    void update(int index, int total);
    QString text() const { return m_text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace tarvel
