// The one-name screen of the folder and tag commands.

#include "screens/modals/nameentrymodal.h"

#include "shell/modalsurface.h"
#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tarveltextfield.h"
#include "design/tokenlabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int sectionPadding = 24;
constexpr int topSectionSpacing = 20;
constexpr int buttonRowVerticalPadding = 20;
constexpr int rowSpacing = 8;

struct NameEntryTexts {
    QString title;
    QString placeholder;
    QString primaryTitle;
};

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
    layout->addWidget(buildTopSection(), 1);
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    layout->addWidget(m_divider);
    layout->addWidget(buildButtonRow());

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
    auto *section = new QWidget(this);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(sectionPadding, sectionPadding, sectionPadding, sectionPadding);
    layout->setSpacing(topSectionSpacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(rowSpacing);
    m_titleLabel = new TokenLabel(texts.title, fonts::system(16, QFont::Medium), colors::contentStrong(), section);
    m_closeButton = new TarvelIconButton(QString(), QStringLiteral("close"), TarvelIconButtonVariant::filled,
                                         TarvelIconButtonSize::small, section);
    header->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    header->addStretch();
    header->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    layout->addLayout(header);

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

QWidget *NameEntryModal::buildButtonRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(sectionPadding, buttonRowVerticalPadding, sectionPadding, buttonRowVerticalPadding);
    layout->setSpacing(rowSpacing);
    layout->addStretch();
    m_cancelButton = new TarvelButton(QCoreApplication::translate("NameEntryModal", "Cancel"), QString(), QString(),
                                      TarvelButtonVariant::ghost, TarvelButtonSize::large, false, row);
    m_primaryButton = new TarvelButton(textsFor(m_request.kind).primaryTitle, QString(), QString(),
                                       TarvelButtonVariant::primary, TarvelButtonSize::large, false, row);
    layout->addWidget(m_cancelButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_primaryButton, 0, Qt::AlignVCenter);
    return row;
}

void NameEntryModal::updatePrimaryButton() { m_primaryButton->setEnabled(!name().trimmed().isEmpty()); }

void NameEntryModal::commitName() {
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
    painter.fillRect(m_divider->geometry(), colors::borderSubtle().resolve());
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
