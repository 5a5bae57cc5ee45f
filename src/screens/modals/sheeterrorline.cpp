// The failure line of the library sheets.

#include "screens/modals/sheeterrorline.h"

#include "shell/mainwindow.h"
#include "shell/modalstack.h"
#include "design/breakabletext.h"
#include "design/design.h"
#include "design/systemcolors.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"

#include <QHBoxLayout>

namespace tarvel {

namespace {

// Shows a failure message as a red triangle beside a wrapping label, and takes up no room while
// there is no message. setMessage() drives it: it stores the text, passes a breakable form to the
// label, shows or hides the line and then has the window's modal stack refit the height.
constexpr int errorLineIconSize = 12;
constexpr int errorLineSpacing = 6;
constexpr double captionSize = 12;
DynamicColor systemRed() {
    return DynamicColor([](const Look &look) { return systemcolors::red(look.isDark); });
}

} // namespace

SheetErrorLine::SheetErrorLine(QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(errorLineSpacing);
    // Top alignment keeps the triangle beside the first line when the message wraps onto several.
    layout->addWidget(
        new TokenIcon(QStringLiteral("exclamationmark.triangle.fill"), errorLineIconSize, systemRed(), this),
        0, Qt::AlignTop);
    m_label = new TokenLabel(QString(), fonts::system(captionSize), systemRed(), this);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_label, 1);
    hide();
}

void SheetErrorLine::setMessage(const QString &message) {
    // message() answers from this copy, since the label holds the text as breakableAnywhere()
    // returns it.
    m_message = message;
    m_label->setText(breakableAnywhere(message));
    // An empty message hides the line. This comes before the refit so that the new height reflects
    // the new visibility.
    setVisible(!message.isEmpty());
    // The card grows with the line, so the fields above it keep their size.
    if (MainWindow *window = MainWindow::containing(this))
        window->modalStack().refitHeight(this);
}

QString SheetErrorLine::message() const { return m_message; }

} // namespace tarvel
