#pragma once

#include "design/dynamiccolor.h"

#include <QWidget>

class QLineEdit;
class QVariantAnimation;

namespace tarvel {

class TokenLabel;

enum class TarvelTextFieldSize { xsmall, small, medium, large };

struct TarvelTextFieldMetrics {
    int rowHeight;
    int padding; // horizontal, inside the row
    int inputFontSize;
    int iconSize;
    int labelFontSize;
};

TarvelTextFieldMetrics tarvelTextFieldMetrics(TarvelTextFieldSize size);

// What a TarvelTextFieldWithFocus shows; the folder and tag modals pass size medium and corner radius 8.
struct TarvelTextFieldOptions {
    QString placeholder;
    QString label; // none: no header (the description is then not shown either)
    QString description;
    std::optional<QString> errorText; // shown below the field, also when empty
    TarvelTextFieldSize size = TarvelTextFieldSize::medium;
    double cornerRadius = 8;
    QString leftIcon; // template icon names
    QString rightIcon;
    double reservedTrailingSpace = 0;
    bool isDisabled = false;
    DynamicColor selectionColor;
    DynamicColor selectionTextColor;
};

// The single-line input of modal screens: an optional label and description, the input row (optional
// icons around the text) on a rounded token-coloured fill that fades to the hover fill in 0.15 s, and an
// optional error line. No border; the focus ring goes round the row when the keyboard brings the focus
// to the text, as on every control. A focused field keeps its resting fill under the pointer. Return emits
// submitted() and does nothing else. When the field gains focus its selection takes the caller's colours.
class TarvelTextFieldWithFocus final : public QWidget {
    Q_OBJECT
public:
    explicit TarvelTextFieldWithFocus(const TarvelTextFieldOptions &options, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setErrorText(const std::optional<QString> &errorText);
    bool isFieldFocused() const;
    // The caller's focus: true focuses the input, false clears its focus.
    void setFieldFocused(bool focused);
    QLineEdit *lineEdit() const { return m_edit; }
    bool isRowHovered() const { return m_rowHovered; }
    bool showsErrorLine() const;
    // The fill drawn now (with the hover fade at its current point).
    QColor fieldColor() const;
    // Sets the row's hover flag as the pointer would.
    void setRowHovered(bool hovered);

signals:
    void textChanged(const QString &text);
    void submitted();
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class InputRow;
    void applyColors();
    void applySelectionColors();

    TarvelTextFieldOptions m_options;
    InputRow *m_row = nullptr;
    QLineEdit *m_edit = nullptr;
    QWidget *m_errorLine = nullptr;
    TokenLabel *m_errorLabel = nullptr;
    QVariantAnimation *m_hoverFade = nullptr;
    double m_hoverProgress = 0;
    bool m_rowHovered = false;
};

} // namespace tarvel
