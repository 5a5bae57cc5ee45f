#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// The folders a capture's content waits in, in the system's temporary folder, while its import runs. Each
// capture gets a folder of its own under a fresh name, so names from the browser never meet. The temporary
// folder is shared by every user of the machine: a folder is the user's alone, made under a name no one
// could take beforehand, and its name says which process made it, so that what a process leaves behind
// (it ended during an import: a quit, a crash, a kill) is found again and removed.
class CaptureFolders final {
public:
    CaptureFolders() = delete;

    // The folders' names begin with this.
    static QString namePrefix() { return QStringLiteral("TarvelCaptureInbox-"); }

    // A new, empty folder for one capture; none when the temporary folder takes none.
    static std::optional<QString> make();

    // Removes the capture folders of this process still there (its imports that the end of the program
    // interrupted).
    static void removeOwn();
    // Removes the capture folders that the user's processes that no longer run left behind. Never one of a
    // process that runs (another instance with folders of its own), one of another user, or a link.
    static void removeLeftovers();
};

} // namespace tarvel
