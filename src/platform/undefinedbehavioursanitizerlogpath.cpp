// Linked into every program of a build with UndefinedBehaviorSanitizer (the top CMakeLists.txt): its reports
// go to the file that the log_path of UBSAN_OPTIONS names, as the tool's documentation says they do.
//
// GCC builds such a program with two runtimes when AddressSanitizer checks it too, libasan and libubsan,
// each with a copy of the sanitizers' common code and its own file to report to. libubsan sets its file
// from its options through __sanitizer_set_report_path, a name both runtimes export, and the dynamic linker
// binds that call to libasan's, which comes first: libubsan's file stays standard error. A program started
// with its standard error sent nowhere (the drawing process) lost its reports of undefined behaviour, and
// the test that started it passed. So this file calls libubsan's own function, found in that library alone,
// with the path its options give. Where no libubsan of its own is loaded (a build by Clang, whose runtimes
// are one), it does nothing.

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':';
}

// The last value of `name` in sanitizer options, read as the tools read them: name=value pairs apart by
// blanks, commas or colons, a value in single or double quotes taken whole.
std::string lastOption(std::string_view options, std::string_view name) {
    std::string found;
    size_t at = 0;
    while (at < options.size()) {
        while (at < options.size() && isSeparator(options[at]))
            ++at;
        const size_t nameStart = at;
        while (at < options.size() && options[at] != '=' && !isSeparator(options[at]))
            ++at;
        const std::string_view optionName = options.substr(nameStart, at - nameStart);
        if (at >= options.size() || options[at] != '=')
            continue;
        ++at;
        size_t valueStart = at;
        size_t valueEnd = at;
        if (at < options.size() && (options[at] == '\'' || options[at] == '"')) {
            const char quote = options[at];
            valueStart = ++at;
            while (at < options.size() && options[at] != quote)
                ++at;
            valueEnd = at;
            if (at < options.size())
                ++at;
        } else {
            while (at < options.size() && !isSeparator(options[at]))
                ++at;
            valueEnd = at;
        }
        if (optionName == name)
            found = options.substr(valueStart, valueEnd - valueStart);
    }
    return found;
}

[[gnu::constructor]] void reportUndefinedBehaviourToItsLogPath() {
    const char *const options = std::getenv("UBSAN_OPTIONS");
    if (!options)
        return;
    const std::string logPath = lastOption(options, "log_path");
    if (logPath.empty())
        return;
    void *const runtime = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!runtime)
        return;
    // Looked up in libubsan and what it depends on, which libasan is not.
    if (auto *const setReportPath =
            reinterpret_cast<void (*)(const char *)>(dlsym(runtime, "__sanitizer_set_report_path")))
        setReportPath(logPath.c_str());
    dlclose(runtime);
}

} // namespace
