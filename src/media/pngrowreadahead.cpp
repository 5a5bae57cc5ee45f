// Reading a PNG's rows on a second thread while the caller reduces them.

#include "media/pngrowreadahead.h"

#include "media/pngrowreader.h"

#include <algorithm>
#include <cstring>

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
    , m_rowBytes(reader.storedRowBytes())
    , m_batchRows(int(std::max<size_t>(1, batchBytes / m_rowBytes))) {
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
    bool failed = false;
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
        batch.count = 0;
        while (batch.count < m_batchRows) {
            const unsigned char *row = m_reader.nextFilteredRow();
            if (!row) {
                failed = m_reader.failed();
                done = true;
                break;
            }
            // Sized once a row has come: a header's claim alone allocates nothing.
            batch.rows.resize(size_t(m_batchRows) * m_rowBytes);
            std::memcpy(batch.rows.data() + size_t(batch.count) * m_rowBytes, row, m_rowBytes);
            ++batch.count;
        }
        done = done || cancellation.isCancelled();
        {
            const std::lock_guard lock(m_mutex);
            if (batch.count > 0)
                m_ready.push_back(std::move(batch));
            m_readerDone = done;
            m_readerFailed = failed;
        }
        m_changed.notify_all();
    }
}

const unsigned char *PngRowReadAhead::nextRow() {
    if (m_ended)
        return nullptr;
    if (m_nextInBatch == m_current.count) {
        std::unique_lock lock(m_mutex);
        if (m_current.count > 0) {
            std::memcpy(m_above.data(), m_current.rows.data() + size_t(m_current.count - 1) * m_rowBytes, m_rowBytes);
            m_spare.push_back(std::move(m_current));
        }
        m_current = {};
        m_nextInBatch = 0;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_readerDone; });
        if (m_ready.empty()) {
            m_ended = true;
            m_failed = m_readerFailed;
            return nullptr;
        }
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
        if (m_above.empty())
            m_above.assign(m_rowBytes, 0);
    }
    unsigned char *row = m_current.rows.data() + size_t(m_nextInBatch) * m_rowBytes;
    const unsigned char *above = m_nextInBatch == 0 ? m_above.data() : row - m_rowBytes;
    ++m_nextInBatch;
    if (!m_reader.unfilter(row, above)) {
        m_ended = true;
        m_failed = true;
        return nullptr;
    }
    return row + 1;
}

} // namespace tarvel
