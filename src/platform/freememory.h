#pragma once

namespace tarvel {

// Hands the heap's free memory back to the system. The allocator keeps what a program frees for
// later use; after a one-off burst of temporaries (a library load on several threads, each with its
// own heap) that memory would otherwise stay counted against the program for as long as it runs.
void returnFreeMemoryToSystem();

// Caps how many heaps the allocator keeps for the program's threads. A thread that finds the heaps busy
// gets one of its own, up to eight per core, and what a thread frees stays in its heap. The program's
// work comes in bursts over every core (a library's load, its search index, thumbnail decodes), and with
// a heap per thread each burst leaves its freed memory spread over heaps the next burst may not use. With
// a few heaps the threads still seldom wait for one another, and the next burst reuses what the last one
// freed: opening 100,000 assets peaks some 9 MiB lower, in the same time. Called first in the process,
// before any thread starts.
void limitHeapsForThreads();

// Blocks of a mebibyte and more (decoded pictures, request bodies, a capture's content) are mapped on their
// own and go back to the system as soon as they are freed. Left to itself, the allocator raises that bound
// to the largest such block freed so far (up to 32 MiB), takes smaller ones from its heaps from then on, and
// keeps up to twice the bound free at the top of each heap: after a burst of captures, some 200 MiB the
// program no longer used stayed counted against it. Called first in the process.
void keepLargeBlocksOutOfTheHeaps();

} // namespace tarvel
