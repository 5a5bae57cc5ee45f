#include "library/capturefilenaming.h"

#include "library/importextensions.h"
#include "platform/uuid.h"
#include "storage/pathcomponent.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace tarvel {

namespace {

// A file name takes at most 255 bytes of UTF-8: the base leaves room for the extension, the capture's
// ".part" while it is written and the "-N" the import may add, also in scripts of three or four bytes a
// character (a page title in Japanese as the hint failed to be written at all).
constexpr qsizetype maxBaseNameLength = 100;
constexpr qsizetype maxBaseNameBytes = 150;

bool isImportable(const QString &extension) {
    return !extension.isEmpty() && ImportExtensions::supported().contains(extension);
}

// The text after the last "." of the last path component.
QString extensionOf(const QString &fileName) {
    const QString last = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

// `baseName` + `suffix` as one safe file name, the base shortened when it is overlong.
std::optional<QString> safeName(const QString &baseName, const QString &suffix) {
    const Result<QString> safe = safePathComponent(wholeCharactersWithin(baseName, maxBaseNameBytes, maxBaseNameLength) + suffix);
    if (!safe)
        return std::nullopt;
    return *safe;
}

} // namespace

QString CaptureFileNaming::resolveExtension(const std::optional<QString> &mimeType,
                                            const std::optional<QString> &fileName, const QString &fallback) {
    if (fileName && !fileName->isEmpty()) {
        const QString extension = extensionOf(*fileName);
        if (isImportable(extension))
            return extension;
    }
    if (mimeType && !mimeType->isEmpty()) {
        const QString name = mimeType->section(QLatin1Char(';'), 0, 0).trimmed();
        const QMimeType type = QMimeDatabase().mimeTypeForName(name);
        const QString extension = type.isValid() ? type.preferredSuffix().toLower() : QString();
        if (isImportable(extension))
            return extension;
    }
    return fallback.toLower();
}

QString CaptureFileNaming::makeFileName(const WebCapturePayload &payload, const QString &extension) {
    if (payload.fileNameHint) {
        const QString hint = payload.fileNameHint->trimmed();
        if (!hint.isEmpty()) {
            // A hint that already ends with the extension keeps its own spelling of it ("Shot.PNG").
            const QString suffix = QLatin1Char('.') + extension;
            const bool hasSuffix = hint.endsWith(suffix, Qt::CaseInsensitive);
            const QString baseName = hasSuffix ? hint.chopped(suffix.size()) : hint;
            if (const auto name = safeName(baseName, hasSuffix ? hint.right(suffix.size()) : suffix))
                return *name;
        }
    }
    const QString type = webCaptureTypeRawValues.text(payload.captureType);
    const QString suffix = QLatin1Char('.') + extension;
    if (const auto name = safeName(type + QLatin1Char('-') + payload.normalizedCaptureID(), suffix))
        return *name;
    return type + QLatin1Char('-') + Uuid::create().toString().toLower() + suffix;
}

} // namespace tarvel
