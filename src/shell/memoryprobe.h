#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace tarvel {

// Tells the memory benchmark when the program holds what a user's session with a library holds once it has
// settled: the grid painted with the thumbnails of every cell in view, the stored embeddings loaded and the
// search index built. Prints one line on stdout then, "memory settled <bytes>", the bytes being the decoded
// pixels of the thumbnail cache, which the benchmark sets apart from the process's resident memory; the
// program goes on running until it is ended. The program installs it only when the environment asks for it
// (TARVEL_REPORT_MEMORY).
class MemoryProbe final : public QObject {
    Q_OBJECT

public:
    struct Readings {
        std::function<bool()> isSettled;
        std::function<qint64()> thumbnailCacheBytes;
    };

    explicit MemoryProbe(Readings readings, QObject *parent = nullptr);

private:
    void check();

    const Readings m_readings;
    // Nothing announces the end of every load the settled state waits for; a look every so often finds it.
    QTimer m_poll;
};

} // namespace tarvel
