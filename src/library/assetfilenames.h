#pragma once

#include "platform/fileidentity.h"

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tarvel {

// The names of a library's asset files that work under way has chosen and not yet put where the choice of
// a new name looks (the folder and the rows): an import's copy, from the choice of its name until its row
// holds it or the import has given up, and a renamed file's new name until it has moved (the file moves
// once its row holds the new name). Import and rename both claim a name here
// before they look whether it is free, and keep it until then, so that of two that want one name only one
// takes it: a rename moved an asset's file onto the name an import was still noting, and the import's
// clean-up removed that file.
//
// Names are the files' absolute paths, compared ignoring case: where the file system ignores case, two
// spellings are one file. Thread-safe: imports choose on the import worker's thread, renames on the main
// thread. Made by std::make_shared: a claim keeps it.
class AssetFileNames final : public std::enable_shared_from_this<AssetFileNames> {
public:
    // One claimed name, free again when the last copy goes, and the file its work wrote there: a clean-up
    // removes that file, known by its identity, and never another that has the name since.
    class Claim final {
    public:
        ~Claim();
        Q_DISABLE_COPY_MOVE(Claim)

        // The file the claimant wrote under the name now (any thread).
        void setWritten(const FileIdentity &file);
        // None while it wrote nothing there.
        std::optional<FileIdentity> written() const;
        // Whether `path` (absolute) is this claim's name, as names are compared here.
        bool covers(const QString &path) const;

    private:
        friend class AssetFileNames;
        Claim(std::shared_ptr<AssetFileNames> names, QString key);

        const std::shared_ptr<AssetFileNames> m_names;
        const QString m_key;
        mutable std::mutex m_mutex;
        std::optional<FileIdentity> m_written;
    };

    // Claims the file at `path` (absolute) for the caller; none while other work has it claimed. Look at
    // the folder and the rows after the claim: a name that other work put there before it is free again.
    std::shared_ptr<Claim> claim(const QString &path);

private:
    static QString keyOf(const QString &path);
    void release(const QString &key);

    std::mutex m_mutex;
    QSet<QString> m_claimed; // cleaned and case-folded
};

} // namespace tarvel
