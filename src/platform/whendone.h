#pragma once

#include "platform/cancellationerror.h"

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <type_traits>

namespace tarvel {

namespace detail {

template <typename Fn> void callOnGuardThread(const QPointer<QObject> &guard, Fn fn) {
    if (guard)
        QMetaObject::invokeMethod(guard.data(), std::move(fn), Qt::AutoConnection);
}

template <typename T, typename Fn>
QCoro::Task<void> deliverWhenDone(QCoro::Task<T> task, QPointer<QObject> guard, Fn onDone) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            callOnGuardThread(guard, [onDone]() mutable { onDone(); });
        } else {
            T value = co_await task;
            callOnGuardThread(guard, [onDone, value = std::move(value)]() mutable { onDone(value); });
        }
    } catch (const CancellationError &) {
        // Cancelled work has no outcome to deliver.
    } catch (const std::exception &error) {
        qWarning() << "Background work failed:" << error.what();
    } catch (...) {
        qWarning() << "Background work failed with an unknown exception";
    }
}

} // namespace detail

// For code that cannot `co_await` (a slot, a plain callback): calls onDone(value) — onDone() for a void task
// — on `guard`'s thread once the task ends, unless the guard has been destroyed by then, so a late result
// never reaches a destroyed receiver. A task that ends with CancellationError calls nothing; any other
// exception is logged and dropped, so report service errors as Result values.
template <typename T, typename Fn> void whenDone(QCoro::Task<T> task, QObject *guard, Fn onDone) {
    detail::deliverWhenDone(std::move(task), QPointer<QObject>(guard), std::move(onDone));
}

} // namespace tarvel
