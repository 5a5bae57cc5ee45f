#include "browser/inspector/inspectorheaderview.h"

#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>

namespace tarvel {

namespace {

QString kindWord(FileType type) {
    switch (type) {
    case FileType::image:
        return QStringLiteral("Image");
    case FileType::video:
        return QStringLiteral("MPEG-4 movie");
    case FileType::gif:
        return QStringLiteral("GIF image");
    case FileType::svg:
        return QStringLiteral("SVG image");
    case FileType::pdf:
        return QStringLiteral("PDF document");
    }
    return QString();
}

QFont titleFont() {
    return fonts::token(QStringLiteral("font-size.m"), 14, QStringLiteral("font-weight.medium"));
}

// The field edits in the title's own font and colours; the selection is painted in the accent.
void applyFieldColors(QLineEdit &field) {
    QPalette palette = field.palette();
    const QColor text = colors::contentStrong().resolve();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, colors::actionsPrimaryDefault().resolve());
    palette.setColor(QPalette::HighlightedText, colors::contentOnAccentStrong().resolve());
    field.setPalette(palette);
}

} // namespace

InspectorHeaderView::InspectorHeaderView(QWidget *parent)
    : QWidget(parent)
    , m_titleLabel(new TokenLabel(QString(), titleFont(), colors::contentStrong(), this))
    , m_titleField(new QLineEdit(this))
    , m_subtitleLabel(new TokenLabel(QString(), fonts::token(QStringLiteral("font-size.xs"), 12),
                                     colors::contentSubtle(), this))
    , m_actionButton(new AppIconButton(QString(), QStringLiteral("rename"), AppIconButtonVariant::ghost,
                                       AppIconButtonSize::small, this)) {
    for (TokenLabel *label : {m_titleLabel, m_subtitleLabel}) {
        label->setTextFormat(Qt::PlainText);
        // Elided to the width instead of widening the inspector.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    m_titleField->setFont(titleFont());
    m_titleField->setFrame(false);
    m_titleField->setTextMargins(0, 0, 0, 0);
    m_titleField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_titleField->setFixedHeight(m_titleLabel->sizeHint().height());
    m_titleField->hide();
    m_titleField->installEventFilter(this);
    applyFieldColors(*m_titleField);
    connect(&Appearance::shared(), &Appearance::changed, m_titleField, [this] { applyFieldColors(*m_titleField); });
    connect(m_titleField, &QLineEdit::textEdited, this, [this] { updateActionButton(); });
    m_actionButton->setToolTip(QStringLiteral("Rename"));
    connect(m_actionButton, &AppIconButton::clicked, this, [this] { actionButtonClicked(); });

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(4);
    layout->addWidget(m_titleLabel, 0, 0);
    layout->addWidget(m_titleField, 0, 0);
    layout->addWidget(m_actionButton, 0, 1, Qt::AlignVCenter);
    layout->addWidget(m_subtitleLabel, 1, 0, 1, 1);
    layout->setColumnStretch(0, 1);
}

QString InspectorHeaderView::subtitle(const Asset &asset) {
    return kindWord(asset.fileType) + QStringLiteral(". ") +
           QLocale().formattedDataSize(asset.fileSize, 1, QLocale::DataSizeSIFormat);
}

QString InspectorHeaderView::subtitleText() const { return m_asset ? subtitle(*m_asset) : QString(); }

void InspectorHeaderView::configure(const Asset &asset) {
    const bool sameAsset = m_asset && m_asset->id == asset.id;
    m_asset = asset;
    const QString name = asset.nameWithoutExtension();
    m_subtitleLabel->setText(subtitle(asset));
    m_subtitleLabel->setToolTip(m_subtitleLabel->text());
    if (m_isEditingName && sameAsset) {
        // A refresh of the asset being renamed keeps the user's typing.
        m_title = name;
        m_originalName = name;
        updateActionButton();
        return;
    }
    if (m_isEditingName)
        endEditing();
    m_originalName = name;
    m_titleField->setText(name);
    showTitle(name);
}

void InspectorHeaderView::showTitle(const QString &title) {
    m_title = title;
    m_titleLabel->setToolTip(title);
    m_titleLabel->setText(m_titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, m_titleLabel->width()));
}

void InspectorHeaderView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    showTitle(m_title);
}

QString InspectorHeaderView::trimmedFieldText() const { return m_titleField->text().trimmed(); }

void InspectorHeaderView::updateActionButton() {
    if (!m_isEditingName) {
        m_actionButton->setVariant(AppIconButtonVariant::ghost);
        m_actionButton->setPdfIconName(QStringLiteral("rename"));
        m_actionButton->setToolTip(QStringLiteral("Rename"));
    } else if (trimmedFieldText() == m_originalName) {
        m_actionButton->setVariant(AppIconButtonVariant::secondary);
        m_actionButton->setPdfIconName(QStringLiteral("close"));
        m_actionButton->setToolTip(QStringLiteral("Cancel"));
    } else {
        m_actionButton->setVariant(AppIconButtonVariant::primary);
        m_actionButton->setPdfIconName(QStringLiteral("checkonaccent"));
        m_actionButton->setToolTip(QStringLiteral("Save Name"));
    }
}

void InspectorHeaderView::startEditing() {
    if (m_isEditingName || !m_asset)
        return;
    m_ignoreEndEditing = true;
    m_isEditingName = true;
    m_originalName = m_asset->nameWithoutExtension();
    m_titleField->setText(m_originalName);
    m_titleLabel->hide();
    m_titleField->show();
    updateActionButton();
    // A press on the header, its button included, would otherwise hand the focus to the nearest
    // ancestor that takes it (the inspector's scroll area), and that focus loss would end the edit
    // before the button's own click is seen. With the field as the header's proxy the focus stays put.
    setFocusProxy(m_titleField);
    m_titleField->setFocus(Qt::OtherFocusReason);
    m_titleField->selectAll();
    m_ignoreEndEditing = false;
}

// Back to showing: the field hidden, the title shown, the focus given up.
void InspectorHeaderView::endEditing() {
    m_ignoreEndEditing = true;
    m_isEditingName = false;
    // Given up before the field hides, which would hand the focus on to the next control instead: to the
    // button the edit is started from, so that Tab goes on from the header.
    if (m_titleField->hasFocus())
        m_actionButton->setFocus(Qt::OtherFocusReason);
    m_titleField->hide();
    m_titleLabel->show();
    // Only once the field has given the focus up: dropping the proxy of a focused field would make
    // the header the application's focus widget.
    setFocusProxy(nullptr);
    m_ignoreEndEditing = false;
    updateActionButton();
}

void InspectorHeaderView::commitRename() {
    if (!m_isEditingName)
        return;
    QString newName = trimmedFieldText();
    if (newName.isEmpty())
        newName = m_originalName;
    showTitle(newName);
    endEditing();
    if (newName == m_originalName)
        return;
    m_asset->name = newName;
    emit didRenameAsset(newName);
}

void InspectorHeaderView::cancelEditing() {
    if (!m_isEditingName)
        return;
    m_titleField->setText(m_originalName);
    endEditing();
}

void InspectorHeaderView::actionButtonClicked() {
    if (!m_isEditingName) {
        startEditing();
    } else if (trimmedFieldText() == m_originalName) {
        cancelEditing();
    } else {
        m_ignoreEndEditing = true;
        commitRename();
    }
}

void InspectorHeaderView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (!m_isEditingName && !m_actionButton->geometry().contains(event->position().toPoint()))
        startEditing();
    event->accept();
}

// A button that takes the focus when pressed is no reason to end the edit: its click decides. Tab to
// it still leaves the field, and so commits.
bool InspectorHeaderView::isPressOnActionButton(const QFocusEvent &focusOut) const {
    return focusOut.reason() == Qt::MouseFocusReason && QApplication::focusWidget() == m_actionButton;
}

bool InspectorHeaderView::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_titleField)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && m_isEditingName) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Consumed, as the button's click is: a line edit passes Return on to its ancestors, where
            // the card that a refused name opens would take it as its own and close at once.
            m_ignoreEndEditing = true;
            commitRename();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        m_isEditingName) {
        // Consumed: Esc ends the rename and reaches nothing behind it (no overlay closes).
        cancelEditing();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        m_isEditingName) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::FocusOut && m_isEditingName && !m_ignoreEndEditing &&
        !isPressOnActionButton(*static_cast<QFocusEvent *>(event))) {
        if (trimmedFieldText() == m_originalName)
            cancelEditing();
        else
            commitRename();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvel
