#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace tarvel::test {

// Fails a test that leaves the process holding a descriptor it did not hold when the test started, or
// running a child process it did not have then: a file, folder, socket or pipe left open is harmless in one
// test but runs the whole program out of descriptors in the long run, and no sanitizer reports it. A test
// suite's set-up and tear-down are checked the same way, from the suite's start to its end. It also fails a
// test after which an epoll set still watches a descriptor that was closed (its socket lives on elsewhere):
// such a set reports under a number the next descriptor opened may take.
//
// Descriptors are known by their file (device and inode), not by the name their link shows: a file that was
// replaced or removed meanwhile is still the one held. Descriptors closed a little after the test (a socket
// deleted later, a pool thread finishing its file) and children ending a little after it are waited for;
// those the libraries under the program open once and keep are allowed, each only beside the object that
// owns it (named in the .cpp, with why).
class DescriptorLeakCheck final : public ::testing::EmptyTestEventListener {
public:
    struct OpenDescriptor {
        QString target; // the link in /proc/self/fd, for messages
        dev_t device = 0;
        ino_t inode = 0;
        bool isSameFile(const OpenDescriptor &other) const {
            return device == other.device && inode == other.inode;
        }
    };
    // The process's open descriptors.
    static QMap<int, OpenDescriptor> openDescriptors();

    // A descriptor an epoll set of the process watches, as the set holds it: the number it was added under
    // and the file it leads to.
    struct EpollWatch {
        int epoll = -1;
        int descriptor = -1;
        dev_t device = 0;
        ino_t inode = 0;
    };
    static QList<EpollWatch> epollWatches();

    // What the process holds at one moment.
    struct Holdings {
        QMap<int, OpenDescriptor> descriptors;
        QSet<int> threads;
        QSet<int> children;         // running, not yet ended
        QSet<QString> staleWatches; // an epoll set watching a descriptor closed since, each told in a line
        QSet<int> busyThreads;      // threads but the looking one that run or wait for a core
        QStringList threadStates;   // each thread's number, name and state letter, for messages
    };
    static Holdings holdingsNow();
    // What the process holds, once two looks in a row agree and no other thread runs (or the patience for
    // what runs on after a test is over).
    static Holdings settledHoldings();

private:
    void OnTestSuiteStart(const ::testing::TestSuite &) override;
    void OnTestSuiteEnd(const ::testing::TestSuite &) override;
    void OnTestStart(const ::testing::TestInfo &) override;
    void OnTestEnd(const ::testing::TestInfo &) override;

    Holdings m_atSuiteStart;
    Holdings m_atTestStart;
};

} // namespace tarvel::test
