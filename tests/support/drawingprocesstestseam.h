#pragma once

#include "media/drawingprocess.h"
#include "support/childprocesses.h"
#include "support/waituntil.h"

#include <QString>

#include <optional>

namespace tarvel {

// While one lives, every drawing process is `program` (a stand-in that misbehaves as the test says, or a
// path where nothing is) held to `limits`; without a program, the drawing process itself under its own
// limits. At its end the drawing processes are the program's own again, and a quit it saw is forgotten.
class DrawingProcessTestSeam final {
public:
    explicit DrawingProcessTestSeam(std::optional<QString> program = std::nullopt,
                                    DrawingProcess::Limits limits = DrawingProcess::limits)
        : m_standIn{program.value_or(QString()), limits} {
        DrawingProcess::s_standIn = &m_standIn;
    }
    ~DrawingProcessTestSeam() {
        DrawingProcess::s_standIn = nullptr;
        DrawingProcess::s_quitting = false;
    }
    // Ends every drawing process still running, as the program's quit ends them, and waits until none runs.
    // Work a test leaves behind (a grid's cells, an analysis) draws hostile drawings to their limits, which a
    // sanitizer stretches to minutes: longer than a test's end waits for the processes it started.
    static void endRunningDrawings() {
        DrawingProcess::endAllForQuit();
        test::waitUntil([] { return test::childProcessesRunning(DrawingProcess::fileName).isEmpty(); });
        DrawingProcess::s_quitting = false;
    }
    DrawingProcessTestSeam(const DrawingProcessTestSeam &) = delete;
    DrawingProcessTestSeam &operator=(const DrawingProcessTestSeam &) = delete;

private:
    DrawingProcess::StandIn m_standIn;
};

} // namespace tarvel
