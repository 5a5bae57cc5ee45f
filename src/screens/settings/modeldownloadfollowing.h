#pragma once

#include "services/downloadprogress.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace tarvel {

// Which of a tab's own model downloads the tab's downloading marks belong to, so that only that download's
// end clears them: a download cancelled and replaced by a newer one may end after the newer one began.
class DownloadOwnership final {
public:
    // Marks a new download as the owner; returns its number.
    quint64 begin() {
        m_owner = ++m_started;
        return m_owner;
    }
    // True for the owning download, which then gives the marks up; false for any other.
    bool release(quint64 download) {
        if (download != m_owner)
            return false;
        m_owner = 0;
        return true;
    }
    // The marks now follow a download that is not this tab's own (or none).
    void disown() { m_owner = 0; }
    // How many downloads this tab has begun: an appear hook that sees it change knows it is out of date.
    quint64 begun() const { return m_started; }

private:
    quint64 m_started = 0;
    quint64 m_owner = 0; // 0: none of ours
};

// Makes `controller` the progress handler of `service`'s downloads, for as long as it lives.
template <typename Service, typename Controller>
QCoro::Task<void> followDownloadProgress(Service &service, QPointer<Controller> controller) {
    // Built in a statement of its own: GCC 12 destroys the captures of a lambda made inside a co_await.
    std::function<void(DownloadProgress)> handler = [controller](DownloadProgress progress) {
        if (controller)
            controller->applyDownloadProgress(progress);
    };
    QCoro::Task<void> installing = service.setDownloadProgressHandler(controller.data(), std::move(handler));
    co_await std::move(installing);
}

} // namespace tarvel
