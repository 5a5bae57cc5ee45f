#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tarvel::test {

// Fails a test during which a program it started, built with the same sanitizer as the tests, reported a
// fault of its own: a heap use after free, a leak, a race or undefined behaviour. A child's report went to
// its standard error, which the test may never read (the drawing process sends its own nowhere, the app's
// launches keep theirs to themselves) and ended in a status the test may not look at, so it reached nobody.
// The check tells the tools, through the environment the children inherit, to write each child's report to
// a file of its own folder, and reads the folder after each test. A report made between two tests fails the
// next one.
class ChildProcessReportCheck final : public ::testing::EmptyTestEventListener {
public:
    ChildProcessReportCheck();

private:
    void OnTestEnd(const ::testing::TestInfo &) override;

    QTemporaryDir m_folder;
};

} // namespace tarvel::test
