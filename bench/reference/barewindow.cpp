// The launch benchmark's references: the least a Qt Widgets program does before the user sees its window.
// A QApplication and one plain widget the size of the screen's free area, shown; it writes "first paint"
// to stdout once its first painting pass has been flushed and the display server has drawn it (as the app's
// launch probe does) and quits.
//
// With `--text` the widget holds what any window with words holds: a heading, a line of text and a button,
// in Qt's default font and style. It tells what drawing text costs on its own (the font configuration, the
// font files, shaping), which the bare window never pays.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class BareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        if (m_painted)
            return;
        m_painted = true;
        QTimer::singleShot(0, this, [this] {
            // Reading a pixel back from the display server waits until it has drawn what was flushed before.
            (void)screen()->grabWindow(winId(), 0, 0, 1, 1);
            std::fputs("first paint\n", stdout);
            std::fflush(stdout);
            close();
        });
    }

private:
    bool m_painted = false;
};

void addText(QWidget &window) {
    auto *layout = new QVBoxLayout(&window);
    layout->addStretch();
    QFont headingFont = window.font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 2);
    headingFont.setBold(true);
    auto *heading = new QLabel(QStringLiteral("Create your library"), &window);
    heading->setFont(headingFont);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(QStringLiteral("A library is a folder that keeps your references."), &window), 0,
                      Qt::AlignHCenter);
    layout->addWidget(new QPushButton(QStringLiteral("Create Library"), &window), 0, Qt::AlignHCenter);
    layout->addStretch();
}

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    BareWindow window;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        addText(window);
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    return application.exec();
}
