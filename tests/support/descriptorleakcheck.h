#pragma once

#include <gtest/gtest.h>

#include <QMap>
#include <QString>

namespace tarvel::test {

// Fails a test that leaves the process holding a descriptor it did not hold when the test started: a file,
// folder, socket or pipe left open is harmless in one test but runs the whole program out of descriptors
// in the long run, and no sanitizer reports it.
//
// Descriptors closed a little after the test (a socket deleted later, a pool thread finishing its file) are
// waited for; those the libraries under the program open once and keep (each named in the .cpp, with why)
// are allowed.
class DescriptorLeakCheck final : public ::testing::EmptyTestEventListener {
public:
    // The process's open descriptors, each with what it leads to (the link in /proc/self/fd).
    static QMap<int, QString> openDescriptors();

private:
    void OnTestStart(const ::testing::TestInfo &) override;
    void OnTestEnd(const ::testing::TestInfo &) override;

    QMap<int, QString> m_atStart;
};

} // namespace tarvel::test
