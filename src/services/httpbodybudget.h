#pragma once

#include <QtGlobal>

#include <optional>

namespace tarvel {

// The bytes that the request bodies of all open connections may hold together. A body counts at its
// declared length from the moment the bridge agrees to read it until its reply goes out (it is decoded and
// handed to the inbox meanwhile), so bodies that together would pass the capacity are never held at once,
// however slowly their bytes arrive. Used on one thread.
class HttpBodyBudget final {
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
        friend class HttpBodyBudget;
        Reservation(HttpBodyBudget *budget, qint64 bytes)
            : m_budget(budget)
            , m_bytes(bytes) {}
        void release();

        HttpBodyBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    explicit HttpBodyBudget(qint64 capacity)
        : m_capacity(capacity) {}
    Q_DISABLE_COPY_MOVE(HttpBodyBudget)

    // None when `bytes` do not fit beside what is already reserved. The budget must outlive it.
    std::optional<Reservation> reserve(qint64 bytes);

private:
    const qint64 m_capacity;
    qint64 m_reserved = 0;
};

} // namespace tarvel
