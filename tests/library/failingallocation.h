#pragma once

// The library tests' own calls of operator new go through a wrapper (tests/CMakeLists.txt links the program
// with the linker's --wrap), so that a test can make one of them fail as an exhausted memory does, on one
// thread and once. Qt's own allocations, and every deallocation, are left as they are.

namespace tarvel::test {

// Makes the next allocation by the program's own operator new (plain or array) on the calling thread throw
// std::bad_alloc.
void failNextAllocationOnThisThread();

} // namespace tarvel::test
