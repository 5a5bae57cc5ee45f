#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tarvel {

// Which name a name-entry screen asks for; it picks the screen's title, placeholder and button.
enum class NameEntryKind { newFolder, renameFolder, newTag, renameTag };

// What the shell hands a name-entry screen: the name to start from and where the result goes.
struct NameEntryRequest {
    NameEntryKind kind = NameEntryKind::newFolder;
    QString initialName;     // empty for a new folder or tag, the current name for a rename
    QString modalIdentifier; // the card that hosts the screen; keys count only while it is on top
    // Receives the entered name with the white space around it removed, never an empty one.
    std::function<void(const QString &name)> onCommit;
    // Closes the screen (its close button, Cancel, Esc).
    std::function<void()> onDismiss;
};

// Builds the screen for a request; the modal stack takes ownership of the widget. The screens live above
// the shell, so the composition root supplies this.
using NameEntryScreenFactory = std::function<QWidget *(NameEntryRequest request)>;

} // namespace tarvel
