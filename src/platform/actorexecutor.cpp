#include "platform/actorexecutor.h"

#include "platform/actorthread.h"
#include "platform/threadhandoff.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>

namespace tarvel {

ActorExecutor::ActorExecutor(const QString &name)
    : m_thread(std::make_unique<QThread>())
    , m_context(std::make_unique<QObject>()) {
    m_thread->setObjectName(name);
    m_context->setObjectName(name);
    // What the thread did is read by whoever waited for its end (stop(), and what the owner destroys after
    // it), an order QThread keeps out of ThreadSanitizer's sight: the end is marked on the thread itself,
    // as its event dispatcher goes, after the last deferred deletion (which runs code of ours) and after
    // `finished`. The mark is on the QThread object, which no lock of ours shares: a mutex's unlock
    // replaces what was marked on its address.
    QObject::connect(
        m_thread.get(), &QThread::started, m_thread.get(),
        [thread = m_thread.get(), stopToken = m_stopToken] {
            enterActorThread(stopToken);
            QObject::connect(QAbstractEventDispatcher::instance(), &QObject::destroyed,
                             [thread] { markHandedOver(thread); });
        },
        Qt::DirectConnection);
    // Calls queued before the thread starts wait in its queue.
    m_context->moveToThread(m_thread.get());
}

ActorExecutor::~ActorExecutor() {
    stop();
}

void ActorExecutor::stop() {
    // Cancelled before the actor reads as stopped: work queued behind a running call, which its caller may
    // let end once isStopped() is true, then finds the token cancelled and does not start.
    m_stopToken.cancel();
    std::unique_ptr<QObject> context;
    {
        std::lock_guard lock(m_mutex);
        if (!m_context)
            return;
        context = std::move(m_context); // from here on post() refuses new work
    }
    // Queued work checks the token before it starts, and the waits of suspended work watch it: each posts
    // its coroutine's resumption to the thread, which quits only after them, once they have unwound. Once
    // the application object is gone (an actor of the program's statics, stopped as it exits), Qt delivers
    // no event at all, and a quit posted behind them never came: the thread quits at once.
    if (QCoreApplication::instance())
        invokeQueued(context.get(), [thread = m_thread.get()] { thread->quit(); });
    else
        m_thread->quit();

    if (isCurrentThread()) {
        qWarning() << "ActorExecutor" << m_thread->objectName() << "stopped from its own thread";
        QThread *thread = m_thread.release();
        QObject::connect(thread, &QThread::finished, context.release(), &QObject::deleteLater);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        return;
    }

    m_thread->wait();
    markReceived(m_thread.get());
    // Deleting the context drops the calls still queued to it and fails every call that has not finished,
    // including those suspended at an await, whose frames will never be resumed: they go too.
    context.reset();
    m_frames->destroyAll();
}

bool ActorExecutor::isStopped() const {
    std::lock_guard lock(m_mutex);
    return !m_context;
}

QObject *ActorExecutor::context() const {
    std::lock_guard lock(m_mutex);
    return startedContext();
}

QObject *ActorExecutor::startedContext() const {
    if (m_context && !m_started) {
        m_started = true;
        m_thread->start();
    }
    return m_context.get();
}

bool ActorExecutor::isStarted() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

bool ActorExecutor::isCurrentThread() const {
    return m_thread && QThread::currentThread() == m_thread.get();
}

} // namespace tarvel
