#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

namespace tarvel::test {

// Fails a test during which a drawing process (media/drawingprocess.cpp) reported a fault of its own: a
// sanitizer's report of a heap use after free, a leak, a race or undefined behaviour. The program sends the
// process's standard error nowhere, so a sanitizer build's report of it once reached nobody, whatever the
// call made of the failure. The check names a file of its own to the program, which routes the process's
// standard error there, and reads it after each test.
class DrawingProcessReportCheck final : public ::testing::EmptyTestEventListener {
public:
    DrawingProcessReportCheck();

private:
    void OnTestStart(const ::testing::TestInfo &) override;
    void OnTestEnd(const ::testing::TestInfo &) override;

    QTemporaryDir m_folder;
    QString m_errors;
};

} // namespace tarvel::test
