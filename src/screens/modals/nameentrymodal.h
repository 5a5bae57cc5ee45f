#pragma once

#include "shell/nameentryrequest.h"

#include <QWidget>

namespace tarvel {

class TarvelButton;
class TarvelIconButton;
class TarvelTextFieldWithFocus;
class TokenLabel;

// The small screen that asks for one name: a new or renamed folder or tag. A title with a close button,
// the name field, and Cancel beside the primary button ("Create" or "Rename"), which stays disabled
// until the name holds something other than white space. Return in the field commits like the button;
// the close button, Cancel and Esc close the screen without a change. A rename opens with the current
// name selected, ready to be typed over.
//
// The shell presents it through its NameEntryScreenFactory:
//   [](NameEntryRequest request) { return new NameEntryModal(std::move(request)); }
//
// A main-thread widget, 440 pixels wide; its height comes from its content.
class NameEntryModal final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 440;

    explicit NameEntryModal(NameEntryRequest request, QWidget *parent = nullptr);

    NameEntryKind kind() const { return m_request.kind; }
    QString name() const;
    TarvelTextFieldWithFocus *field() const { return m_field; }
    TarvelButton *primaryButton() const { return m_primaryButton; }
    TarvelButton *cancelButton() const { return m_cancelButton; }
    TarvelIconButton *closeButton() const { return m_closeButton; }
    QString title() const;

    // The name without the white space around it; the screen hands over only a non-empty one, and then
    // closes.
    void commitName();
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildTopSection();
    void updatePrimaryButton();

    NameEntryRequest m_request;
    TokenLabel *m_titleLabel = nullptr;
    TarvelIconButton *m_closeButton = nullptr;
    TarvelTextFieldWithFocus *m_field = nullptr;
    TarvelButton *m_cancelButton = nullptr;
    TarvelButton *m_primaryButton = nullptr;
};

} // namespace tarvel
