// The wrappers of the plain and array operator new that the linker puts before every call of them in a test
// program linked with the hooks (tests/CMakeLists.txt). They leave the allocation to the operator they wrap,
// which is the sanitizer's in a sanitizer build, so that what each allocates is freed by its own partner, and
// calls from the libraries the program loads (Qt's among them) never pass here: replacing the operators
// instead made ThreadSanitizer take Qt's allocations and frees for ours, which Qt orders out of its sight.

#include "support/allocationhooks.h"

#include <cstddef>
#include <new>

extern "C" {
void *__real__Znwm(std::size_t size);
void *__real__Znam(std::size_t size);
void *__wrap__Znwm(std::size_t size);
void *__wrap__Znam(std::size_t size);
}

namespace {

thread_local bool failNext = false;
thread_local void (*callBeforeNext)() = nullptr;

void actIfAsked() {
    if (void (*const hook)() = callBeforeNext) {
        callBeforeNext = nullptr; // before the call: the hook may allocate
        hook();
    }
    if (failNext) {
        failNext = false;
        throw std::bad_alloc();
    }
}

} // namespace

namespace tarvel::test {

void failNextAllocationOnThisThread() {
    failNext = true;
}

void callBeforeNextAllocationOnThisThread(void (*hook)()) {
    callBeforeNext = hook;
}

} // namespace tarvel::test

// operator new(std::size_t)
void *__wrap__Znwm(std::size_t size) {
    actIfAsked();
    return __real__Znwm(size);
}

// operator new[](std::size_t)
void *__wrap__Znam(std::size_t size) {
    actIfAsked();
    return __real__Znam(size);
}
