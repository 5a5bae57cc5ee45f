#pragma once

#include "design/dynamiccolor.h"
#include "design/paintedbutton.h"

#include <QFont>

namespace tarvel {

// A text link of the About window: by default its title in the body text style, subtle at rest and strong
// and underlined under the pointer; with `showsCheckmark` a small check follows the title (the copied
// e-mail address). The update offer gives it a look of its own.
class AboutTextButton final : public PaintedButton {
    Q_OBJECT

public:
    struct Look {
        QFont font;
        DynamicColor rest;
        DynamicColor hover;
        bool underlinesOnHover = true;

        static Look link(); // body text, subtle, strong and underlined under the pointer
    };

    explicit AboutTextButton(const QString &title, QWidget *parent = nullptr);
    AboutTextButton(const QString &title, Look look, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setShowsCheckmark(bool shows);
    bool showsCheckmark() const { return m_showsCheckmark; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QString m_title;
    bool m_showsCheckmark = false;
};

} // namespace tarvel
