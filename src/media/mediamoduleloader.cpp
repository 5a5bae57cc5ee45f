#include "media/mediamoduleloader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace tarvel {

const QString MediaModuleLoader::fileName = QStringLiteral(TARVEL_MEDIA_MODULE_FILE_NAME);

MediaModuleLoader::MediaModuleLoader(const QStringList &folders) {
    for (const QString &folder : folders) {
        const QString path = QDir(folder).absoluteFilePath(fileName);
        if (!QFileInfo(path).isFile())
            continue;
        // Never unloaded: the objects it makes live as long as their owners, up to the program's end.
        QLibrary library(path);
        if (!library.load()) {
            m_error = QStringLiteral("the media module %1 cannot be loaded: %2").arg(path, library.errorString());
            return;
        }
        const auto entryPoint =
            reinterpret_cast<mediamodule::EntryPoint>(library.resolve(mediamodule::entryPointName));
        m_module = entryPoint ? entryPoint(mediamodule::interfaceVersion) : nullptr;
        if (!m_module)
            m_error = QStringLiteral("the media module %1 was built for another version of Tarvel").arg(path);
        return;
    }
    m_error = QStringLiteral("the media module %1 is not in %2")
                  .arg(fileName, folders.isEmpty() ? QStringLiteral("any folder") : folders.join(QStringLiteral(", ")));
}

const MediaModuleLoader &MediaModuleLoader::shared() {
    static const MediaModuleLoader loader(standardFolders());
    return loader;
}

QStringList MediaModuleLoader::standardFolders() {
    // The running program's own file, whatever the working folder or the name it was started by.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString programFolder = QFileInfo(program).path();
    // A program of the build tree (the app, the tests, the benchmarks) takes the module built with it; an
    // installed one never looks into a build tree, which may be gone or be anyone's by now.
    // Both paths canonical, as a build folder reached through a symbolic link is named by its link.
    const QString buildRoot = QFileInfo(QStringLiteral(TARVEL_BUILD_ROOT)).canonicalFilePath();
    if (!buildRoot.isEmpty() && program.startsWith(buildRoot + QLatin1Char('/')))
        return {programFolder, QStringLiteral(TARVEL_MEDIA_MODULE_BUILD_DIR)};
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/" TARVEL_MEDIA_MODULE_FROM_INSTALLED_PROGRAM))};
}

} // namespace tarvel

#if defined(__SANITIZE_ADDRESS__)
// A program that loads the media module plays video through Qt Multimedia's GStreamer, which leaves its
// once-a-process tables (its registry, GLib's quarks and types) and a few objects of a pipeline it tore
// down to the process's end. Unwound by frame pointers, as the leak checker unwinds an allocation, their
// stacks end at GLib's allocator (GLib is built without them); unwound in full, they show GStreamer's
// frames, which also lie under code of ours (the frame converter runs on a streaming thread). So GLib's
// allocator is what names them, here, in the programs that run Qt, where no code of ours calls GLib; not in
// the suppressions every process reads: the drawing process calls GLib, does not link this, and has its GLib
// allocations reported.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:^g_malloc\n"
           "leak:^g_realloc\n"
           "leak:^g_try_malloc\n"
           "leak:^g_try_realloc\n";
}
#endif
