#pragma once

#include "design/dynamiccolor.h"

#include <QWidget>

namespace tarvel {

// One line of text shortened to its width with an ellipsis: in the middle for a path
// ("~/Doc…/Libraries"), so both its start and its end stay readable, at the end for a name. The whole
// text is its tooltip.
class ElidedLabel final : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(const QFont &font, const DynamicColor &color, Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    DynamicColor m_color;
    Qt::TextElideMode m_mode;
};

} // namespace tarvel
