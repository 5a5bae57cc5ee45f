// The replacements of the program's plain and array operator new and delete (the aligned forms are left to
// the library's, or the sanitizer's, which pair with each other): the same allocations through malloc and
// free, each checking whether the calling thread asked for its next one to fail. Replaced in pairs, so that
// what each form allocates is freed by its own partner, as AddressSanitizer checks.

#include "failingallocation.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool failNext = false;

// The allocation, or null when it fails or the thread asked for a failure.
void *allocate(std::size_t size) noexcept {
    if (failNext) {
        failNext = false;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void *allocateOrThrow(std::size_t size) {
    void *const memory = allocate(size);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

} // namespace

namespace tarvel::test {

void failNextAllocationOnThisThread() {
    failNext = true;
}

} // namespace tarvel::test

void *operator new(std::size_t size) {
    return allocateOrThrow(size);
}

void *operator new[](std::size_t size) {
    return allocateOrThrow(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}

void operator delete(void *memory) noexcept {
    std::free(memory);
}

void operator delete[](void *memory) noexcept {
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete(void *memory, const std::nothrow_t &) noexcept {
    std::free(memory);
}

void operator delete[](void *memory, const std::nothrow_t &) noexcept {
    std::free(memory);
}
