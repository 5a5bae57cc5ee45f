#pragma once

#include "model/asset.h"
#include "platform/taskhandle.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvel {

class AssetGridPrompts;
class DesktopServices;

// A Copy of the grid or the inspector: files, with the picture of the first of them that decodes, put on
// the clipboard once that picture is ready. The decode runs on a thread of its own, never on the window's
// thread: a heavy drawing, decoded in the key press, froze typing for 3 s. A newer Copy replaces one still
// decoding (its decode is cancelled, its result dropped by a generation stamp), and so does the copier's end.
// When no picture decodes, the clipboard keeps what it held and the window says which file could not be read.
// Main thread.
class PictureCopy final : public QObject {
    Q_OBJECT

public:
    // A file of the Copy; a picture when its image is wanted on the clipboard (a video's is not).
    struct File {
        QUrl location;
        QString name; // as the user knows it, for the message
        bool isPicture = false;
        bool isDrawing = false; // an SVG drawing or a PDF page: "could not be drawn"

        bool operator==(const File &) const = default;
    };

    // The file of `asset` at `location`, as a Copy takes it.
    static File fileOf(const Asset &asset, const QUrl &location);

    PictureCopy(DesktopServices &desktop, AssetGridPrompts &prompts, QObject *parent = nullptr);
    ~PictureCopy() override;

    // Starts a Copy of `files`; `onCopied` runs once the clipboard holds them. A Copy with no picture among
    // its files copies nothing and says nothing.
    void copy(QList<File> files, std::function<void()> onCopied = {});
    bool isCopying() const { return m_task.isRunning(); }

private:
    QCoro::Task<void> run(QList<File> files, std::function<void()> onCopied, quint64 generation,
                          CancellationToken token);

    DesktopServices &m_desktop;
    AssetGridPrompts &m_prompts;
    TaskHandle<void> m_task;
    quint64 m_generation = 0;
};

} // namespace tarvel
