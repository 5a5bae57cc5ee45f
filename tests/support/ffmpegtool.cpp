/*
 * Makes test media by running the ffmpeg found on the search path as a child process.
 * writeTestVideo() only puts arguments together; runFfmpeg() blocks until the process ends and
 * answers false for a missing tool, a timeout, a crash or a non-zero exit code alike.
 */
#include "support/ffmpegtool.h"

#include <QProcess>
#include <QStandardPaths>

namespace tarvel::test {

QString ffmpegProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

bool runFfmpeg(const QStringList &arguments) {
    const QString program = ffmpegProgram();
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -nostdin ffmpeg takes no commands from its standard input, and -y overwrites an
    // existing output without asking.
    process.start(program, QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                       QStringLiteral("error"), QStringLiteral("-y")} +
                               arguments);
    // Fixtures are a few seconds of small video; a minute means ffmpeg hangs.
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool writeTestVideo(const QString &path, const QString &filterGraph, const QStringList &encoderOptions) {
    // Options given replace the whole default, pixel format included.
    const QStringList encoder = encoderOptions.isEmpty()
                                    ? QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
                                    : encoderOptions;
    return runFfmpeg(
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), filterGraph} +
        encoder + QStringList{path});
}

} // namespace tarvel::test
