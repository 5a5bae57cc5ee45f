/*
 * Holds the fixed sets of extensions that decide what an import takes and how it may treat it.
 * Both narrower sets lie within supported(), so an extension added to one of them belongs there
 * too. Matching is literal, which is why jpg and jpeg each have an entry.
 */
#include "library/importextensions.h"

namespace tarvel {

const QSet<QString> &ImportExtensions::supported() {
    // Built on the first call, which the language makes safe across threads, then shared by
    // reference.
    static const QSet<QString> extensions{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("webp"), QStringLiteral("tiff"),
        QStringLiteral("bmp"),  QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("m4v"),
        QStringLiteral("webm"), QStringLiteral("mkv"),  QStringLiteral("avi"),  QStringLiteral("svg"),
        QStringLiteral("pdf")};
    return extensions;
}

const QSet<QString> &ImportExtensions::resizable() {
    static const QSet<QString> extensions{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("webp"), QStringLiteral("tiff"), QStringLiteral("bmp")};
    return extensions;
}

// Narrower than resizable(): webp, tiff and bmp may be scaled down but are not listed here.
const QSet<QString> &ImportExtensions::optimisable() {
    static const QSet<QString> extensions{QStringLiteral("png"), QStringLiteral("jpg"),
                                          QStringLiteral("jpeg"), QStringLiteral("heic"),
                                          QStringLiteral("heif")};
    return extensions;
}

} // namespace tarvel
