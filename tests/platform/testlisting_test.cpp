// The build lists each test program's tests (cmake/TarvelTestSuites.cmake). A listing that started Qt first
// loaded the platform plugin and the fonts, and waited on fontconfig whenever its cache was being rebuilt:
// the listing ran out of time and the build failed.

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// A platform plugin no Qt has: a program that starts a Qt application with it aborts at once.
TEST(TestProgramListing, lists_its_tests_without_starting_qt) {
    QProcess listing;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    listing.setProcessEnvironment(environment);
    listing.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_list_tests")});
    ASSERT_TRUE(listing.waitForFinished(60000)) << "the listing did not end";
    EXPECT_EQ(listing.exitStatus(), QProcess::NormalExit) << listing.readAllStandardError().toStdString();
    EXPECT_EQ(listing.exitCode(), 0);
    EXPECT_TRUE(listing.readAllStandardOutput().contains("\n  lists_its_tests_without_starting_qt"));
}

} // namespace
