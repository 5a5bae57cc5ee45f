// In a build with ThreadSanitizer, the destruction of a future's results is ordered for the tool after what
// every other holder of the future did with them. In any other build this file is empty.
//
// A future's results are destroyed by whichever holder of its shared state lets go of them last: a QFuture,
// a QPromise, a QFutureWatcher or a pool task, on whatever thread that is. Qt Core keeps the count of those
// holders out of the tool's sight, so a holder that read the results and let go first looked unordered with
// the free on another thread. Suppressing such reports by the frames of that free (~QFutureInterface, the
// result store's clear) also hid every race of our own in the results' destructors.
//
// So the program carries its own QFutureInterfaceBase::derefT, the call with which QFutureInterface<T>'s
// destructor (a template, so compiled into our code) lets go of the results; the linker binds our code's
// calls to it before Qt's. It counts as the tool's std::shared_ptr does: each holder releases on the shared
// state before it lets go, and the one that lets go last acquires before the results are destroyed. What a
// holder did before letting go is ordered before their destruction; anything else, such as a destructor
// of a result writing what another thread reads unguarded, is still reported.

#include "platform/threadsanitizer.h"

#if TARVEL_THREAD_SANITIZER

#include "platform/threadhandoff.h"

#include <QFutureInterfaceBase>

#include <dlfcn.h>

#include <cstdlib>

namespace {

using DerefFunction = bool (*)(const QFutureInterfaceBase *);

DerefFunction qtDeref() {
    static const DerefFunction deref = [] {
        void *const symbol = dlsym(RTLD_NEXT, "_ZNK20QFutureInterfaceBase6derefTEv");
        if (!symbol)
            abort();
        return reinterpret_cast<DerefFunction>(symbol);
    }();
    return deref;
}

// The shared state every holder of one future points to; none for a holder whose state was moved away.
const void *sharedStateOf(const QFutureInterfaceBase &holder) {
    // The base is its table of virtual functions and the pointer to the state, which Qt keeps private.
    static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void *));
    return *reinterpret_cast<const void *const *>(reinterpret_cast<const char *>(&holder) + sizeof(void *));
}

} // namespace

extern "C" {
// Named by the link of every program (src/CMakeLists.txt), so that this file is linked in although nothing
// names it otherwise.
extern const int tarvelFutureResultsUnderThreadSanitizer = 1;
}

bool QFutureInterfaceBase::derefT() const noexcept {
    const void *const state = sharedStateOf(*this);
    if (state)
        tarvel::markHandedOver(state);
    const bool stillHeld = qtDeref()(this);
    if (state && !stillHeld)
        tarvel::markReceived(state);
    return stillHeld;
}

#endif
