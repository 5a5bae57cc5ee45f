/*
 * Writes whole files through QSaveFile and reads whole files up to a size limit, with failures
 * returned as messages in a Result. Both writers end in the one taking pieces, and readFile builds
 * on readFileIfExists, turning absence into an error. The writers never call syncFolder, so a
 * caller that needs the rename to outlast a power cut calls it afterwards.
 */
#include "platform/fileio.h"

#include "platform/softassert.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace tarvel::fileio {

namespace {

QString failure(const char *action, const QString &path, const QString &reason) {
    // One arg() call fills all three places in a single pass, so a "%1" inside a path stays as it
    // is.
    return QStringLiteral("Cannot %1 \"%2\": %3").arg(QLatin1String(action), path, reason);
}

} // namespace

VoidResult writeFileAtomically(const QString &path, const QByteArray &data,
                               std::optional<QFileDevice::Permissions> permissions) {
    return writeFileAtomically(path, QList<QByteArray>{data}, permissions);
}

VoidResult writeFileAtomically(const QString &path, const QList<QByteArray> &pieces,
                               std::optional<QFileDevice::Permissions> permissions) {
    QSaveFile file(path);
    const auto failed = [&] {
        return VoidResult::failure(failure("write", path, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // QSaveFile applies this to its temporary file, so the mode is in place before the content is and
    // the rename keeps it.
    if (permissions && !file.setPermissions(*permissions))
        return failed(); // the temporary file is removed when `file` is destroyed without commit
    for (const QByteArray &piece : pieces) {
        if (file.write(piece) != piece.size())
            return failed();
    }
    // Buffered bytes may reach the disk only here, so a full disk can first show up at this point.
    // An empty list of pieces commits an empty file.
    if (!file.commit())
        return failed();
    return success();
}

void syncFolder(const QString &path) {
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

Result<std::optional<QByteArray>> readFileIfExists(const QString &path, qint64 maxSize) {
    using ReadResult = Result<std::optional<QByteArray>>;
    TARVEL_ASSERT(maxSize >= 0, maxSize = 0);
    QFile file(path);
    if (!file.exists())
        return std::optional<QByteArray>();
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::failure(failure("read", path, file.errorString()));
    const QString tooLarge = failure("read", path, QStringLiteral("larger than %1 bytes").arg(maxSize));
    if (!file.isSequential() && file.size() > maxSize)
        return ReadResult::failure(tooLarge);
    // A pipe has no size to check beforehand; reading one byte past the limit reveals the excess.
    QByteArray data = file.isSequential() ? file.read(maxSize + 1) : file.readAll();
    // A failed read may return an empty array, so only error() tells it from an empty file.
    if (file.error() != QFileDevice::NoError)
        return ReadResult::failure(failure("read", path, file.errorString()));
    // Also catches a file that grew after the size check. With maxSize 10, 10 bytes pass and 11
    // are refused.
    if (data.size() > maxSize)
        return ReadResult::failure(tooLarge);
    return std::optional<QByteArray>(std::move(data));
}

Result<QByteArray> readFile(const QString &path, qint64 maxSize) {
    Result<std::optional<QByteArray>> content = readFileIfExists(path, maxSize);
    if (!content)
        return Result<QByteArray>::failure(content.error());
    // The inner optional is empty only for a missing file; an empty file holds an empty array and
    // passes.
    if (!content.value())
        return Result<QByteArray>::failure(failure("read", path, QStringLiteral("no such file")));
    return std::move(*content.value());
}

} // namespace tarvel::fileio
