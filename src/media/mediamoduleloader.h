#pragma once

#include "media/mediamodule.h"

#include <QString>
#include <QStringList>

namespace tarvel {

// Finds and loads the media module (video, sounds, PDF pages; see mediamodule.h). The module is looked for
// only in fixed folders known when the program was built, never on a search path or in the working
// folder, so no other file can stand in for it. A module that is missing, cannot be loaded or was built
// for other sources leaves `module()` null and says why in `error()`; callers then behave as without an
// audio output or for a file that cannot be played or read.
class MediaModuleLoader final {
public:
    // The module's file name.
    static const QString fileName;

    // Loads the module from the first of `folders` that holds it.
    explicit MediaModuleLoader(const QStringList &folders);

    // The program's loader, which loads on its first use, from any thread, from `standardFolders()`:
    // the program's own folder, then the folder the module is installed to beside it ("../lib/tarvel"), or
    // for a program run from the build tree, the folder the module is built in.
    static const MediaModuleLoader &shared();
    static QStringList standardFolders();

    mediamodule::MediaModule *module() const { return m_module; }
    // Why there is no module; empty when there is one.
    const QString &error() const { return m_error; }

private:
    mediamodule::MediaModule *m_module = nullptr;
    QString m_error;
};

} // namespace tarvel
