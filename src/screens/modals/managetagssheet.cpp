// The tag manager: listing, creating, renaming, recolouring and deleting the open library's tags.

#include "screens/modals/managetagssheet.h"

#include "browser/grid/overlayscrollbar.h"
#include "screens/modals/managetagrowview.h"
#include "screens/modals/tagcolorpickerview.h"
#include "shell/modalsurface.h"
#include "design/appiconbutton.h"
#include "design/confirmationmodal.h"
#include "design/fonts.h"
#include "design/lastinputorigin.h"
#include "design/styledtextfield.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tokencolors.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"
#include "library/librarymanager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int tagsSheetSidePadding = 20;
constexpr int tagsSheetRowSpacing = 2;
constexpr int bottomSpace = 20;
constexpr qreal confirmationDimming = 0.2;

DynamicColor strongText() { return colors::token(QStringLiteral("content.strong"), QColor::fromRgbF(1, 1, 1, 0.9)); }

// The overlay of the sheet's own delete question: a dimming layer with the question centred on it.
class ConfirmationOverlay final : public QWidget {
public:
    explicit ConfirmationOverlay(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, confirmationDimming));
    }
};

} // namespace

ManageTagsSheet::ManageTagsSheet(LibraryManager &manager, Clock &clock, Options options, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_options(std::move(options)) {
    setFixedSize(sheetSize);
    // The sheet holds the focus for Esc when no control has it, but Tab passes it by: it draws no ring.
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_addButton = new TarvelButton(tr("Add Tag"), QString(), QString(), TarvelButtonVariant::primary,
                                   TarvelButtonSize::large, true, this);
    connect(m_addButton, &TarvelButton::clicked, this, &ManageTagsSheet::addTag);
    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(tagsSheetSidePadding, 0, tagsSheetSidePadding, 12);
    addRow->addWidget(m_addButton);
    layout->addLayout(addRow);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The app's scroller, drawn over the rows' right margin as in every other list, not the style's bar.
    (new OverlayScrollBar(clock))->follow(*m_scrollArea);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_rowLayout = new QVBoxLayout(list);
    m_rowLayout->setContentsMargins(tagsSheetSidePadding, 0, tagsSheetSidePadding, 0);
    m_rowLayout->setSpacing(tagsSheetRowSpacing);
    m_rowLayout->addStretch();
    m_scrollArea->setWidget(list);
    list->setAutoFillBackground(false); // the scroll area fills it; the sheet's surface shows through
    layout->addWidget(m_scrollArea, 1);
    m_emptyState = buildEmptyState();
    layout->addWidget(m_emptyState, 1);
    layout->addSpacing(bottomSpace);

    // The manager changes its list inside each tag operation, so the rows are current when it returns.
    m_manager.tags.observe(this, [this](const QList<Tag> &) { reloadTags(); });
    reloadTags();
}

QWidget *ManageTagsSheet::buildHeader() {
    auto *header = new QWidget(this);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(tagsSheetSidePadding, tagsSheetSidePadding, tagsSheetSidePadding, 16);
    auto *title = new TokenLabel(tr("Manage Tags"),
                                 fonts::token(QStringLiteral("font-size.l"), 16, QStringLiteral("font-weight.medium")),
                                 strongText(), header);
    m_closeButton = new TarvelIconButton(QString(), QStringLiteral("close"), TarvelIconButtonVariant::filled,
                                         TarvelIconButtonSize::small, header);
    connect(m_closeButton, &TarvelIconButton::clicked, this, &ManageTagsSheet::dismiss);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch();
    layout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    return header;
}

QWidget *ManageTagsSheet::buildEmptyState() {
    auto *empty = new QWidget(this);
    auto *layout = new QVBoxLayout(empty);
    layout->setSpacing(4);
    layout->addStretch();
    auto *icon = new TokenIcon(QStringLiteral("tag"), 24, strongText(), empty);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(new TokenLabel(tr("No Tags"), fonts::system(14, QFont::Medium), strongText(), empty), 0,
                      Qt::AlignHCenter);
    layout->addWidget(new TokenLabel(tr("Create a tag to organize assets"), fonts::system(12),
                                     colors::token(QStringLiteral("content.subtle"), QColor::fromRgbF(1, 1, 1, 0.64)),
                                     empty),
                      0, Qt::AlignHCenter);
    layout->addStretch();
    return empty;
}

ManageTagRowView *ManageTagsSheet::makeRow(const Tag &tag) {
    const Uuid id = tag.id;
    // Each callback finds the row's tag again by id: the list may have changed since the row was made.
    const auto withTag = [this, id](auto action) {
        return [this, id, action] {
            if (ManageTagRowView *row = m_rows.value(id))
                action(row->tag());
        };
    };
    ManageTagRowView::Callbacks callbacks;
    callbacks.onColorSelected = [this, id](TagColor color) {
        if (ManageTagRowView *row = m_rows.value(id))
            changeTagColor(row->tag(), color);
    };
    callbacks.onEditTap = withTag([this](const Tag &tag) { startEditing(tag); });
    callbacks.onDeleteTap = withTag([this](const Tag &tag) { requestDelete(tag); });
    callbacks.onCommitEdit = withTag([this](const Tag &tag) { commitEdit(tag); });
    callbacks.onCancelEdit = [this] { cancelEdit(); };
    callbacks.onEditingNameChanged = [this](const QString &name) { m_editingName = name; };
    callbacks.onShowingColorPickerChanged = [this, id](bool showing) {
        setColorPickerTag(showing ? std::optional<Uuid>(id) : std::nullopt);
    };
    return new ManageTagRowView(tag, std::move(callbacks));
}

void ManageTagsSheet::reloadTags() {
    m_tags = m_manager.tags.get();
    QHash<Uuid, ManageTagRowView *> kept;
    for (const Tag &tag : std::as_const(m_tags)) {
        ManageTagRowView *row = m_rows.take(tag.id);
        if (row)
            row->setTag(tag);
        else
            row = makeRow(tag);
        kept.insert(tag.id, row);
    }
    // A row may go while its own button's click is still being handled: it leaves once that is done.
    for (ManageTagRowView *gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    // The layout hands over the item it took; the row it held stays with the sheet.
    while (m_rowLayout->count() > 1)
        delete m_rowLayout->takeAt(0);
    for (int index = 0; index < m_tags.size(); ++index)
        m_rowLayout->insertWidget(index, m_rows.value(m_tags[index].id));
    m_scrollArea->setVisible(!m_tags.isEmpty());
    m_emptyState->setVisible(m_tags.isEmpty());
    applyRowState();
}

void ManageTagsSheet::applyRowState() {
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        ManageTagRowView *row = it.value();
        const bool editing = m_editingTagID == it.key();
        row->setEditing(editing, editing ? m_editingName : QString());
        row->setShowingColorPicker(m_colorPickerTagID == it.key());
        row->setShakeTrigger(m_shakeTagID == it.key() ? m_shakeTick : 0);
    }
    orderTabStops();
    // Esc keeps reaching the sheet when the focus went with a control that is gone.
    if (!m_editingTagID && !QApplication::focusWidget())
        setFocus();
}

void ManageTagsSheet::orderTabStops() {
    QWidget *previous = m_addButton;
    QWidget::setTabOrder(m_closeButton, m_addButton);
    for (ManageTagRowView *row : rows()) {
        for (QWidget *control : row->controlsInReadingOrder()) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

QList<ManageTagRowView *> ManageTagsSheet::rows() const {
    QList<ManageTagRowView *> ordered;
    for (const Tag &tag : m_tags)
        ordered.append(m_rows.value(tag.id));
    return ordered;
}

bool ManageTagsSheet::showsEmptyState() const { return !m_emptyState->isHidden(); }

void ManageTagsSheet::addTag() {
    if (m_editingTagID) {
        shakeEditingRow();
        return;
    }
    const QList<TagColor> colors = tagColorRawValues.cases();
    const TagColor color = colors[QRandomGenerator::global()->bounded(int(colors.size()))];
    const Tag tag = m_manager.createTag(fallbackNewTagName, color);
    m_pendingNewTagID = tag.id;
    m_editingTagID = tag.id;
    m_editingName = fallbackNewTagName;
    m_returnFocusAfterEdit = m_addButton; // to name the next one
    applyRowState();
    m_scrollArea->ensureVisible(0, 0);
}

bool ManageTagsSheet::allowsTagAction(const Uuid &tagID) {
    if (!m_editingTagID || *m_editingTagID == tagID)
        return true;
    shakeEditingRow();
    return false;
}

void ManageTagsSheet::shakeEditingRow() {
    m_shakeTagID = m_editingTagID;
    ++m_shakeTick;
    applyRowState();
    // The refused click took the keyboard from the name being edited: it goes back there. A new tag's name
    // that is still the placeholder is selected again, so that typing replaces it as it did at first.
    if (ManageTagRowView *row = m_shakeTagID ? m_rows.value(*m_shakeTagID) : nullptr; row && row->nameField()) {
        row->nameField()->setFocus(Qt::OtherFocusReason);
        if (m_shakeTagID == m_pendingNewTagID && row->nameField()->text() == fallbackNewTagName)
            row->nameField()->selectAll();
    }
}

void ManageTagsSheet::startEditing(const Tag &tag) {
    if (!allowsTagAction(tag.id))
        return;
    m_editingTagID = tag.id;
    m_editingName = tag.name;
    if (ManageTagRowView *row = m_rows.value(tag.id))
        m_returnFocusAfterEdit = row->renameButton();
    applyRowState();
}

void ManageTagsSheet::commitEdit(const Tag &tag) {
    const bool keyboardInEdit = letGoOfEditFocus();
    const QString trimmed = m_editingName.trimmed();
    const bool pending = m_pendingNewTagID == tag.id;
    if (pending && trimmed.isEmpty()) {
        m_manager.renameTag(tag.id, fallbackNewTagName);
        m_pendingNewTagID.reset();
    } else if (!trimmed.isEmpty()) {
        m_manager.renameTag(tag.id, trimmed);
        if (pending)
            m_pendingNewTagID.reset();
    }
    endEdit(keyboardInEdit);
}

void ManageTagsSheet::cancelEdit() {
    const bool keyboardInEdit = letGoOfEditFocus();
    // A tag made with Add Tag stays: under the typed name when there is one.
    if (m_editingTagID && m_pendingNewTagID == m_editingTagID) {
        const QString trimmed = m_editingName.trimmed();
        m_manager.renameTag(*m_editingTagID, trimmed.isEmpty() ? fallbackNewTagName : trimmed);
        m_pendingNewTagID.reset();
    }
    endEdit(keyboardInEdit);
}

bool ManageTagsSheet::letGoOfEditFocus() {
    QWidget *focus = QApplication::focusWidget();
    const ManageTagRowView *row = m_editingTagID ? m_rows.value(*m_editingTagID) : nullptr;
    if (focus && focus != this && !(row && row->isAncestorOf(focus)))
        return false;
    // Let go now: a focused field or button that goes hands the focus on along the Tab order, and shows
    // the ring on whatever it lands.
    if (focus && focus != this)
        focus->clearFocus();
    return true;
}

void ManageTagsSheet::endEdit(bool returnFocus) {
    m_editingTagID.reset();
    m_editingName.clear();
    applyRowState();
    if (!returnFocus)
        return;
    QWidget *target = m_returnFocusAfterEdit;
    if (!target || !target->isVisibleTo(this) || !target->isEnabled())
        target = m_addButton;
    target->setFocus(LastInputOrigin::shared().focusReason());
}

void ManageTagsSheet::changeTagColor(const Tag &tag, TagColor color) {
    m_manager.updateTagColor(tag.id, color);
    setColorPickerTag(std::nullopt);
}

void ManageTagsSheet::setColorPickerTag(const std::optional<Uuid> &tagID) {
    if (m_colorPickerTagID == tagID)
        return;
    m_colorPickerTagID = tagID;
    applyRowState();
}

void ManageTagsSheet::setEditingName(const QString &name) {
    m_editingName = name;
    applyRowState();
}

void ManageTagsSheet::requestDelete(const Tag &tag) {
    if (!allowsTagAction(tag.id))
        return;
    if (m_options.onRequestDeleteTag)
        m_options.onRequestDeleteTag(tag);
    else
        showDeleteConfirmation(tag);
}

void ManageTagsSheet::showDeleteConfirmation(const Tag &tag) {
    hideDeleteConfirmation();
    auto *overlay = new ConfirmationOverlay(this);
    overlay->setGeometry(rect());
    ConfirmationModalOptions options;
    options.title = tr("Delete tag");
    options.message = tr("Are you sure you want to delete \"%1\"? This will remove it from all assets.").arg(tag.name);
    options.confirmTitle = tr("Delete");
    options.confirmVariant = TarvelButtonVariant::danger;
    options.iconName = QStringLiteral("trash");
    options.onConfirm = [this, id = tag.id] {
        m_manager.deleteTag(id);
        hideDeleteConfirmation();
    };
    options.onCancel = [this] { hideDeleteConfirmation(); };
    m_confirmation = new ConfirmationModal(std::move(options), overlay);
    m_confirmation->adjustSize();
    m_confirmation->move((width() - m_confirmation->width()) / 2, (height() - m_confirmation->height()) / 2);
    m_confirmationOverlay = overlay;
    overlay->show();
}

void ManageTagsSheet::hideDeleteConfirmation() {
    if (!m_confirmationOverlay)
        return;
    // Called from the question's own buttons: it goes once their click is done.
    m_confirmationOverlay->hide();
    m_confirmationOverlay->deleteLater();
    m_confirmationOverlay = nullptr;
    m_confirmation = nullptr;
    setFocus();
}

void ManageTagsSheet::handleEscape() {
    if (m_editingTagID) {
        const bool keyboardInEdit = letGoOfEditFocus();
        // A tag that Add Tag made and that was never named goes again.
        if (m_pendingNewTagID == m_editingTagID) {
            m_pendingNewTagID.reset();
            const Uuid id = *m_editingTagID;
            m_editingTagID.reset();
            m_editingName.clear();
            m_manager.deleteTag(id);
        }
        endEdit(keyboardInEdit);
        return;
    }
    if (m_colorPickerTagID) {
        setColorPickerTag(std::nullopt);
        return;
    }
    dismiss();
}

void ManageTagsSheet::dismiss() {
    if (m_options.onDismiss)
        m_options.onDismiss();
}

void ManageTagsSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintModalSurface(painter, rect());
}

void ManageTagsSheet::keyPressEvent(QKeyEvent *event) {
    // Keys reach the sheet only while its card is on top; the name field hands Esc on to here.
    if (event->key() == Qt::Key_Escape && !m_confirmationOverlay) {
        handleEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ManageTagsSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_confirmationOverlay)
        m_confirmationOverlay->setGeometry(rect());
}

} // namespace tarvel
