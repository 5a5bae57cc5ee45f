// A stand-in for the drawing process, made as that process is (GLib, no Qt, nothing of the program), with a
// fault of ours planted on its way out after it refused a drawing: a leak of memory of its own, or of a GLib
// string as the process's own GLib allocations are, or a signed integer's overflow. PLANTED_DRAWING_FAULT
// names which ("memory", "glib-string" or "signed-overflow"). Its parent is the self-test's case
// (plantedfaultsdrawing.cpp), through the program's own drawing process.

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

namespace {

// Where a leak's memory was last pointed to, until that pointer is overwritten.
int *volatile lastPointer = nullptr;
char *volatile lastString = nullptr;

[[gnu::noinline]] void leakMemoryOnRefusal() {
    lastPointer = new int[64];
    lastPointer = nullptr;
}

[[gnu::noinline]] void leakGLibStringOnRefusal() {
    lastString = g_strdup("planted");
    lastString = nullptr;
}

// Read and written through volatiles, so that the compiler cannot fold the sum away.
volatile int largestInt = std::numeric_limits<int>::max();
volatile int lastSum = 0;

[[gnu::noinline]] void overflowOnRefusal() {
    lastSum = largestInt + 1;
}

} // namespace

int main() {
    // Reads the drawing as the drawing process does, and refuses it.
    std::string length;
    std::getline(std::cin, length);
    std::string drawing(std::strtoul(length.c_str(), nullptr, 10), '\0');
    std::cin.read(drawing.data(), std::streamsize(drawing.size()));
    std::printf("error planted refusal\n");
    std::fflush(stdout);
    const char *fault = std::getenv("PLANTED_DRAWING_FAULT");
    if (fault && std::strcmp(fault, "glib-string") == 0)
        leakGLibStringOnRefusal();
    else if (fault && std::strcmp(fault, "signed-overflow") == 0)
        overflowOnRefusal();
    else
        leakMemoryOnRefusal();
    return 1;
}
