// In a build with ThreadSanitizer, the destruction of a future's results, and of its shared state, is ordered
// for the tool after what every other holder of the future did with them. In any other build this file is
// empty.
//
// A future's results are destroyed by whichever holder of its shared state lets go of them last: a QFuture,
// a QPromise, a QFutureWatcher or a pool task, on whatever thread that is. Qt Core keeps the count of those
// holders out of the tool's sight, so a holder that read the results and let go first looked unordered with
// the free on another thread. Suppressing such reports by the frames of that free (~QFutureInterface, the
// result store's clear) also hid every race of our own in the results' destructors.
//
// So the program carries its own QFutureInterfaceBase::derefT, the call with which QFutureInterface<T>'s
// destructor (a template, so compiled into our code) lets go of the results; the linker binds our code's
// calls to it before Qt's. It counts as the tool's std::shared_ptr does: each holder of the results releases
// on the address of their count before it lets go, and the one that lets go last acquires there before the
// results are destroyed. What a holder did before letting go is ordered before their destruction; anything
// else, such as a destructor of a result writing what another thread reads unguarded, is still reported.
//
// The shared state itself (the result store's map, a stored exception, the state's locks) is freed by
// QFutureInterfaceBase's destructor when the last holder of any kind lets go, by a second count Qt keeps out
// of sight too. The program carries that destructor as well: it takes the count down itself, with the
// tool's marks around it as above, and when other holders remain it leaves Qt's destructor nothing to let go;
// the last holder puts its share back and lets Qt's destructor free the state. Qt keeps the count inside its
// private state, so its place is checked against Qt's own copies and destructor before first use.
//
// Each count is marked on its own address, which no other mark of the program shares. A holder of the state
// alone (a QFuture<void> made from a QFuture<T>) holds no results, and Qt orders nothing between its letting
// go and the results' destruction: with one address for both counts, its release was taken in by the
// acquire before that destruction and hid its races with a result's destructor.

#include "platform/threadsanitizer.h"

#if TARVEL_THREAD_SANITIZER

#include "platform/threadhandoff.h"

#include <QFutureInterfaceBase>

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

using DerefFunction = bool (*)(const QFutureInterfaceBase *);
using DestructorFunction = void (*)(QFutureInterfaceBase *);

// Qt's own definition of a function this file carries for the program.
void *qtSymbol(const char *name) {
    void *const symbol = dlsym(RTLD_NEXT, name);
    if (!symbol)
        abort();
    return symbol;
}

DerefFunction qtDeref() {
    static const auto deref = reinterpret_cast<DerefFunction>(qtSymbol("_ZNK20QFutureInterfaceBase6derefTEv"));
    return deref;
}

// The complete-object and base-object destructors; Qt Core makes them one function, the program calls both.
DestructorFunction qtCompleteDestructor() {
    static const auto destructor =
        reinterpret_cast<DestructorFunction>(qtSymbol("_ZN20QFutureInterfaceBaseD1Ev"));
    return destructor;
}

DestructorFunction qtBaseDestructor() {
    static const auto destructor =
        reinterpret_cast<DestructorFunction>(qtSymbol("_ZN20QFutureInterfaceBaseD2Ev"));
    return destructor;
}

// The pointer to the shared state every holder of one future points to; null in a holder whose state was
// moved away or that this file left nothing to let go.
void *&sharedStatePointerOf(QFutureInterfaceBase &holder) {
    // The base is its table of virtual functions and the pointer to the state, which Qt keeps private.
    static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void *));
    return *reinterpret_cast<void **>(reinterpret_cast<char *>(&holder) + sizeof(void *));
}

const void *sharedStateOf(const QFutureInterfaceBase &holder) {
    return sharedStatePointerOf(const_cast<QFutureInterfaceBase &>(holder));
}

// Where Qt 6 keeps, inside the shared state, the count of all its holders (the count of those holding its
// results follows it).
constexpr std::ptrdiff_t holderCountOffset = 0xb4;

std::atomic<int> &holderCountOf(void *state) {
    return *reinterpret_cast<std::atomic<int> *>(static_cast<char *>(state) + holderCountOffset);
}

// The address of the count of the results' holders, where derefT marks their hand-over for the tool. Only
// Qt reads or writes that count; this file marks its address and never touches what is there. (The start of
// the state is the future's mutex, which platform/completion.h marks for the end of the work: a holder of
// the state alone that awaited the end released there, and results marked there too took that in.)
const void *resultHolderCountOf(const void *state) {
    return static_cast<const char *>(state) + holderCountOffset + sizeof(int);
}

// Whether the count sits where this file takes it to be: a second holder raises it by one and Qt's
// destructor of that holder takes it back down. The holders are built in place and let go through Qt's
// destructor alone, so that this check does not run through the destructor it guards.
bool holderCountFound() {
    alignas(QFutureInterfaceBase) char first[sizeof(QFutureInterfaceBase)];
    alignas(QFutureInterfaceBase) char second[sizeof(QFutureInterfaceBase)];
    auto *const owner = new (first) QFutureInterfaceBase;
    void *const state = sharedStatePointerOf(*owner);
    const int alone = holderCountOf(state).load();
    auto *const copy = new (second) QFutureInterfaceBase(*owner);
    const int shared = holderCountOf(state).load();
    qtCompleteDestructor()(copy);
    const int afterCopy = holderCountOf(state).load();
    qtCompleteDestructor()(owner);
    return alone == 1 && shared == 2 && afterCopy == 1;
}

void checkHolderCount() {
    static const bool found = holderCountFound();
    if (!found) {
        std::fputs("The count of a future's holders is not where this build of Qt was expected to keep it\n",
                   stderr);
        abort();
    }
}

// Lets go of holder's share of the shared state, ordered for the tool as derefT below but on the count's own
// address, then runs Qt's destructor, which frees the state only when holder was its last holder.
void releaseSharedState(QFutureInterfaceBase *holder, DestructorFunction qtDestructor) {
    void *&state = sharedStatePointerOf(*holder);
    if (state) {
        checkHolderCount();
        std::atomic<int> &count = holderCountOf(state);
        tarvel::markHandedOver(&count);
        if (count.fetch_sub(1) != 1) {
            state = nullptr;
        } else {
            tarvel::markReceived(&count);
            count.store(1);
        }
    }
    qtDestructor(holder);
}

} // namespace

// QFutureInterfaceBase's destructors, by their linkage names: defining the destructor as a member here would
// also define the class's table of virtual functions, which is Qt's.
extern "C" void _ZN20QFutureInterfaceBaseD1Ev(QFutureInterfaceBase *holder) {
    releaseSharedState(holder, qtCompleteDestructor());
}

extern "C" void _ZN20QFutureInterfaceBaseD2Ev(QFutureInterfaceBase *holder) {
    releaseSharedState(holder, qtBaseDestructor());
}

extern "C" {
// Named by the link of every program (src/CMakeLists.txt), so that this file is linked in although nothing
// names it otherwise.
extern const int tarvelFutureResultsUnderThreadSanitizer = 1;
}

bool QFutureInterfaceBase::derefT() const noexcept {
    const void *const state = sharedStateOf(*this);
    if (state)
        tarvel::markHandedOver(resultHolderCountOf(state));
    const bool stillHeld = qtDeref()(this);
    if (state && !stillHeld)
        tarvel::markReceived(resultHolderCountOf(state));
    return stillHeld;
}

#endif
