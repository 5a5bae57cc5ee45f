#pragma once

#include "platform/cancellationtoken.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvel {

class PngRowReader;

// Reads a PngRowReader's rows on a thread of its own, a few batches of rows ahead of the caller, who reduces
// them (ImageRowReducer): libpng's inflating and unfiltering and the reduction run at once on two cores,
// where a tall page's top took the sum of both on one. The rows are the reader's, in its order, with its end
// and its failure; the memory held is a few batches of rows. The thread stops between rows when the decode
// is cancelled or the read-ahead goes away, and no exception leaves it: a batch it cannot allocate ends
// the rows as a failure. Not thread-safe: one caller.
class PngRowReadAhead final {
public:
    // Starts reading `reader`'s rows, which it then owns until this is destroyed. Throws when no thread can
    // be started.
    PngRowReadAhead(PngRowReader &reader, const CancellationToken &cancellation);
    ~PngRowReadAhead();
    PngRowReadAhead(const PngRowReadAhead &) = delete;
    PngRowReadAhead &operator=(const PngRowReadAhead &) = delete;

    // The next row, as PngRowReader::nextRow() gives it, valid until the next call; null after the last
    // row, on a failure (failed() then holds) and on cancellation.
    const unsigned char *nextRow();
    // Whether the rows ended in a failure (not set by cancellation), and why.
    bool failed() const { return m_failed; }
    const QString &errorString() const { return m_error; }

private:
    struct Batch {
        std::vector<unsigned char> rows;
        int count = 0;
    };

    void readRows(const CancellationToken &cancellation);
    void readBatches(const CancellationToken &cancellation);

    PngRowReader &m_reader;
    const size_t m_rowBytes;
    const int m_batchRows;
    // Between the two threads, under m_mutex: batches read and waiting, spare batches, and the end.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    std::vector<Batch> m_spare;
    bool m_readerDone = false;
    bool m_readerFailed = false;
    QString m_readerError;
    bool m_stopping = false;
    // The caller's side.
    Batch m_current;
    int m_nextInBatch = 0;
    bool m_failed = false;
    QString m_error;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace tarvel
