/*
 * Fills one table of function pointers from libraries loaded at run time and hands it out only
 * when complete.
 */
#include "services/tesseractfunctions.h"

#include "platform/runtimelibraries.h"

#include <tesseract/version.h>

namespace tarvel {

namespace {

RuntimeLibraries &tesseractLibraries() {
    // The OpenMP runtime Tesseract reads with, which it loads itself; named for omp_set_dynamic.
    static RuntimeLibraries libraries(
        {{QStringLiteral("tesseract"), TESSERACT_MAJOR_VERSION}, {QStringLiteral("gomp"), 1}});
    return libraries;
}

} // namespace

const TesseractFunctions *TesseractFunctions::loaded() {
    // Initialised once, even with several threads calling; a failure is kept as well and not tried
    // again.
    static const TesseractFunctions *const functions = []() -> const TesseractFunctions * {
        RuntimeLibraries &libraries = tesseractLibraries();
        static TesseractFunctions resolved;
// Each name adds one resolve() to a chain of &&, which stops at the first failure.
#define TARVEL_TESSERACT_RESOLVE(name) libraries.resolve(resolved.name, #name) &&
        return TARVEL_TESSERACT_FUNCTIONS(TARVEL_TESSERACT_RESOLVE) true ? &resolved : nullptr;
#undef TARVEL_TESSERACT_RESOLVE
    }();
    return functions;
}

QString TesseractFunctions::loadError() {
    // Makes sure the attempt has been made before its error is read.
    loaded();
    return tesseractLibraries().error();
}

} // namespace tarvel
