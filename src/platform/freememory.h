#pragma once

namespace tarvel {

// Hands the heap's free memory back to the system. The allocator keeps what a program frees for
// later use; after a one-off burst of temporaries (a library load on several threads, each with its
// own heap, or a burst of captures) that memory would otherwise stay counted against the program for as
// long as it runs. Called where such a burst ends, rather than making the allocator map every large block
// of its own for the whole process: a fresh mapping for each decoded picture costs its pages' faults again
// on every decode.
void returnFreeMemoryToSystem();

// Caps how many heaps the allocator keeps for the program's threads. A thread that finds the heaps busy
// gets one of its own, up to eight per core, and what a thread frees stays in its heap. The program's
// work comes in bursts over every core (a library's load, its search index, thumbnail decodes), and with
// a heap per thread each burst leaves its freed memory spread over heaps the next burst may not use. With
// a few heaps the threads still seldom wait for one another, and the next burst reuses what the last one
// freed: opening 100,000 assets peaks some 9 MiB lower, in the same time. Called first in the process,
// before any thread starts.
void limitHeapsForThreads();

} // namespace tarvel
