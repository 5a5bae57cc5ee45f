#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace tarvel {

class AppIconButton;

// One notification card at the bottom of the sidebar: a small upper line, a title and a close button on
// the page colour. A click on the front card runs onClick; a click on a back card brings it forward;
// the close button (front card only) runs onDismiss. A card that is not clickable (what it opens does
// not exist yet) shows no hover and no pointing hand, and its click does nothing; it can still be closed.
class SidebarNotificationCardView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardHeight = 52;
    // A card behind the front one is drawn see-through, and opaque while the pointer is on it.
    static constexpr double backCardOpacity = 0.7;

    SidebarNotificationCardView(const QString &eyebrow, const QString &title, QWidget *parent = nullptr);

    std::function<void()> onClick;
    std::function<void()> onDismiss;
    std::function<void()> onBringToFront;

    QString eyebrow() const { return m_eyebrow; }
    QString title() const { return m_title; }
    bool isBackCard() const { return m_isBackCard; }
    void setClickable(bool clickable);
    bool isClickable() const { return m_isClickable; }
    void setBackCard(bool back);
    AppIconButton &closeButton() const { return *m_closeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintCard(QPainter &painter);
    void updateLook();
    bool showsHover() const;

    QString m_eyebrow;
    QString m_title;
    bool m_isBackCard = false;
    bool m_isClickable = true;
    bool m_hovered = false;
    AppIconButton *m_closeButton;
};

} // namespace tarvel
