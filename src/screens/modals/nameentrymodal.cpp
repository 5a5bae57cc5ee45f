// The one-name screen of the folder and tag commands.

#include "screens/modals/nameentrymodal.h"

#include "screens/modals/sheetparts.h"
#include "screens/modals/tokenfill.h"
#include "shell/modalsurface.h"
#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tarveltextfield.h"
#include "design/tokenlabel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// Asks for one name and reports the outcome through the callbacks of the request it was built
// from. The request's kind picks the title, the placeholder and the primary button's text, and the
// constructor stacks the top section, a divider and the button row before it connects the signals.
// Return in the field and the primary button both lead to commitName, which hands over the trimmed
// name and then goes on to dismiss; the close button, Cancel and Esc go to dismiss directly. The
// primary button follows each text change by the same test for an empty trimmed name that
// commitName makes.
constexpr int nameEntryTitleSize = 16;

struct NameEntryTexts {
    QString title;
    QString placeholder;
    QString primaryTitle;
};

// A free function has no tr of its own, so the local one looks texts up under the fixed context
// "NameEntryModal".
NameEntryTexts textsFor(NameEntryKind kind) {
    const auto tr = [](const char *text) { return QCoreApplication::translate("NameEntryModal", text); };
    switch (kind) {
    case NameEntryKind::newFolder:
        return {tr("New folder"), tr("Folder name"), tr("Create")};
    case NameEntryKind::renameFolder:
        return {tr("Rename folder"), tr("Folder name"), tr("Rename")};
    case NameEntryKind::newTag:
        return {tr("New tag"), tr("Tag name"), tr("Create")};
    case NameEntryKind::renameTag:
        return {tr("Rename tag"), tr("Tag name"), tr("Rename")};
    }
    // Reached only with a value outside the four kinds; all three texts are then empty.
    return {};
}

} // namespace

NameEntryModal::NameEntryModal(NameEntryRequest request, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request)) {
    setFixedWidth(cardWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This has to come first: it creates the field, the title label and the close button that the
    // rest of the constructor uses.
    layout->addWidget(buildTopSection(), 1);
    layout->addWidget(TokenFill::divider(this));
    const SheetButtonRow buttons = makeSheetButtonRow(this, textsFor(m_request.kind).primaryTitle);
    m_cancelButton = buttons.cancelButton;
    m_primaryButton = buttons.primaryButton;
    layout->addWidget(buttons.row);

    // Set before textChanged is connected, so the initial name does not reach updatePrimaryButton;
    // the call at the end of the constructor sets the button's first state.
    m_field->setText(m_request.initialName);
    m_field->lineEdit()->selectAll();
    // The card gives its screen the focus; the field is what should have it.
    setFocusProxy(m_field->lineEdit());
    connect(m_field, &TarvelTextFieldWithFocus::textChanged, this, &NameEntryModal::updatePrimaryButton);
    connect(m_field, &TarvelTextFieldWithFocus::submitted, this, &NameEntryModal::commitName);
    connect(m_primaryButton, &TarvelButton::clicked, this, &NameEntryModal::commitName);
    connect(m_cancelButton, &TarvelButton::clicked, this, &NameEntryModal::dismiss);
    connect(m_closeButton, &TarvelIconButton::clicked, this, &NameEntryModal::dismiss);
    updatePrimaryButton();
}

QString NameEntryModal::name() const { return m_field->text(); }
QString NameEntryModal::title() const { return m_titleLabel->text(); }

QWidget *NameEntryModal::buildTopSection() {
    const NameEntryTexts texts = textsFor(m_request.kind);
    const SheetTopSection top = makeSheetTopSection(this, texts.title, nameEntryTitleSize);
    QWidget *section = top.section;
    QVBoxLayout *layout = top.layout;
    m_titleLabel = top.header.title;
    m_closeButton = top.header.closeButton;

    TarvelTextFieldOptions options;
    options.placeholder = texts.placeholder;
    options.label = QCoreApplication::translate("NameEntryModal", "Name");
    options.size = TarvelTextFieldSize::medium;
    options.cornerRadius = 8;
    options.selectionColor = colors::actionsPrimaryDefault();
    options.selectionTextColor = colors::contentOnAccentStrong();
    m_field = new TarvelTextFieldWithFocus(options, section);
    layout->addWidget(m_field);
    // A card taller than the screen needs leaves the room above the divider, so the buttons stay at
    // the bottom edge.
    layout->addStretch();
    return section;
}

void NameEntryModal::updatePrimaryButton() { m_primaryButton->setEnabled(!name().trimmed().isEmpty()); }

void NameEntryModal::commitName() {
    // Return does not go through the primary button, so its disabled state cannot hold back a
    // blank name; the test is made again here. "  Work " is handed over as "Work", and "   "
    // leaves the screen open.
    const QString trimmed = name().trimmed();
    if (trimmed.isEmpty())
        return;
    if (m_request.onCommit)
        m_request.onCommit(trimmed);
    // The presenter has usually closed the card already; closing again then changes nothing.
    dismiss();
}

void NameEntryModal::dismiss() {
    if (m_request.onDismiss)
        m_request.onDismiss();
}

void NameEntryModal::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintModalSurface(painter, rect());
}

void NameEntryModal::keyPressEvent(QKeyEvent *event) {
    // Keys reach this screen only while its card is the top of the stack, which keeps the focus.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvel
