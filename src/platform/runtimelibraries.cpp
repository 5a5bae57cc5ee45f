/*
 * Opens shared libraries in order and searches them in that order. m_error doubles as the loaded
 * flag: once a library or a function is missing, later lookups return null and the first error is
 * kept.
 */
#include "platform/runtimelibraries.h"

namespace tarvel {

RuntimeLibraries::RuntimeLibraries(std::initializer_list<Library> libraries) {
    for (const Library &library : libraries) {
        auto loaded = std::make_unique<QLibrary>(library.name, library.majorVersion);
        if (!loaded->load()) {
            m_error = loaded->errorString();
            return;
        }
        m_libraries.push_back(std::move(loaded));
    }
}

QFunctionPointer RuntimeLibraries::find(const char *name) {
    if (!isLoaded())
        return nullptr;
    for (const std::unique_ptr<QLibrary> &library : m_libraries)
        if (const QFunctionPointer function = library->resolve(name))
            return function;
    m_error = QStringLiteral("no function %1 in the loaded libraries").arg(QString::fromLatin1(name));
    return nullptr;
}

} // namespace tarvel
