#pragma once

// The library tests' program allocates through malloc and free behind the plain and array forms of operator
// new and delete (tests/library/failingallocation.cpp), so that a test can make an allocation fail as an
// exhausted memory does, on one thread and once.

namespace tarvel::test {

// Makes the next allocation by operator new on the calling thread fail: it throws std::bad_alloc (the
// non-throwing form returns null).
void failNextAllocationOnThisThread();

} // namespace tarvel::test
