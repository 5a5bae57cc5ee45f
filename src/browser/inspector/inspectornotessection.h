#pragma once

#include "browser/inspector/inspectorsection.h"
#include "platform/delayedworkitem.h"
#include "platform/uuid.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QPlainTextEdit;

namespace tarvel {

class Clock;
class TokenLabel;

// The inspector's free-text notes of the shown asset: a "Notes" header over a borderless plain-text area
// of fixed height with the placeholder "Start writing ..." while it is empty. The area takes the keyboard
// only when clicked (Tab skips it). The section hands the text, trimmed, to its owner half a second after
// the last keystroke and at once when editing ends (focus leaves, Esc), always for the asset the text was
// typed for: showing another asset first hands on what is still pending for the previous one. Text equal
// to what the library holds is not handed on.
class InspectorNotesSection final : public QWidget, public InspectorSection {
    Q_OBJECT

public:
    static constexpr int fieldHeight = 72;
    static constexpr std::chrono::milliseconds saveDelay{500};

    explicit InspectorNotesSection(Clock &clock, QWidget *parent = nullptr);

    // Shows the asset's notes. For the asset already shown, text still being edited or waiting to be
    // saved stays as typed; for another asset, that text is saved for its own asset first.
    void configure(const Asset &asset) override;
    // Hands on pending text now (before the library closes, say).
    void flush();

    QPlainTextEdit &textView() const { return *m_textView; }
    const TokenLabel &placeholderLabel() const { return *m_placeholder; }
    const TokenLabel &titleLabel() const { return *m_titleLabel; }
    bool isSavePending() const { return m_saveTimer.isPending(); }

signals:
    // The trimmed text of the notes of the asset with this id.
    void notesChanged(const Uuid &assetID, const QString &notes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void textChanged();
    void endEditing();
    void saveNotes();
    void updatePlaceholderVisibility();
    void applyColors();

    TokenLabel *m_titleLabel;
    QPlainTextEdit *m_textView;
    TokenLabel *m_placeholder;
    std::optional<Uuid> m_assetID;
    // The notes as the library holds them (as last shown, or as last handed on).
    QString m_storedNotes;
    // Set while configure() replaces the text, whose change notice is no edit.
    bool m_replacingText = false;
    DelayedWorkItem m_saveTimer;
};

} // namespace tarvel
