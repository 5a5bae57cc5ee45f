#pragma once

#include <QWidget>

namespace tarvel {

// One key of a keyboard shortcut as a cap: the key's text (11, medium, "content.subtle") in a rounded (5)
// outline of the same colour at 20 %, at least 20 by 20, padded 4 at the sides.
class KeyCapLabel final : public QWidget {
    Q_OBJECT

public:
    explicit KeyCapLabel(const QString &key, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
};

} // namespace tarvel
