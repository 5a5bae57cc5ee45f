#pragma once

namespace tarvel {

// Hands the heap's free memory back to the system. The allocator keeps what a program frees for
// later use; after a one-off burst of temporaries (a library load on several threads, each with its
// own heap) that memory would otherwise stay counted against the program for as long as it runs.
void returnFreeMemoryToSystem();

} // namespace tarvel
