#pragma once

#include <QWidget>

class QLineEdit;

namespace tarvel {

class KeyboardFocusRing;

// One search box of the content toolbar: a borderless text field in a 32-high capsule with the
// magnifier in front. The plain box is a filled capsule that brightens under the pointer; the glass
// box has the glass look. The toolbar owns the search behaviour; the box reports Return and Esc.
// A field that takes the focus puts its caret after the last character. The field is made when the box is
// first shown or its field first asked for: a box of the control set not in use, or of a toolbar the first
// window does not show, loads no font and lays out no text. The capsule shows the focus ring while the
// field has the keyboard's focus.
class ToolbarSearchBox final : public QWidget {
    Q_OBJECT
public:
    enum class Style { plain, glass };

    static constexpr int boxHeight = 32;

    explicit ToolbarSearchBox(Style style, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    QLineEdit &field();
    QString text() const;
    // Sets the text without reporting an edit.
    void setText(const QString &text);
    bool isHovered() const { return m_hovered; }

signals:
    // The user changed the text.
    void textEdited(const QString &text);
    void returnPressed();
    void escapePressed();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeField();
    void placeField();
    void applyColors();

    Style m_style;
    QLineEdit *m_field = nullptr;
    KeyboardFocusRing *m_fieldFocusRing = nullptr;
    bool m_hovered = false;
};

} // namespace tarvel
