#pragma once

#include <QWidget>

namespace tarvel {

enum class TarvelBadgeVariant { muted, success };

// A small capsule label with an optional symbol before the text (11): muted (subtle text on a faint grey,
// no outline) or success (in the accent's decorative colours, lime while no accent is chosen, with a
// hairline outline). The "Soon" mark of the extension row and the "Active" mark of the open library.
class TarvelBadge final : public QWidget {
    Q_OBJECT

public:
    TarvelBadge(const QString &text, TarvelBadgeVariant variant, const QString &icon = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    TarvelBadgeVariant variant() const { return m_variant; }
    QString icon() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    TarvelBadgeVariant m_variant;
    QString m_icon;
};

} // namespace tarvel
