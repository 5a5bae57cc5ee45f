#include <QApplication>
#include <gtest/gtest.h>

// Every test executable runs inside a Qt application so that event loops, timers, threads, image
// codecs and widgets behave as they do in the app. Tests run headless on the offscreen platform.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
