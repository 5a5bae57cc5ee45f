#pragma once

#include <QString>

#include <omp.h>
#include <tesseract/capi.h>

namespace tarvel {

// The Tesseract functions TextRecognizer calls, and the OpenMP runtime's omp_set_dynamic.
#define TARVEL_TESSERACT_FUNCTIONS(X)                                                                         \
    X(TessBaseAPICreate) X(TessBaseAPIDelete) X(TessBaseAPIInit2) X(TessBaseAPISetPageSegMode)                \
    X(TessBaseAPISetImage) X(TessBaseAPIRecognize) X(TessBaseAPIGetIterator) X(TessBaseAPIClear)              \
    X(TessBaseAPIEnd) X(TessResultIteratorGetPageIteratorConst) X(TessPageIteratorBoundingBox)                \
    X(TessResultIteratorGetUTF8Text) X(TessResultIteratorNext) X(TessResultIteratorDelete) X(TessDeleteText)  \
    X(omp_set_dynamic)

// Tesseract's functions, taken from its library when the first image is read instead of at program
// start: Tesseract, Leptonica and the libraries they pull in would slow every launch, text recognition
// or not. Each member has the name and type of the function it points to.
struct TesseractFunctions {
#define TARVEL_TESSERACT_MEMBER(name) decltype(&::name) name = nullptr;
    TARVEL_TESSERACT_FUNCTIONS(TARVEL_TESSERACT_MEMBER)
#undef TARVEL_TESSERACT_MEMBER

    // The functions, loaded on the first call from any thread; null when a library or a function is
    // missing, and then `loadError()` says which.
    static const TesseractFunctions *loaded();
    static QString loadError();
};

} // namespace tarvel
