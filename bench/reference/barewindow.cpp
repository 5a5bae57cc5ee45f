// The launch benchmark's reference: the least a Qt Widgets program does before the user sees its window.
// A QApplication and one plain widget the size of the screen's free area, shown; it writes "first paint"
// to stdout once its first painting pass is done (as the app's launch probe does) and quits.

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        if (m_painted)
            return;
        m_painted = true;
        QTimer::singleShot(0, this, [this] {
            std::fputs("first paint\n", stdout);
            std::fflush(stdout);
            close();
        });
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    return application.exec();
}
