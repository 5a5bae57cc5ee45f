#pragma once

#include <QtGlobal>

#include <optional>

namespace tarvel {

// Bytes that the connections of the capture bridge may hold together: one budget for the headers that are
// longer than a connection holds freely, one for the request bodies (see CaptureBridgeBudgets). A share
// counts from the moment it is reserved until it is given back, however slowly its bytes arrive, so shares
// that together would pass the capacity are never held at once. Used on one thread.
class HttpByteBudget final {
public:
    // A share of the budget, given back when the reservation is destroyed or replaced.
    class Reservation final {
    public:
        Reservation() = default;
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&other) noexcept;
        ~Reservation();

        // The bytes it holds; 0 once given back.
        qint64 bytes() const { return m_bytes; }

    private:
        friend class HttpByteBudget;
        Reservation(HttpByteBudget *budget, qint64 bytes)
            : m_budget(budget)
            , m_bytes(bytes) {}
        void release();

        HttpByteBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    explicit HttpByteBudget(qint64 capacity)
        : m_capacity(capacity) {}
    Q_DISABLE_COPY_MOVE(HttpByteBudget)

    // None when `bytes` do not fit beside what is already reserved. The budget must outlive it.
    std::optional<Reservation> reserve(qint64 bytes);

private:
    const qint64 m_capacity;
    qint64 m_reserved = 0;
};

} // namespace tarvel
