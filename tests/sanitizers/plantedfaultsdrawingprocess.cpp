// A stand-in for the drawing process, made as that process is (GLib, no Qt, nothing of the program), with a
// leak of ours planted on its way out after it refused a drawing: memory of its own, or a GLib string as the
// process's own GLib allocations are. PLANTED_DRAWING_LEAK names which ("memory" or "glib-string"). Its
// parent is the self-test's case (plantedfaultsdrawing.cpp), through the program's own drawing process.

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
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

} // namespace

int main() {
    // Reads the drawing as the drawing process does, and refuses it.
    std::string length;
    std::getline(std::cin, length);
    std::string drawing(std::strtoul(length.c_str(), nullptr, 10), '\0');
    std::cin.read(drawing.data(), std::streamsize(drawing.size()));
    std::printf("error planted refusal\n");
    std::fflush(stdout);
    const char *leak = std::getenv("PLANTED_DRAWING_LEAK");
    if (leak && std::strcmp(leak, "glib-string") == 0)
        leakGLibStringOnRefusal();
    else
        leakMemoryOnRefusal();
    return 1;
}
