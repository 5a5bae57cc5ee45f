/*
 * Keeps a running total of reserved bytes against a fixed capacity. reserve() adds a share, and
 * the move-only Reservation takes it off again exactly once, because moving or releasing clears
 * its budget pointer.
 */
#include "services/httpbytebudget.h"

#include <utility>

namespace tarvel {

HttpByteBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_bytes(std::exchange(other.m_bytes, 0)) {
}

HttpByteBudget::Reservation &HttpByteBudget::Reservation::operator=(Reservation &&other) noexcept {
    if (this != &other) {
        // The share held so far goes back first; overwriting it would leave its bytes counted
        // forever.
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

HttpByteBudget::Reservation::~Reservation() {
    release();
}

void HttpByteBudget::Reservation::release() {
    if (m_budget)
        m_budget->m_reserved -= m_bytes;
    m_budget = nullptr;
    m_bytes = 0;
}

std::optional<HttpByteBudget::Reservation> HttpByteBudget::reserve(qint64 bytes) {
    // Subtracting avoids the overflow that adding a huge request to m_reserved could cause. With
    // 70 of 100 reserved, 30 fits and 31 does not.
    if (bytes > m_capacity - m_reserved)
        return std::nullopt;
    m_reserved += bytes;
    return Reservation(this, bytes);
}

} // namespace tarvel
