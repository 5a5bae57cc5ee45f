// The create library screen.

#include "screens/modals/createlibrarysheetwrapper.h"

#include "screens/modals/librarynamecolorsection.h"
#include "screens/modals/sheeterrorline.h"
#include "screens/modals/sheetparts.h"
#include "screens/modals/tokenfill.h"
#include "shell/modalsurface.h"
#include "design/design.h"
#include "design/elidedlabel.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tarveltextfield.h"
#include "design/tokenlabel.h"
#include "library/soundplayer.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int createSheetTitleSize = 18;
constexpr int locationSpacing = 6;
constexpr int locationRowSpacing = 8;
constexpr int locationRowLeading = 12;
constexpr int locationRowTrailing = 8;
constexpr int locationRowVertical = 8;
constexpr double locationRowCornerRadius = 12;

} // namespace

// The parameter is moved from first, so the starting location is read from m_dependencies, which
// is declared before m_selectedLocation and therefore initialised before it. The store and the
// sound player are held by reference and must outlive this widget.
CreateLibrarySheetWrapper::CreateLibrarySheetWrapper(Dependencies dependencies,
                                                     std::function<void(const Library &)> onCreate,
                                                     std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_dependencies(std::move(dependencies))
    , m_onCreate(std::move(onCreate))
    , m_onDismiss(std::move(onDismiss))
    , m_selectedLocation(m_dependencies.defaultLocation) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Creates the name section, location label, error line, close button and Change button. It has
    // to run before the rest of the constructor, which uses those pointers without checking them.
    layout->addWidget(buildTopSection());
    layout->addWidget(TokenFill::divider(this));
    const SheetButtonRow buttons = makeSheetButtonRow(this, tr("Create"));
    m_cancelButton = buttons.cancelButton;
    m_createButton = buttons.primaryButton;
    layout->addWidget(buttons.row);

    // The member already holds this location; the call is made to fill the label.
    setSelectedLocation(m_selectedLocation);
    // The card gives its screen the focus; the name field is where typing should go.
    setFocusProxy(m_section->field()->lineEdit());
    connect(m_section, &LibraryNameColorSection::nameChanged, this, &CreateLibrarySheetWrapper::updateCreateButton);
    // A name of spaces alone passes this test when name() returns it untrimmed, but create() trims
    // it and returns without doing anything.
    connect(m_section, &LibraryNameColorSection::submitted, this, [this] {
        if (!m_section->name().isEmpty())
            create();
    });
    connect(m_createButton, &TarvelButton::clicked, this, &CreateLibrarySheetWrapper::create);
    connect(m_cancelButton, &TarvelButton::clicked, this, &CreateLibrarySheetWrapper::dismiss);
    connect(m_closeButton, &TarvelIconButton::clicked, this, &CreateLibrarySheetWrapper::dismiss);
    connect(m_changeButton, &TarvelButton::clicked, this, &CreateLibrarySheetWrapper::chooseLocation);
    // The name section starts with an empty name, so Create starts disabled until nameChanged
    // reports some text.
    updateCreateButton();
}

QUrl CreateLibrarySheetWrapper::defaultLibraryLocation() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt returns an empty string when it can't determine the folder; the home folder's "Documents"
    // stands in then, so the result is never a bare relative path.
    if (documents.isEmpty())
        documents = QDir(QDir::homePath()).filePath(QStringLiteral("Documents"));
    return folderURL(QDir(documents).filePath(QStringLiteral("Tarvel Libraries")));
}

QString CreateLibrarySheetWrapper::defaultHomeFolder() { return QDir::homePath(); }

// Returns at once, and the answer arrives later through `chosen`. Cancelling the dialog calls
// nothing, so the caller keeps its current location.
void CreateLibrarySheetWrapper::chooseLocationWithDialog(QWidget *parent, const QUrl &current,
                                                         std::function<void(const QUrl &)> chosen) {
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr, tr("Choose Library Location"),
                                   folderPath(current));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Nobody keeps the dialog pointer, so the dialog deletes itself once it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The parent can be destroyed while the dialog is open. The guarded pointer turns null then,
    // and `chosen` is not called on behalf of a widget that is gone.
    const QPointer<QWidget> receiver(parent);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [receiver, chosen](const QString &folder) {
        if (receiver && !folder.isEmpty())
            chosen(folderURL(folder));
    });
    // open() makes the dialog modal to its parent window and doesn't block, unlike exec(), which
    // would run a nested event loop here.
    dialog->open();
}

QString CreateLibrarySheetWrapper::displayedLocation(const QUrl &location, const QString &homeFolder) {
    QString path = folderPath(location);
    // With home folder "/home/user/", cleanPath drops the last slash, so "/home/user/Documents"
    // becomes "~/Documents" and keeps its separator. An empty home folder is skipped because
    // replacing an empty text would insert "~" between all the characters.
    if (!homeFolder.isEmpty())
        path.replace(QDir::cleanPath(homeFolder), QStringLiteral("~"));
    return path;
}

// Stacks the header, the name and colour section, the location and the error line, and stores the
// pointers that the constructor connects afterwards.
QWidget *CreateLibrarySheetWrapper::buildTopSection() {
    const SheetTopSection top = makeSheetTopSection(this, tr("Create library"), createSheetTitleSize);
    QWidget *section = top.section;
    QVBoxLayout *layout = top.layout;
    m_closeButton = top.header.closeButton;
    m_section = new LibraryNameColorSection(QString(), LibraryColor::red,
                                            LibraryNameColorSection::defaultSwatchDiameter, section);
    layout->addWidget(m_section);
    layout->addWidget(buildLocationSection(section));
    m_errorLine = new SheetErrorLine(section);
    layout->addWidget(m_errorLine);
    return section;
}

QWidget *CreateLibrarySheetWrapper::buildLocationSection(QWidget *parent) {
    auto *location = new QWidget(parent);
    auto *layout = new QVBoxLayout(location);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(locationSpacing);
    layout->addWidget(
        new TokenLabel(tr("Location"), fonts::system(13, QFont::Medium), colors::contentStrong(), location));
    // Only lays out the label and button. Its rounded background is drawn by this screen's
    // paintEvent, which reads the row's position and size.
    m_locationRow = new QWidget(location);
    auto *row = new QHBoxLayout(m_locationRow);
    row->setContentsMargins(locationRowLeading, locationRowVertical, locationRowTrailing, locationRowVertical);
    row->setSpacing(locationRowSpacing);
    // Eliding in the middle keeps both the start of the path and the chosen folder's name
    // readable. The stretch factor of 1 below gives the label all the width the button leaves.
    m_locationLabel = new ElidedLabel(fonts::system(12), colors::contentStrong(), Qt::ElideMiddle, m_locationRow);
    row->addWidget(m_locationLabel, 1);
    m_changeButton = new TarvelButton(tr("Change"), QString(), QString(), TarvelButtonVariant::secondary,
                                      TarvelButtonSize::small, false, m_locationRow);
    row->addWidget(m_changeButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_locationRow);
    return location;
}

// The single place that changes the location, so the stored URL and the label stay in step. The
// label shows a shortened text; create() uses the stored URL.
void CreateLibrarySheetWrapper::setSelectedLocation(const QUrl &location) {
    m_selectedLocation = location;
    m_locationLabel->setText(displayedLocation(location, m_dependencies.homeFolder));
}

QString CreateLibrarySheetWrapper::errorMessage() const { return m_errorLine->message(); }

void CreateLibrarySheetWrapper::updateCreateButton() { m_createButton->setEnabled(!m_section->trimmedName().isEmpty()); }

// Reached from the Create button, from Return in the name field and from outside callers, so it
// checks the trimmed name itself instead of relying on the button being disabled. On failure it
// shows the store's message and returns before the recent list, the sound or either callback is
// touched.
void CreateLibrarySheetWrapper::create() {
    const QString name = m_section->trimmedName();
    if (name.isEmpty())
        return;
    LibraryStore &store = m_dependencies.store;
    const Result<Library> library = store.createLibraryInLocation(name, m_selectedLocation, m_section->selectedColor());
    if (!library) {
        // Stays until the screen closes or another attempt fails.
        m_errorLine->setMessage(library.error());
        return;
    }
    store.addToRecentLibraries(*library);
    m_dependencies.sounds.play(SoundEvent::processComplete);
    // The screen closes first; the callback may outlive it.
    const auto onCreate = m_onCreate;
    // m_onDismiss may destroy this widget, so from here on only the local copies, `onCreate` and
    // `library`, are used. Reading a member after this call could touch freed memory.
    dismiss();
    if (onCreate)
        onCreate(*library);
}

void CreateLibrarySheetWrapper::dismiss() {
    if (m_onDismiss)
        m_onDismiss();
}

void CreateLibrarySheetWrapper::chooseLocation() {
    // An empty chooser makes the Change button do nothing.
    if (!m_dependencies.chooseLocation)
        return;
    // The chooser may answer long after this returns, as the default dialog does, so the callback
    // checks that the screen still exists before setting the folder.
    const QPointer<CreateLibrarySheetWrapper> self(this);
    m_dependencies.chooseLocation(this, m_selectedLocation, [self](const QUrl &folder) {
        if (self)
            self->setSelectedLocation(folder);
    });
}

// Qt paints child widgets after their parent, so the label and the Change button appear on top of
// the row background drawn here. The modal surface comes first because it covers the whole
// rectangle.
void CreateLibrarySheetWrapper::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintModalSurface(painter, rect());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::actionsSecondaryDefault().resolve());
    // The row sits inside nested widgets, so its own pos() is relative to its direct parent; mapTo
    // converts its corner to this screen's coordinates.
    const QRect row(m_locationRow->mapTo(this, QPoint(0, 0)), m_locationRow->size());
    painter.drawRoundedRect(QRectF(row), locationRowCornerRadius, locationRowCornerRadius);
}

void CreateLibrarySheetWrapper::keyPressEvent(QKeyEvent *event) {
    // Esc is the cancel action; keys reach the screen only while its card is on top.
    if (event->key() == Qt::Key_Escape) {
        // Returning without the base call leaves the event accepted, so Esc doesn't travel on to
        // the parent. Other keys go to QWidget, which ignores them and lets the parent try.
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvel
