#pragma once

#include "platform/cancellationtoken.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvel {

class PngRowReader;

// Inflates a PngRowReader's rows on a thread of its own, a few batches of rows ahead of the caller, who
// undoes their filters and reduces them (ImageRowReducer): the two halves of the work run at once on two
// cores, where a tall page's top took the sum of both on one. The rows are the reader's, in its order, with
// its end and its failure; the memory held is a few batches of rows, each batch made only once its first
// row has arrived. The thread stops between batches when the decode is cancelled or the read-ahead goes
// away. Not thread-safe: one caller.
class PngRowReadAhead final {
public:
    // Starts reading `reader`'s rows, which it then owns until this is destroyed.
    PngRowReadAhead(PngRowReader &reader, const CancellationToken &cancellation);
    ~PngRowReadAhead();
    PngRowReadAhead(const PngRowReadAhead &) = delete;
    PngRowReadAhead &operator=(const PngRowReadAhead &) = delete;

    // The next row, as PngRowReader::nextRow() gives it, valid until the next call; null after the last
    // row, on damage (failed() then holds) and on cancellation.
    const unsigned char *nextRow();
    // Whether the reader met damaged data (not set by cancellation).
    bool failed() const { return m_failed; }

private:
    struct Batch {
        std::vector<unsigned char> rows;
        int count = 0;
    };

    void readRows(const CancellationToken &cancellation);

    PngRowReader &m_reader;
    const size_t m_rowBytes; // as stored, led by the filter byte
    const int m_batchRows;
    // Between the two threads, under m_mutex: batches read and waiting, spare batches, and the end.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_ready;
    std::vector<Batch> m_spare;
    bool m_readerDone = false;
    bool m_readerFailed = false;
    bool m_stopping = false;
    // The caller's side.
    Batch m_current;
    int m_nextInBatch = 0;
    // The row above the current batch's first, unfiltered: zeros above the picture's first row.
    std::vector<unsigned char> m_above;
    bool m_failed = false;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace tarvel
