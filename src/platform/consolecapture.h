#pragma once

#include <QStringList>

namespace tarvel {

// Collects every console line printed, from any thread, while it is alive. Lines still go to standard
// output as well. Several captures may be alive at once; each sees the lines printed in its lifetime.
class ConsoleCapture final {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
    void clear();

private:
    friend class Console;
    QStringList m_lines; // guarded by the console's lock
};

} // namespace tarvel
