// In a build with ThreadSanitizer, a child process started the way Qt starts one keeps the tool's view of
// the starting thread whole. In any other build this file is empty.
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the child shares the parent's memory, and so
// the tool's state for the starting thread, until it execs. The tool's clone takes every clone for a fork:
// in the child it marks the process as forked from many threads and sets the thread to ignore all
// synchronisation from then on, in the hope of an exec, on state the parent shares. The parent's thread then
// stays blind to every lock and hand-off it takes, and the tool reports races that its own ignoring made.
//
// So the program carries a clone of its own, which the dynamic linker finds before the tool's: a clone with
// both CLONE_VM and CLONE_VFORK goes straight to the C library; every other clone (a real fork, or a child
// that shares memory and runs beside its parent) goes to the tool as before. The child of such a start runs
// only until it execs, through calls whose interception leaves the thread's state as it found it, and
// CLONE_VFORK holds the parent until that exec, so the tool loses nothing by not seeing the clone.

#include "platform/threadsanitizer.h"

#if TARVEL_THREAD_SANITIZER

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdlib>

namespace {

using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

CloneFunction cLibraryClone() {
    static const CloneFunction clone = [] {
        void *const library = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        void *const symbol = library ? dlsym(library, "clone") : nullptr;
        if (!symbol)
            abort();
        return reinterpret_cast<CloneFunction>(symbol);
    }();
    return clone;
}

CloneFunction threadSanitizerClone() {
    static const CloneFunction clone = [] {
        void *const symbol = dlsym(RTLD_NEXT, "clone");
        if (!symbol)
            abort();
        return reinterpret_cast<CloneFunction>(symbol);
    }();
    return clone;
}

} // namespace

extern "C" {

// Named by the link of every program (src/CMakeLists.txt), so that this file is linked in although nothing
// calls it by name.
extern const int tarvelChildStartUnderThreadSanitizer = 1;

int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) {
    // The C library's clone reads these three only for the flags that ask for them, as we pass them on.
    va_list rest;
    va_start(rest, argument);
    pid_t *const parentThreadId = va_arg(rest, pid_t *);
    void *const threadLocalStorage = va_arg(rest, void *);
    pid_t *const childThreadId = va_arg(rest, pid_t *);
    va_end(rest);
    constexpr int childStart = CLONE_VM | CLONE_VFORK;
    const CloneFunction next = (flags & childStart) == childStart ? cLibraryClone() : threadSanitizerClone();
    return next(function, stack, flags, argument, parentThreadId, threadLocalStorage, childThreadId);
}

} // extern "C"

#endif
