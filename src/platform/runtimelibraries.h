#pragma once

#include <QLibrary>
#include <QString>

#include <initializer_list>
#include <memory>
#include <vector>

namespace tarvel {

// Shared libraries opened while the program runs rather than at its start, for work that only some runs
// do: their loading then costs nothing to a launch that does not need them. They stay loaded until the
// program ends.
class RuntimeLibraries final {
public:
    struct Library {
        QString name;     // "avcodec" for libavcodec
        int majorVersion; // the version of the headers built against, so the ABI matches
    };

    // Loads the libraries in order, stopping at the first that fails.
    explicit RuntimeLibraries(std::initializer_list<Library> libraries);

    bool isLoaded() const { return m_error.isEmpty(); }
    // Why a library or a function is missing; empty when nothing is.
    QString error() const { return m_error; }

    // Points `function` at the function `name` of the first library that has it; false, with the error
    // set, when none has or the libraries did not load.
    template <typename Function> bool resolve(Function &function, const char *name) {
        function = reinterpret_cast<Function>(find(name));
        return function != nullptr;
    }

private:
    QFunctionPointer find(const char *name);

    std::vector<std::unique_ptr<QLibrary>> m_libraries;
    QString m_error;
};

} // namespace tarvel
