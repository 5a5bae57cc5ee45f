#pragma once

// The environment in which a test (or a benchmark) starts the real program: its own folders, so it touches
// nothing of the machine's user or of another test's program, and no session bus. Header-only, as the
// quit benchmark includes it too.

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace tarvel::test {

// The environment of this process, with the program's settings and support folders, its runtime folder and
// its temporary folder (where the single-instance socket and its lock live, so programs that tests start
// side by side never hand their launch over to each other) all in `root`.
inline QProcessEnvironment programEnvironment(const QString &root) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(root).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(root).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    environment.insert(QStringLiteral("TMPDIR"), root);
    // An address libdbus cannot reach and will not go looking for. With no address at all, libdbus forks the
    // program to ask dbus-launch for one when Qt first wants the session bus; under AddressSanitizer that
    // child blocked in the tool's malloc, and the program never ended. The program under test has no desktop
    // to talk to, and does without the bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    return environment;
}

} // namespace tarvel::test
