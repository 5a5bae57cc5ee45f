#pragma once

// A test program linked with these hooks has its own calls of operator new go through a wrapper (the linker's
// --wrap, carried by the hooks' library in tests/CMakeLists.txt), so that a test can act at one of them: make
// it fail as an exhausted memory does, or run something first, on one thread and once. Qt's own allocations,
// and every deallocation, are left as they are.

namespace tarvel::test {

// Makes the next allocation by the program's own operator new (plain or array) on the calling thread throw
// std::bad_alloc.
void failNextAllocationOnThisThread();

// Calls `hook` on the calling thread just before the next allocation by the program's own operator new
// there (plain or array): a point a test can hold the thread at, past the steps that come before it.
void callBeforeNextAllocationOnThisThread(void (*hook)());

} // namespace tarvel::test
