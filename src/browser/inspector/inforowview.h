#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

class QMenu;

namespace tarvel {

class DesktopServices;
class KeyboardFocusRing;

// One label/value row of the metadata: the label on the left keeps its full width, the value on the right
// is cut at its end when space runs out (its full text then shows as the tooltip). A value may be a link
// to a web page: drawn in the accent, underlined under the pointer, opened by a click, with a context
// menu to open or copy the address; a link is also a Tab stop, opened with Space or Return. Values are drawn
// as plain text.
class InfoRowView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int verticalInset = 4;
    static constexpr int labelGap = 8;

    InfoRowView(const QString &label, DesktopServices &desktop, QWidget *parent = nullptr);

    // A plain value, or a link to `link` when that is a web address (http or https); any other address
    // is no link.
    void configure(const QString &value, const std::optional<QUrl> &link = std::nullopt);

    const QString &label() const { return m_label; }
    const QString &value() const { return m_value; }
    bool isLink() const { return m_link.has_value(); }
    const std::optional<QUrl> &linkURL() const { return m_link; }
    bool isLinkHovered() const { return m_linkHovered; }
    // The value as drawn now (cut to the space it has).
    QString shownValue() const;
    // Where the value is drawn.
    QRect valueRect() const;
    // The link's menu ("Open Source", "Copy Source URL"); none for a plain value.
    QMenu *makeContextMenu(QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Where the value ends: the row's right edge, or a little before it for a link's focus ring.
    int valueRight() const;
    void setLinkHovered(bool hovered);
    void openLink();
    int labelWidth() const;

    DesktopServices &m_desktop;
    const QString m_label;
    QString m_value;
    std::optional<QUrl> m_link;
    bool m_linkHovered = false;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
