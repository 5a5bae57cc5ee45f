// The drawing process: draws one SVG drawing with librsvg, apart from the program. librsvg bounds what a
// drawing may load (nothing outside it, read from memory with no base file) but not the time or memory its
// drawing takes: one <text> of 25,000 characters takes it half a minute, and an internal entity expanded
// 50,000 times, gigabytes. The program runs this process under a deadline and ends it when the deadline
// passes or nobody waits any more (media/drawingprocess.cpp), and it holds itself to the memory and CPU
// time below, so whatever a drawing does, it does it here.
//
// On standard input: the length of the drawing in bytes and a line break, then the drawing (inflated
// already). On standard output: its natural size in pixels, "<width> <height>\n" (or "error <reason>\n").
// Then on standard input: "<width> <height>\n", the size to draw it at, "0 0" for none. On standard output:
// width × height pixels, premultiplied ARGB32 in the machine's byte order, row after row.
#pragma push_macro("signals")
#undef signals
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")

#include "platform/threadsanitizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

namespace {

// Beyond this the drawing is refused: twice the largest surface the program asks for, with room for
// librsvg's tree and the libraries themselves.
constexpr rlim_t addressSpaceLimit = rlim_t(1536) * 1024 * 1024;
// A backstop to the program's deadline, should the program be gone without ending this process.
constexpr rlim_t cpuSecondsLimit = 20;
// The pixel density a drawing's physical units (in, cm, pt) are read at: CSS's, as browsers read them.
constexpr double pixelsPerInch = 96.0;
// The size of a drawing that states none (no width and height in units, no viewBox): a browser's default
// for a picture without a size.
constexpr int defaultWidth = 300;
constexpr int defaultHeight = 150;

int fail(const char *reason) {
    std::printf("error %s\n", reason);
    std::fflush(stdout);
    return 1;
}

bool readExactly(void *into, size_t size) {
    auto *bytes = static_cast<char *>(into);
    while (size > 0) {
        const ssize_t read = ::read(STDIN_FILENO, bytes, size);
        if (read <= 0)
            return false;
        bytes += read;
        size -= size_t(read);
    }
    return true;
}

bool readLine(std::string &line) {
    line.clear();
    char c = 0;
    while (readExactly(&c, 1)) {
        if (c == '\n')
            return true;
        if (line.size() > 64)
            return false;
        line += c;
    }
    return false;
}

bool writeAll(const unsigned char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

long long rounded(double length) {
    return (long long)std::clamp(std::round(length), 1.0, double(std::numeric_limits<int>::max() / 2));
}

struct Size {
    long long width;
    long long height;
};

// Width and height when both are lengths, else the viewBox (a drawing whose width and height are
// percentages or missing takes its proportions from it), else the default viewport.
Size naturalSize(RsvgHandle *handle) {
    double width = 0;
    double height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && width > 0 && height > 0)
        return {rounded(width), rounded(height)};
    gboolean hasWidth = false;
    gboolean hasHeight = false;
    gboolean hasViewBox = false;
    RsvgLength ignoredWidth{};
    RsvgLength ignoredHeight{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &ignoredWidth, &hasHeight, &ignoredHeight, &hasViewBox,
                                         &viewBox);
    if (hasViewBox && viewBox.width > 0 && viewBox.height > 0)
        return {rounded(viewBox.width), rounded(viewBox.height)};
    return {defaultWidth, defaultHeight};
}

} // namespace

int main() {
    // Ends with the program, whatever ends the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit cpu{cpuSecondsLimit, cpuSecondsLimit};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !TARVEL_THREAD_SANITIZER
    // A sanitizer has already mapped terabytes of shadow memory by now: under one, this limit would leave
    // the drawing no memory at all.
    const rlimit memory{addressSpaceLimit, addressSpaceLimit};
    setrlimit(RLIMIT_AS, &memory);
#endif

    std::string line;
    if (!readLine(line))
        return fail("no length");
    const size_t length = std::strtoull(line.c_str(), nullptr, 10);
    std::vector<char> document(length);
    if (!readExactly(document.data(), length))
        return fail("the drawing ended early");

    // From memory, with no base file: by librsvg's own rule nothing outside the drawing is loaded. Without
    // RSVG_HANDLE_FLAG_UNLIMITED, libxml2 and librsvg keep their limits.
    GInputStream *stream = g_memory_input_stream_new_from_data(document.data(), gssize(length), nullptr);
    GError *error = nullptr;
    RsvgHandle *handle = rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    if (!handle)
        return fail(error ? error->message : "not a drawing");
    rsvg_handle_set_dpi(handle, pixelsPerInch);
    const Size natural = naturalSize(handle);
    std::printf("%lld %lld\n", natural.width, natural.height);
    std::fflush(stdout);

    if (!readLine(line))
        return fail("no size");
    int width = 0;
    int height = 0;
    if (std::sscanf(line.c_str(), "%d %d", &width, &height) != 2 || width < 0 || height < 0)
        return fail("a wrong size");
    if (width == 0 || height == 0)
        return 0;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return 1;
    // Drawn at its natural size and scaled from there, as a browser reduces a picture: a drawing without
    // a viewBox is not fitted to the viewport it is given but keeps its units.
    cairo_t *context = cairo_create(surface);
    cairo_scale(context, double(width) / double(natural.width), double(height) / double(natural.height));
    const RsvgRectangle viewport{0, 0, double(natural.width), double(natural.height)};
    const bool drawn = rsvg_handle_render_document(handle, context, &viewport, &error) &&
                       cairo_status(context) == CAIRO_STATUS_SUCCESS;
    if (!drawn)
        std::fprintf(stderr, "%s\n", error ? error->message : cairo_status_to_string(cairo_status(context)));
    // Released, not left to the process's end: a sanitizer's build reports what is left as leaked, and the
    // program takes a process that reports anything for one that failed.
    cairo_destroy(context);
    bool sent = drawn;
    if (drawn) {
        cairo_surface_flush(surface);
        const unsigned char *pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height && sent; ++y)
            sent = writeAll(pixels + size_t(y) * size_t(stride), size_t(width) * 4);
    }
    cairo_surface_destroy(surface);
    return sent ? 0 : 1;
}
