// The drawing process: draws one SVG drawing with librsvg, apart from the program. librsvg bounds what a
// drawing may load (nothing outside it, read from memory with no base file) but not the time or memory its
// drawing takes: one <text> of 25,000 characters takes it half a minute, and an internal entity expanded
// 50,000 times, gigabytes. The program ends this process once it has used its processor time or its time
// on the wall clock, or nobody waits any more, or the program quits (media/drawingprocess.cpp), and it
// holds itself to the memory and CPU time below, so whatever a drawing does, it does it here.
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
#include <memory>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

namespace {

// The memory of its own the process may have (its heap and other private writable mappings): beyond it
// librsvg's allocations fail and the drawing with them, so that the process stays below 512 MB resident.
// An entity expanded 50,000 times took it to 1.2 GB under the former limit of 1.5 GB of address space (a
// chain of 500 masks, 760 MB); under this one, 335 MB and 245 MB. Counted as data, not as address space:
// librsvg draws filters on threads of its own, each with an arena of the allocator that reserves 64 MB,
// which failed a heavy illustration at its own size under 448 MB of address space while it used 60 MB.
// Room for the largest surface the program asks for (128 MB), librsvg's tree and a few copies of a filter's
// region; a heavy illustration drawn at 1600 × 1200 took 70 MB.
constexpr rlim_t dataLimit = rlim_t(448) * 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t sanitizerSlowdown = 2;
#else
constexpr rlim_t sanitizerSlowdown = threadSanitizerSlowdown;
#endif
// A backstop to the program's limit of processor time (20 s, stretched as here under a sanitizer), should
// the program be gone without ending this process.
constexpr rlim_t cpuSecondsLimit = 40 * sanitizerSlowdown;
// The pixel density a drawing's physical units (in, cm, pt) are read at: CSS's, as browsers read them.
constexpr double pixelsPerInch = 96.0;
// The size of a drawing that states none (no width and height in units, no viewBox): a browser's default
// for a picture without a size.
constexpr int defaultWidth = 300;
constexpr int defaultHeight = 150;
// The threads librsvg draws filters on. Its thread pool has one per core unless told otherwise, and its
// idle threads spin for work between the rows of a blur: with a pool of 128 threads, as a large machine
// gives, a heavy illustration took over 20 s of processor time in 5 s; two threads draw it in under 3 s.
constexpr const char *filterThreads = "2";

// What the process holds of GLib's is released, not left to its end: a sanitizer's build reports what is
// left as leaked, and the program takes a process that reports anything for one that failed.
struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using HeldObject = std::unique_ptr<T, ObjectRelease>;
struct ErrorRelease {
    void operator()(GError *error) const { g_error_free(error); }
};
using HeldError = std::unique_ptr<GError, ErrorRelease>;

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

// A length rounded up to whole pixels, as librsvg's own size of a document is (101.4 × 33.6 is 102 × 34):
// the last column or row that the drawing touches is kept. A hair above a whole number, what a conversion
// of units leaves (150pt is 200.00000000000003 pixels), stays that number.
long long wholePixels(double length) {
    return (long long)std::clamp(std::ceil(length - 1e-6), 1.0, double(std::numeric_limits<int>::max() / 2));
}

// Pixels in one of `unit` at `pixelsPerInch`; 0 for a percentage, which a document's size is not (it is
// relative to a viewport the document does not have).
double pixelsPer(RsvgUnit unit) {
    switch (unit) {
    case RSVG_UNIT_PX:
        return 1;
    // librsvg's font size for a document's own element, and its x-height, half of that.
    case RSVG_UNIT_EM:
        return 12;
    case RSVG_UNIT_EX:
        return 6;
    case RSVG_UNIT_IN:
        return pixelsPerInch;
    case RSVG_UNIT_CM:
        return pixelsPerInch / 2.54;
    case RSVG_UNIT_MM:
        return pixelsPerInch / 25.4;
    case RSVG_UNIT_PT:
        return pixelsPerInch / 72;
    case RSVG_UNIT_PC:
        return pixelsPerInch / 6;
    default:
        return 0;
    }
}

// The length in pixels; 0 for a percentage, and for a length below 0 or of 0.
double pixels(const RsvgLength &length) {
    const double value = length.length * pixelsPer(length.unit);
    return value > 0 && std::isfinite(value) ? value : 0;
}

struct Size {
    long long width;
    long long height;
};

// As librsvg's own command (rsvg-convert) and browsers size a document: the width and height it gives
// in units; when it gives one of them only, the other from the viewBox's proportions (Graphviz writes
// `height="150pt" viewBox="0 0 371 442"`: 168 × 200); neither, the viewBox's size; without a viewBox, a
// side not given takes the default viewport's.
Size naturalSize(RsvgHandle *handle) {
    gboolean hasWidth = false;
    gboolean hasHeight = false;
    gboolean hasViewBox = false;
    RsvgLength widthLength{};
    RsvgLength heightLength{};
    RsvgRectangle viewBox{};
    // Since librsvg 2.54 a width or height not given reads as 100%, which pixels() refuses.
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &widthLength, &hasHeight, &heightLength,
                                         &hasViewBox, &viewBox);
    const double width = hasWidth ? pixels(widthLength) : 0;
    const double height = hasHeight ? pixels(heightLength) : 0;
    const bool proportioned = hasViewBox && viewBox.width > 0 && viewBox.height > 0;
    if (width > 0 && height > 0)
        return {wholePixels(width), wholePixels(height)};
    if (proportioned) {
        if (width > 0)
            return {wholePixels(width), wholePixels(width * viewBox.height / viewBox.width)};
        if (height > 0)
            return {wholePixels(height * viewBox.width / viewBox.height), wholePixels(height)};
        return {wholePixels(viewBox.width), wholePixels(viewBox.height)};
    }
    return {width > 0 ? wholePixels(width) : defaultWidth, height > 0 ? wholePixels(height) : defaultHeight};
}

} // namespace

#if defined(__SANITIZE_ADDRESS__) || TARVEL_THREAD_SANITIZER
// Under a sanitizer, whose shadow memory and quarantine add to what a drawing takes, the sanitizer ends the
// process beyond this much resident memory: without it an expanded entity took the process to gigabytes.
// Options the environment gives win over these.
extern "C" const char *__asan_default_options() {
    return "hard_rss_limit_mb=2048";
}
// ignore_noninstrumented_modules: the process's own code only calls librsvg, from its one thread; the tool
// would otherwise report the libraries under it, none built with it (librsvg's filter threads, ordered by
// Rust's atomics; GLib, Pango and GDK-Pixbuf unlocking mutexes their static set-up locked unseen).
extern "C" const char *__tsan_default_options() {
    return "hard_rss_limit_mb=2048:ignore_noninstrumented_modules=1";
}
#endif

int main() {
    // Ends with the program, whatever ends the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit cpu{cpuSecondsLimit, cpuSecondsLimit};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !TARVEL_THREAD_SANITIZER
    // A sanitizer has already mapped terabytes of shadow memory by now: under one, this limit would leave
    // the drawing no memory at all (the sanitizer's own limit below stands in for it).
    const rlimit memory{dataLimit, dataLimit};
    setrlimit(RLIMIT_DATA, &memory);
#endif
    // Read once, as librsvg first draws a filter; set over any the environment gives.
    setenv("RAYON_NUM_THREADS", filterThreads, 1);

    std::string line;
    if (!readLine(line))
        return fail("no length");
    const size_t length = std::strtoull(line.c_str(), nullptr, 10);
    std::vector<char> document(length);
    if (!readExactly(document.data(), length))
        return fail("the drawing ended early");

    // From memory, with no base file: by librsvg's own rule nothing outside the drawing is loaded. Without
    // RSVG_HANDLE_FLAG_UNLIMITED, libxml2 and librsvg keep their limits.
    const HeldObject<GInputStream> stream(
        g_memory_input_stream_new_from_data(document.data(), gssize(length), nullptr));
    GError *error = nullptr;
    const HeldObject<RsvgHandle> handle(
        rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
    const HeldError opening(error);
    if (!handle)
        return fail(opening ? opening->message : "not a drawing");
    rsvg_handle_set_dpi(handle.get(), pixelsPerInch);
    const Size natural = naturalSize(handle.get());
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
    const bool drawn = rsvg_handle_render_document(handle.get(), context, &viewport, &error) &&
                       cairo_status(context) == CAIRO_STATUS_SUCCESS;
    const HeldError drawing(error);
    if (!drawn)
        std::fprintf(stderr, "%s\n",
                     drawing ? drawing->message : cairo_status_to_string(cairo_status(context)));
    // Released as the GLib objects are.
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
