#pragma once

#include "model/asset.h"
#include "platform/cancellationerror.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvel {

// A background build's hold on the library manager's asset list, which the manager asks back before it
// changes the list in place: a list still shared with a build would otherwise be copied whole, every one of
// its assets, by the smallest edit.
//
// The build reads the list through read() and checks the Reading it is given every few hundred assets; once
// the manager asks for the list, the check lets go of it and throws CancellationError, so the manager goes
// on before the build's work is torn down. A build that takes hand-backs then runs again over the list the
// manager hands back after its change; one that does not ends without a result. A build that has read all
// it needs lets go of the list at once, and its result stays of the list it read.
//
// Free of data races: the build and the manager never hold the list's storage at once while it changes.
// askBack() returns only once the build let go of the list under the lease's mutex (or, the build not
// reading, once the manager dropped the lease's own reference), and a build lets go only where none of its
// threads reads the list any more; so every read happens before that unlock, and the change after the
// manager's lock. A list handed back is a new shared copy, passed under the same mutex.
class AssetListLease final {
public:
    enum class HandBack { wanted, notWanted };

    // What a build reading the lent list checks.
    class Reading final {
    public:
        // Any thread: whether the manager asks for the list. The build's parallel parts stop reading on it.
        bool isAskedBack() const { return m_lease.m_askedBack.load(std::memory_order_acquire); }
        // The build's own thread, none of its other threads reading the list: when the manager asks for the
        // list, lets go of it and throws CancellationError.
        void letGoIfAskedBack() const;
        // The build's own thread, once none of its threads reads the list any more: lets go of it, so that
        // an edit from then on neither waits for the build nor copies the list.
        void letGo() const { m_lease.stopReading(true); }

    private:
        friend class AssetListLease;
        explicit Reading(AssetListLease &lease)
            : m_lease(lease) {}
        AssetListLease &m_lease;
    };

    AssetListLease(QList<Asset> list, HandBack handBack);
    Q_DISABLE_COPY_MOVE(AssetListLease)

    // ---- The build's side (a pool thread) ----
    // build(const QList<Asset> &, const Reading &) over the leased list, again over each list handed back
    // after the manager asked for it; none when the lease ended without a result. The list is let go of
    // before this returns.
    template <typename Build>
    auto read(const Build &build) -> std::optional<decltype(build(std::declval<const QList<Asset> &>(),
                                                                  std::declval<const Reading &>()))> {
        while (const QList<Asset> *list = startReading()) {
            const Reading reading(*this);
            try {
                auto result = build(*list, reading);
                stopReading(true);
                return result;
            } catch (const CancellationError &) {
                stopReading(false);
            } catch (...) {
                stopReading(true); // never leaves the manager waiting
                throw;
            }
        }
        return std::nullopt;
    }

    // ---- The manager's side (the main thread) ----
    // Returns once the build holds no reference to the list: at once when it is not reading, else after its
    // next check. A lease that wants no hand-back ends here.
    void askBack();
    // Gives the changed list to a build asked back; false when the lease has ended (the build let go of the
    // list it read, or wants no hand-back), so that the build's result is of the list before the change.
    bool handBack(const QList<Asset> &list);

private:
    // The list to read, waiting while the manager has it back; none once the lease ended.
    const QList<Asset> *startReading();
    // Drops the list being read; `finished` ends the lease.
    void stopReading(bool finished);

    const HandBack m_handBack;
    // The standard library's, not Qt's: a wait on Qt's condition releases and retakes the mutex inside Qt
    // Core, where ThreadSanitizer cannot see it, and the tool then took the other thread's lock for a
    // second owner.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QList<Asset>> m_waiting; // the list the next reading takes
    QList<Asset> m_reading;                // the build's, while it reads
    std::atomic<bool> m_askedBack{false};
    bool m_isReading = false;
    bool m_ended = false;
};

} // namespace tarvel
