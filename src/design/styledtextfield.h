#pragma once

#include "design/dynamiccolor.h"

#include <QLineEdit>

#include <functional>

namespace tarvel {

// What a StyledTextField shows; update() takes a new one.
struct StyledTextFieldOptions {
    QString text;
    QString placeholder; // taken when the field is made only
    QFont font;
    DynamicColor textColor;
    DynamicColor selectionColor;     // selection background
    DynamicColor selectionTextColor; // selected text
    bool autoFocus = false;          // focus and select all about 0.1 s after it is made, if in a window
};

// A borderless single-line field for rows of sheets (tag management): its own selection colours,
// optional deferred focus with select-all, and Return that runs onSubmit and is always consumed
// (the field's own end of editing does not happen). Tab and Esc pass on as usual.
class StyledTextField final : public QLineEdit {
    Q_OBJECT
public:
    explicit StyledTextField(const StyledTextFieldOptions &options, QWidget *parent = nullptr);

    // Takes the new description: the text only when it differs (caret and selection survive typing),
    // the font and colours always; the placeholder never.
    void update(const StyledTextFieldOptions &options);
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyColors();

    StyledTextFieldOptions m_options;
    std::function<void()> m_onSubmit;
};

} // namespace tarvel
