/*
 * Resolves libheif's functions into one table at the first request and keeps that outcome, table
 * or null, for the rest of the process.
 */
#include "media/heiffunctions.h"

#include "platform/runtimelibraries.h"

namespace tarvel {

namespace {

RuntimeLibraries &heifLibraries() {
    // The major version is the top byte of libheif's version number: 0x01110000 >> 24 is 1.
    static RuntimeLibraries libraries({{QStringLiteral("heif"), LIBHEIF_NUMERIC_VERSION >> 24}});
    return libraries;
}

} // namespace

const HeifFunctions *HeifFunctions::loaded() {
    static const HeifFunctions *const functions = []() -> const HeifFunctions * {
        RuntimeLibraries &libraries = heifLibraries();
        static HeifFunctions resolved;
#define TARVEL_HEIF_RESOLVE(name) libraries.resolve(resolved.name, #name) &&
        return TARVEL_HEIF_FUNCTIONS(TARVEL_HEIF_RESOLVE) true ? &resolved : nullptr;
#undef TARVEL_HEIF_RESOLVE
    }();
    return functions;
}

QString HeifFunctions::loadError() {
    loaded();
    return heifLibraries().error();
}

} // namespace tarvel
