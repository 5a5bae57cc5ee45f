#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <chrono>

// Header-only, as unreadpageslibrary.h beside it: the quit test and the quit benchmark start the real program
// with the stand-in llama-server of the inference tests as its vision server.

namespace tarvel::test {

// The stand-in llama-server (tests/fakellamaserver) as the vision server of a program run with its data in
// `root`: the small vision model lies there as downloaded, and the program finds the stand-in on its PATH.
// The stand-in notes each launch and request in a file of `root`, which tells what the program asked of it.
class VisionServerStandIn final {
public:
    // The stand-in the build placed beside the test programs, or in the folder TARVEL_FAKE_LLAMA_SERVER names.
    static QString builtStandIn() {
        return qEnvironmentVariable("TARVEL_FAKE_LLAMA_SERVER", QCoreApplication::applicationDirPath()) +
               QStringLiteral("/llama-server");
    }

    // `standIn` is the stand-in program; `behaviour` what it does (see tests/fakellamaserver/main.cpp).
    VisionServerStandIn(const QString &root, const QString &standIn, const QString &behaviour)
        : m_root(root)
        , m_standIn(QFileInfo(standIn).canonicalFilePath())
        , m_behaviour(behaviour) {}

    // Places the model and the stand-in, and has `environment` (the program's, its data home "data" in
    // `root`) find them; an empty text, or what went wrong.
    QString install(QProcessEnvironment &environment) const {
        if (m_standIn.isEmpty())
            return QStringLiteral("no stand-in llama-server was built");
        const QString model = QDir(m_root).filePath(QStringLiteral("data/Tarvel/Models/qwen3-vl-2b-q4"));
        QDir().mkpath(model);
        for (const QString &file :
             {QStringLiteral("Qwen3VL-2B-Instruct-Q4_K_M.gguf"), QStringLiteral("mmproj-Qwen3VL-2B-Instruct-F16.gguf")}) {
            if (QFile placed(QDir(model).filePath(file)); !placed.open(QIODevice::WriteOnly))
                return QStringLiteral("cannot place ") + placed.fileName();
        }
        // Found on PATH under the name the program looks for, ahead of any real one.
        const QString bin = QDir(m_root).filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        if (!QFile::link(m_standIn, QDir(bin).filePath(QStringLiteral("llama-server"))))
            return QStringLiteral("cannot place the stand-in on PATH");
        environment.insert(QStringLiteral("PATH"), bin + QDir::listSeparator() + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("FAKE_LLAMA_RECORD"), recordFile());
        environment.insert(QStringLiteral("FAKE_LLAMA_BEHAVIOUR"), m_behaviour);
        return {};
    }

    // Waits, at most `timeout`, until the stand-in has received `request` ("POST /v1/chat/completions").
    bool waitForRequest(const QByteArray &request, std::chrono::milliseconds timeout) const {
        const QDeadlineTimer deadline(timeout);
        while (!record().contains('\n' + request + '\t')) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    // How many times the program started the stand-in.
    qsizetype launches() const { return record().count("ARGS\t"); }

    // The stand-ins this program started that still run, wherever they were left (a child the program
    // did not end lives on with another parent).
    QList<qint64> runningServers() const {
        QList<qint64> running;
        const QByteArray ours = "FAKE_LLAMA_RECORD=" + recordFile().toUtf8();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool isProcess = false;
            const qint64 pid = entry.toLongLong(&isProcess);
            // A process that has ended, even one not yet reaped, has no program any more.
            if (!isProcess ||
                QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != m_standIn)
                continue;
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(ours))
                running.append(pid);
        }
        return running;
    }

    // Waits, at most `timeout`, until none of them runs.
    bool waitUntilNoServerRuns(std::chrono::milliseconds timeout) const {
        const QDeadlineTimer deadline(timeout);
        while (!runningServers().isEmpty()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

private:
    QString recordFile() const { return QDir(m_root).filePath(QStringLiteral("stand-in-record.txt")); }

    QByteArray record() const {
        QFile file(recordFile());
        return file.open(QIODevice::ReadOnly) ? '\n' + file.readAll() : QByteArray();
    }

    QString m_root;
    QString m_standIn;
    QString m_behaviour;
};

} // namespace tarvel::test
