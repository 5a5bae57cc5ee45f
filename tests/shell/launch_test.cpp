#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Processes whose command line or environment names `root`: what the app started and left behind. The
// virtual X server inherits that environment too and is left out.
QStringList processesMentioning(const QString &root) {
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        const QByteArray command = name.open(QIODevice::ReadOnly) ? name.readAll().trimmed() : QByteArray();
        if (command == "Xvfb" || command == "xvfb-run" || command == "xauth")
            continue;
        for (const char *file : {"cmdline", "environ"}) {
            QFile content(QStringLiteral("/proc/%1/%2").arg(pid, QString::fromLatin1(file)));
            if (content.open(QIODevice::ReadOnly) && content.readAll().contains(root.toUtf8()))
                found << pid;
        }
    }
    return found;
}

// The real program under a virtual X server: it shows its window with its menus and, closed, quits
// leaving no process of its own behind.
TEST(TarvelProgram, starts_under_xvfb_shows_its_window_and_menus_and_quits_cleanly) {
    const QString app = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tarvel"));
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (!QFileInfo::exists(app) || xvfbRun.isEmpty())
        GTEST_SKIP() << "needs the tarvel program and xvfb-run";

    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
    environment.insert(QStringLiteral("TARVEL_EXIT_AFTER_LAUNCH"), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1440x900x24"), app});
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not quit";
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("window shown: yes"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("menus: File,Edit,View,Window,Help"))) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("data/Tarvel/logs/app.log"))));
    // Helpers of the X session end on their own within moments; a server left running would stay.
    QStringList left = processesMentioning(root.path());
    for (int attempt = 0; attempt < 30 && !left.isEmpty(); ++attempt) {
        QThread::msleep(100);
        left = processesMentioning(root.path());
    }
    EXPECT_TRUE(left.isEmpty()) << "a child process outlived the program: " << left.join(QLatin1Char(' ')).toStdString();
}

} // namespace
