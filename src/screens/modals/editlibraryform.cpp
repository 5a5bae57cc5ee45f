// The form of the edit library screens.

#include "screens/modals/editlibraryform.h"

#include "screens/modals/librarynamecolorsection.h"
#include "screens/modals/sheeterrorline.h"
#include "screens/modals/sheetparts.h"
#include "screens/modals/tokenfill.h"
#include "shell/modalsurface.h"
#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tarveltextfield.h"
#include "storage/librarystore.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// Builds the edit form out of a name and colour section, an error line and a button row, then
// routes every way of ending it through two methods. The Save button and Return in the name field
// lead to save(), which writes to the store and goes on to dismiss() only when that succeeded.
// Cancel, the close button and Esc go straight to dismiss(), which does nothing but run the
// callback given at construction. The library is held as a constant copy, so its id and the
// starting values stay as they were when the form was built.
constexpr int editSheetTitleSize = 18;

} // namespace

EditLibraryForm::EditLibraryForm(LibraryStore &store, Library library, double swatchDiameter,
                                 std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_library(std::move(library))
    , m_close(std::move(close)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Has to come before the focus proxy and the connections below: it sets m_section, m_errorLine
    // and m_closeButton, which are null until then.
    layout->addWidget(buildTopSection(swatchDiameter));
    layout->addWidget(TokenFill::divider(this));
    const SheetButtonRow buttons = makeSheetButtonRow(this, QCoreApplication::translate("LibrarySheets", "Save"));
    m_cancelButton = buttons.cancelButton;
    m_saveButton = buttons.primaryButton;
    layout->addWidget(buttons.row);

    // The card gives its screen the focus; the name field is where typing should go.
    setFocusProxy(m_section->field()->lineEdit());
    connect(m_section, &LibraryNameColorSection::nameChanged, this, &EditLibraryForm::updateSaveButton);
    connect(m_section, &LibraryNameColorSection::submitted, this, [this] {
        // This tests the untrimmed name, so a name of spaces alone still reaches save(), which
        // trims it, finds it empty and returns.
        if (!m_section->name().isEmpty())
            save();
    });
    connect(m_saveButton, &TarvelButton::clicked, this, &EditLibraryForm::save);
    connect(m_cancelButton, &TarvelButton::clicked, this, &EditLibraryForm::dismiss);
    connect(m_closeButton, &TarvelIconButton::clicked, this, &EditLibraryForm::dismiss);
    // The initial name was set before nameChanged was connected, so the button's first state has
    // to be worked out here.
    updateSaveButton();
}

QWidget *EditLibraryForm::buildTopSection(double swatchDiameter) {
    const SheetTopSection top = makeSheetTopSection(
        this, QCoreApplication::translate("LibrarySheets", "Edit library"), editSheetTitleSize);
    QWidget *section = top.section;
    QVBoxLayout *layout = top.layout;
    m_closeButton = top.header.closeButton;
    m_section = new LibraryNameColorSection(m_library.name, m_library.color, swatchDiameter, section);
    layout->addWidget(m_section);
    m_errorLine = new SheetErrorLine(section);
    layout->addWidget(m_errorLine);
    return section;
}

QString EditLibraryForm::errorMessage() const { return m_errorLine->message(); }

void EditLibraryForm::updateSaveButton() { m_saveButton->setEnabled(!m_section->trimmedName().isEmpty()); }

void EditLibraryForm::save() {
    const QString name = m_section->trimmedName();
    if (name.isEmpty())
        return;
    // Saved also when nothing changed, so the registry's files are written again.
    const VoidResult saved = m_store.updateLibrary(m_library.id, name, m_section->selectedColor());
    if (!saved) {
        m_errorLine->setMessage(QCoreApplication::translate("LibrarySheets", "The library could not be saved: ") +
                                saved.error());
        return;
    }
    // Kept as the last step, because the callback may take the form away and no member should be
    // used after it.
    dismiss();
}

void EditLibraryForm::dismiss() {
    // Calling an empty std::function throws, so a form built without a callback simply stays open.
    if (m_close)
        m_close();
}

void EditLibraryForm::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintModalSurface(painter, rect());
}

void EditLibraryForm::keyPressEvent(QKeyEvent *event) {
    // Esc is the cancel action; keys reach the screen only while its card is on top.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvel
