// Reading a PNG's rows on a second thread while the caller reduces them.

#include "media/pngrowreadahead.h"

#include "media/pngrowreader.h"

#include <algorithm>

namespace tarvel {

namespace {

// Rows are handed over in batches of about this many bytes (one row at the least): one hand-over per row
// cost more in waking threads than a row takes to reduce.
constexpr size_t batchBytes = 256 * 1024;
// Batches read ahead of the caller at most.
constexpr size_t batchesAhead = 3;

} // namespace

PngRowReadAhead::PngRowReadAhead(PngRowReader &reader, const CancellationToken &cancellation)
    : m_reader(reader)
    , m_rowBytes(reader.rowBytes())
    , m_batchRows(int(std::max<size_t>(1, batchBytes / std::max<size_t>(1, m_rowBytes)))) {
    m_thread = std::thread([this, cancellation] { readRows(cancellation); });
}

PngRowReadAhead::~PngRowReadAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void PngRowReadAhead::readRows(const CancellationToken &cancellation) {
    // The thread's edge: what cannot be read or allocated ends the rows as a failure, never the process.
    try {
        readBatches(cancellation);
    } catch (...) {
        {
            const std::lock_guard lock(m_mutex);
            m_readerDone = true;
            m_readerFailed = true;
            m_readerError = QStringLiteral("out of memory");
        }
        m_changed.notify_all();
    }
}

void PngRowReadAhead::readBatches(const CancellationToken &cancellation) {
    for (bool done = false; !done;) {
        Batch batch;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || m_ready.size() < batchesAhead; });
            if (m_stopping)
                return;
            if (!m_spare.empty()) {
                batch = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        batch.rows.resize(size_t(m_batchRows) * m_rowBytes);
        batch.count = 0;
        bool failed = false;
        while (batch.count < m_batchRows && !cancellation.isCancelled()) {
            if (!m_reader.readRowInto(batch.rows.data() + size_t(batch.count) * m_rowBytes)) {
                failed = m_reader.failed();
                done = true;
                break;
            }
            ++batch.count;
        }
        done = done || cancellation.isCancelled();
        {
            const std::lock_guard lock(m_mutex);
            if (batch.count > 0)
                m_ready.push_back(std::move(batch));
            m_readerDone = done;
            m_readerFailed = failed;
            if (failed)
                m_readerError = m_reader.errorString();
        }
        m_changed.notify_all();
    }
}

const unsigned char *PngRowReadAhead::nextRow() {
    if (m_ended)
        return nullptr;
    if (m_nextInBatch == m_current.count) {
        std::unique_lock lock(m_mutex);
        if (m_current.count > 0)
            m_spare.push_back(std::move(m_current));
        m_current = {};
        m_nextInBatch = 0;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_readerDone; });
        if (m_ready.empty()) {
            m_ended = true;
            m_failed = m_readerFailed;
            m_error = m_readerError;
            return nullptr;
        }
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
    }
    return m_current.rows.data() + size_t(m_nextInBatch++) * m_rowBytes;
}

} // namespace tarvel
