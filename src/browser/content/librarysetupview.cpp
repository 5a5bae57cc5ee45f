/*
 * Lays out a centred column of logo, welcome text and one button, and turns a click into an open
 * library. The folder comes from the chooser passed in, the store opens it, and the outcome goes
 * either to the ready callback or into the error label below the button. The labels wrap at a
 * fixed column width, so their height is worked out by hand whenever they are given text.
 */
#include "browser/content/librarysetupview.h"

#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tarvellogo.h"
#include "design/tokenlabel.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QFileDialog>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int logoSize = 44;
constexpr int columnWidth = 440;

// The product's mark, stroked in the strong content colour.
class LogoMark final : public QWidget {
public:
    explicit LogoMark(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(logoSize, logoSize);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(colors::contentStrong().resolve(), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // The inset leaves room for the pen, which reaches 3.5 / 2 = 1.75 beyond the path on
        // either side; the path gets 36 of the 44 pixels.
        painter.drawPath(tarvelLogoPath(QRectF(rect()).adjusted(4, 4, -4, -4)));
    }
};

// A wrapped label centred in a column gets no height for its width from the layout: it is given the
// height its text needs.
void fitHeight(QLabel &label) { label.setFixedHeight(label.heightForWidth(columnWidth)); }

TokenLabel *makeWrappedLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent) {
    auto *label = new TokenLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // Shows the text literally, so an error message with angle brackets in it is not read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(columnWidth);
    if (!text.isEmpty()) // an empty label has no height for a width yet
        fitHeight(*label);
    return label;
}

} // namespace

// `store` is kept by reference and must outlive the view. Neither function is tested before it is
// called, so both must hold a target.
LibrarySetupView::LibrarySetupView(LibraryStore &store, FolderChooser chooseFolder,
                                   std::function<void(const Library &)> onLibraryReady, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_chooseFolder(std::move(chooseFolder))
    , m_onLibraryReady(std::move(onLibraryReady)) {
    setObjectName(QStringLiteral("LibrarySetupView"));
    auto *title = makeWrappedLabel(tr("Welcome to Tarvel"), fonts::system(22, QFont::DemiBold),
                                   colors::contentStrong(), this);
    auto *body = makeWrappedLabel(tr("Keep your screenshots, images and videos in a library. Choose a folder "
                                     "that holds one, or an empty folder to start a new library."),
                                  fonts::system(13), colors::contentSubtle(), this);
    auto *button = new TarvelButton(tr("Choose Library Folder…"), QString(), QString(),
                                    TarvelButtonVariant::primary, TarvelButtonSize::large, false, this);
    connect(button, &TarvelButton::clicked, this, &LibrarySetupView::chooseLibraryFolder);
    // Made empty and hidden; chooseLibraryFolder gives it its text and height when a folder cannot
    // be opened.
    m_error = makeWrappedLabel(QString(), fonts::system(12), colors::actionsDangerDefault(), this);
    m_error->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // Equal stretches above and below centre the column. The hidden error label takes no room, so
    // the column moves up by half the label's height when an error appears.
    layout->addStretch(1);
    layout->addWidget(new LogoMark(this), 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(body, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(m_error, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

std::optional<QUrl> LibrarySetupView::chooseFolderWithDialog(QWidget *parent) {
    const QString folder = QFileDialog::getExistingDirectory(parent, tr("Choose a Library Folder"));
    if (folder.isEmpty())
        return std::nullopt;
    return folderURL(folder);
}

void LibrarySetupView::chooseLibraryFolder() {
    const std::optional<QUrl> folder = m_chooseFolder(this);
    // Cancelling changes nothing: an error from an earlier try stays on the screen.
    if (!folder)
        return;
    const Result<Library> library = m_store.openExistingLibrary(*folder);
    if (!library) {
        m_error->setText(tr("This folder cannot hold a library: %1").arg(library.error()));
        // The height is fixed, so one left from an earlier message would cut or pad a message with
        // another number of lines.
        fitHeight(*m_error);
        m_error->show();
        return;
    }
    // Cleared before the library is handed on, so errorText is already empty while the callback
    // runs.
    m_error->hide();
    m_onLibraryReady(*library);
}

// Asks isHidden and not isVisible: once shown, the label counts as not hidden even while the view
// itself is off screen, so the error can still be read.
QString LibrarySetupView::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

} // namespace tarvel
