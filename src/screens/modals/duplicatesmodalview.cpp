// The duplicate finder screen.

#include "screens/modals/duplicatesmodalview.h"

#include "screens/modals/bytecounttext.h"
#include "screens/modals/duplicateassetrow.h"
#include "screens/modals/duplicategrouprow.h"
#include "screens/modals/duplicateselection.h"
#include "screens/modals/plaintextbutton.h"
#include "screens/modals/sheetparts.h"
#include "screens/modals/tokenfill.h"
#include "shell/mainwindow.h"
#include "shell/modalstack.h"
#include "shell/modalsurface.h"
#include "browser/grid/overlayscrollbar.h"
#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"
#include "library/librarymanager.h"
#include "platform/countedtext.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int screenWidth = 680;
constexpr int screenHeight = 500;
constexpr int headerSidePadding = 24;
constexpr int headerVerticalPadding = 16;
constexpr int progressWidth = 300;
constexpr int progressSteps = 1000;
constexpr int scanningSpacing = 16;
constexpr int nothingFoundSpacing = 12;
constexpr int duplicatesCheckmarkSize = 48;
constexpr int summarySidePadding = 16;
constexpr int summaryVerticalPadding = 10;
constexpr int listVerticalPadding = 8;
constexpr int dividerIndent = 16;
constexpr int footerSidePadding = 24;
constexpr int footerVerticalPadding = 20;
constexpr int footerTextSpacing = 4;
constexpr int duplicatesRowSpacing = 8;
// Rows are built this many at a time, the next batch once the list is scrolled this close to its end.
constexpr int rowBatch = 30;
// In pixels, as the scroll bar counts them.
constexpr int buildAheadDistance = 600;

} // namespace

// Builds all three pages and the footer up front, then starts the scan. The selection is created
// in the initializer list because the results page connects its buttons to it. The manager, loader
// and clock are held by reference and must outlive the view.
DuplicatesModalView::DuplicatesModalView(LibraryManager &manager, ThumbnailLoader &loader, Clock &clock,
                                         std::function<void()> onDismiss, QString modalIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_loader(loader)
    , m_clock(clock)
    , m_onDismiss(std::move(onDismiss))
    , m_modalIdentifier(std::move(modalIdentifier))
    , m_selection(new DuplicateSelection(this)) {
    setFixedSize(screenWidth, screenHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *headerRow = new QWidget(this);
    const SheetHeader header = makeSheetHeader(headerRow, tr("Find Duplicates"), 16);
    header.layout->setContentsMargins(headerSidePadding, headerVerticalPadding, headerSidePadding,
                                      headerVerticalPadding);
    headerRow->setLayout(header.layout);
    m_closeButton = header.closeButton;
    layout->addWidget(headerRow);
    m_headerDivider = TokenFill::divider(this);
    layout->addWidget(m_headerDivider);

    m_body = new QStackedWidget(this);
    // The order fixes the indexes that showGroups uses: scanning is 0, nothing found is 1 and
    // results is 2. The first page added is the one shown at the start.
    m_body->addWidget(buildScanningPage());
    m_body->addWidget(buildNothingFoundPage());
    m_body->addWidget(buildResultsPage());
    layout->addWidget(m_body, 1);
    m_footerDivider = TokenFill::divider(this);
    layout->addWidget(m_footerDivider);
    m_footer = buildFooter();
    layout->addWidget(m_footer);
    // The footer stays hidden until the scan has found something, which leaves its height to the
    // body.
    m_footerDivider->hide();
    m_footer->hide();

    connect(m_closeButton, &TarvelIconButton::clicked, this, &DuplicatesModalView::dismiss);
    connect(m_selection, &DuplicateSelection::changed, this, &DuplicatesModalView::updateSelectionTexts);
    // Needs the results page and the footer, since it sets buttons and labels in both. With
    // nothing picked yet it disables Deselect All and Move to Trash.
    updateSelectionTexts();
    // The groups describe the library open now; once another one opens, or none, they mean nothing.
    manager.currentLibrary.observe(this, [this](const std::optional<Library> &) { dismiss(); });
    // Started once the progress bar and status label exist, because the progress callback writes
    // to them.
    m_scan = startTask(this, [this](CancellationToken token) { return scanForDuplicates(std::move(token)); });
}

// The token is not passed to findDuplicates, so cancelling does not interrupt the search itself;
// scanForDuplicates checks the token when the search returns.
DuplicatesModalView::~DuplicatesModalView() { m_scan.cancel(); }

// While this page shows, the footer with its Cancel button is hidden, so the user leaves by the
// close button or Esc.
QWidget *DuplicatesModalView::buildScanningPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(scanningSpacing);
    layout->addStretch();
    m_progressBar = new QProgressBar(page);
    m_progressBar->setRange(0, progressSteps);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedWidth(progressWidth);
    layout->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    m_progressStatus = new TokenLabel(tr("Scanning library..."), fonts::system(13), colors::contentSubtle(), page);
    layout->addWidget(m_progressStatus, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

QWidget *DuplicatesModalView::buildNothingFoundPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(nothingFoundSpacing);
    layout->addStretch();
    layout->addWidget(new TokenIcon(QStringLiteral("checkmark.circle"), duplicatesCheckmarkSize,
                                    colors::contentSuccessStrong(), page),
                      0, Qt::AlignHCenter);
    layout->addWidget(new TokenLabel(tr("No Duplicates Found"), fonts::system(13, QFont::DemiBold),
                                     colors::contentStrong(), page),
                      0, Qt::AlignHCenter);
    layout->addWidget(new TokenLabel(tr("Your library doesn't contain any duplicate files."), fonts::system(13),
                                     colors::contentSubtle(), page),
                      0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// Built empty, before any group is known: showGroups fills in the summary and buildMoreRows adds
// the rows.
QWidget *DuplicatesModalView::buildResultsPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_summaryBar = new TokenFill(colors::surfaceCanvas(), page);
    auto *summary = new QHBoxLayout(m_summaryBar);
    summary->setContentsMargins(summarySidePadding, summaryVerticalPadding, summarySidePadding,
                                summaryVerticalPadding);
    summary->setSpacing(duplicatesRowSpacing);
    m_summary = new TokenLabel(QString(), fonts::system(13, QFont::Medium), colors::contentStrong(), m_summaryBar);
    summary->addWidget(m_summary);
    summary->addStretch();
    m_deselectAllButton =
        new PlainTextButton(tr("Deselect All"), fonts::system(12), colors::contentSubtle(), m_summaryBar);
    m_selectAllButton =
        new PlainTextButton(tr("Select All"), fonts::system(12), colors::actionsPrimaryDefault(), m_summaryBar);
    summary->addWidget(m_deselectAllButton);
    summary->addWidget(m_selectAllButton);
    layout->addWidget(m_summaryBar);
    // Connected straight to the selection. The rows and the footer texts catch up through its
    // `changed` signal, so no further call is needed here.
    connect(m_deselectAllButton, &PlainTextButton::clicked, m_selection, &DuplicateSelection::clear);
    connect(m_selectAllButton, &PlainTextButton::clicked, this, &DuplicatesModalView::selectAllDuplicates);

    m_list = new QScrollArea(page);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width and grow with its rows. That growth changes the
    // scroll range, which buildMoreRows listens to.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroller drawn over the rows while they move, as elsewhere in the app, so the rows keep their width.
    (new OverlayScrollBar(m_clock))->follow(*m_list);
    auto *content = new QWidget(m_list);
    content->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, listVerticalPadding, 0, listVerticalPadding);
    m_rows->setSpacing(0);
    // Takes up the spare height, so a short list stays at the top with its rows at their own
    // height. buildMoreRows relies on it being the last item.
    m_rows->addStretch();
    // setWidget turns the content's background fill on, so the fill has to be switched off again
    // after this call; doing so only beforehand would have no effect.
    m_list->setWidget(content);
    // The list shows the card's surface, not the window colour the scroll area gives its content.
    content->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &DuplicatesModalView::buildMoreRows);
    // The range changes when rows are added or a group opens or closes, without the user
    // scrolling. Without this connection, a batch too short to fill the list, or a collapsed
    // group, could leave no way to scroll and so no trigger for the next batch.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &DuplicatesModalView::buildMoreRows);
    return page;
}

QWidget *DuplicatesModalView::buildFooter() {
    auto *footer = new QWidget(this);
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(footerSidePadding, footerVerticalPadding, footerSidePadding, footerVerticalPadding);
    layout->setSpacing(duplicatesRowSpacing);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(footerTextSpacing);
    m_selectionCount = new TokenLabel(QString(), fonts::system(13, QFont::Medium), colors::contentStrong(), footer);
    m_savings = new TokenLabel(QString(), fonts::system(12), colors::contentSubtle(), footer);
    texts->addWidget(m_selectionCount);
    texts->addWidget(m_savings);
    layout->addLayout(texts);
    layout->addStretch();
    m_cancelButton = new TarvelButton(tr("Cancel"), QString(), QString(), TarvelButtonVariant::ghost,
                                      TarvelButtonSize::large, false, footer);
    m_moveToTrashButton = new TarvelButton(tr("Move to Trash"), QString(), QString(), TarvelButtonVariant::primary,
                                           TarvelButtonSize::large, false, footer);
    layout->addWidget(m_cancelButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_moveToTrashButton, 0, Qt::AlignVCenter);
    connect(m_cancelButton, &TarvelButton::clicked, this, &DuplicatesModalView::dismiss);
    connect(m_moveToTrashButton, &TarvelButton::clicked, this, &DuplicatesModalView::moveSelectedToTrash);
    return footer;
}

// The loading flag is cleared in showGroups alone, so a scan that was cancelled still reads as
// scanning.
DuplicatesModalView::State DuplicatesModalView::state() const {
    if (m_isLoading)
        return State::scanning;
    return m_duplicateGroups.isEmpty() ? State::nothingFound : State::results;
}

QString DuplicatesModalView::progressStatus() const { return m_progressStatus->text(); }

QCoro::Task<void> DuplicatesModalView::scanForDuplicates(CancellationToken token) {
    // The view may be destroyed while the search is running. Both the progress callback and the
    // code after co_await check this pointer before they touch a member.
    const QPointer<DuplicatesModalView> self(this);
    // The manager reports on the main thread, each on a later turn of its loop, so each shows as it comes.
    QCoro::Task<QList<DuplicateGroup>> search =
        m_manager.findDuplicates([self](const QString &status, double fraction) {
            if (!self)
                return;
            self->m_progressValue = fraction;
            // The bar counts in whole steps, so a fraction of 0.25 becomes 250 of 1000.
            // QProgressBar ignores a value outside its range, so a fraction above 1 would leave
            // the bar where it was.
            self->m_progressBar->setValue(int(fraction * progressSteps));
            self->m_progressStatus->setText(status);
        });
    QList<DuplicateGroup> groups = co_await std::move(search);
    // The pointer comes first: when the view is gone, nothing of it may be used. On either
    // condition the result is dropped and the page stays as it is.
    if (!self || token.isCancelled())
        co_return;
    showGroups(std::move(groups));
}

// Switches from the scanning page to the outcome. The groups and the expanded set must be in place
// before buildMoreRows, which reads both to create the rows.
void DuplicatesModalView::showGroups(QList<DuplicateGroup> groups) {
    m_duplicateGroups = std::move(groups);
    if (!m_duplicateGroups.isEmpty())
        m_expandedGroups.insert(m_duplicateGroups.first().id);
    m_isLoading = false;
    const bool found = !m_duplicateGroups.isEmpty();
    m_body->setCurrentIndex(found ? 2 : 1);
    m_footerDivider->setVisible(found);
    m_footer->setVisible(found);
    m_summary->setText(summaryText());
    // The texts set in the constructor were worked out without groups, so the savings have to be
    // computed again now.
    updateSelectionTexts();
    buildMoreRows();
}

// Safe to call at any time: before the scan ends both lists are empty and it returns at once. Row
// i belongs to group i, so the number of rows built so far is also the index of the next group.
void DuplicatesModalView::buildMoreRows() {
    if (m_groupRows.size() >= m_duplicateGroups.size())
        return;
    const QScrollBar *bar = m_list->verticalScrollBar();
    // With a maximum of 2000, a value of 1300 leaves 700 pixels and builds nothing, while 1400
    // leaves 600 and builds the next batch. The first batch skips this test, as there is nothing
    // to scroll yet.
    if (!m_groupRows.isEmpty() && bar->maximum() - bar->value() > buildAheadDistance)
        return;
    // 70 groups come in batches of 30, 30 and 10.
    const qsizetype end = std::min(m_duplicateGroups.size(), m_groupRows.size() + rowBatch);
    for (qsizetype i = m_groupRows.size(); i < end; ++i) {
        const DuplicateGroup &group = m_duplicateGroups[i];
        // Copied so that the row's callback holds its own id instead of a reference to this loop's
        // variable.
        const QString id = group.id;
        auto *row = new DuplicateGroupRow(m_manager, m_loader, group, m_expandedGroups.contains(id), *m_selection,
                                          [this, id] { toggleGroupExpansion(id); }, m_list->widget());
        // Each row is followed by a divider indented on its leading side; the stretch stays last.
        auto *rowWithDivider = new QWidget(m_list->widget());
        auto *stack = new QVBoxLayout(rowWithDivider);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(row);
        auto *line = TokenFill::divider(rowWithDivider);
        auto *indented = new QHBoxLayout;
        indented->setContentsMargins(dividerIndent, 0, 0, 0);
        indented->addWidget(line);
        stack->addLayout(indented);
        // Inserts just before the stretch. With the stretch alone the count is 1 and the row goes
        // to index 0; after two rows the count is 3 and the next goes to index 2.
        m_rows->insertWidget(m_rows->count() - 1, rowWithDivider);
        m_groupRows.append(row);
    }
    orderRowsForTab();
}

// Links the whole chain anew: list, first header, its copies, second header and so on. The rows of
// a collapsed group stay in the chain, but Tab passes over them because they are hidden.
void DuplicatesModalView::orderRowsForTab() {
    QWidget *previous = m_list;
    for (DuplicateGroupRow *group : std::as_const(m_groupRows)) {
        QWidget::setTabOrder(previous, group->header());
        previous = group->header();
        for (DuplicateAssetRow *row : group->assetRows()) {
            QWidget::setTabOrder(previous, row);
            previous = row;
        }
    }
}

// Sums over all groups, not over the selection: groups saving 5 MB and 3 MB give 8 MB however many
// copies are picked.
qint64 DuplicatesModalView::totalPotentialSavings() const {
    qint64 total = 0;
    for (const DuplicateGroup &group : m_duplicateGroups)
        total += group.potentialSavings();
    return total;
}

QString DuplicatesModalView::summaryText() const {
    return countedText(m_duplicateGroups.size(), tr("duplicate group"), tr("duplicate groups")) +
           tr(" found");
}

QString DuplicatesModalView::selectionText() const { return QString::number(m_selection->size()) + tr(" selected"); }

QString DuplicatesModalView::savingsText() const {
    return tr("Potential savings: ") + byteCountText(totalPotentialSavings());
}

// Runs on each change of the selection, and also from the constructor and showGroups, which alter
// what it shows without a signal.
void DuplicatesModalView::updateSelectionTexts() {
    const bool hasSelection = m_selection->size() > 0;
    m_deselectAllButton->setEnabled(hasSelection);
    m_moveToTrashButton->setEnabled(hasSelection);
    m_selectionCount->setText(selectionText());
    m_savings->setText(savingsText());
}

// Works from the groups, not their rows, so copies in groups that are closed or not yet built are
// picked too; their rows read the selection when they are created.
void DuplicatesModalView::selectAllDuplicates() {
    QList<Uuid> copies;
    for (const DuplicateGroup &group : std::as_const(m_duplicateGroups)) {
        for (const Asset &asset : DuplicateGroupRow::duplicateAssets(group))
            copies.append(asset.id);
    }
    // One insert for the whole list means one `changed` signal, instead of an update of all rows
    // per copy.
    m_selection->insert(copies);
}

// remove reports whether the id was in the set: if it was, the group collapses, otherwise it is
// added and expands. For a group without a row yet the loop finds nothing, and buildMoreRows later
// applies the stored state.
void DuplicatesModalView::toggleGroupExpansion(const QString &groupID) {
    const bool expand = !m_expandedGroups.remove(groupID);
    if (expand)
        m_expandedGroups.insert(groupID);
    for (DuplicateGroupRow *row : std::as_const(m_groupRows)) {
        if (row->group().id == groupID)
            row->setExpanded(expand);
    }
    // Opening a group for the first time creates its copies' rows, which must then be moved to
    // their place in the Tab order.
    orderRowsForTab();
}

void DuplicatesModalView::moveSelectedToTrash() {
    // Only copies go to the trash: an asset kept in any group stays, whatever the selection says.
    QSet<Uuid> kept;
    QSet<Uuid> copies;
    // Both sets are completed before the selection is filtered, because a later group may keep an
    // asset that an earlier one lists as a copy. With groups [A, B] and [B, C] and a selection of
    // B, C and X, kept is {A, B} and copies is {B, C}, so C alone is trashed.
    for (const DuplicateGroup &group : std::as_const(m_duplicateGroups)) {
        if (!group.assets.isEmpty())
            kept.insert(group.assets.first().id);
        for (const Asset &asset : DuplicateGroupRow::duplicateAssets(group))
            copies.insert(asset.id);
    }
    QSet<Uuid> trashed;
    for (const Uuid &id : m_selection->ids()) {
        if (copies.contains(id) && !kept.contains(id))
            trashed.insert(id);
    }
    // One batch: a crash while it is written leaves all of the copies in the library or none.
    m_manager.moveAssetsToTrash(trashed);
    dismiss();
}

// Hands over to the owner's callback, which may lead to this view being destroyed, so callers
// should touch no member afterwards. It does not hide the view itself, and without a callback it
// does nothing.
void DuplicatesModalView::dismiss() {
    if (m_onDismiss)
        m_onDismiss();
}

// Draws the card beneath the children. The list shows it through because its viewport and content
// fill no background.
void DuplicatesModalView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintModalSurface(painter, rect());
}

void DuplicatesModalView::keyPressEvent(QKeyEvent *event) {
    // Esc belongs to this screen only while its card is the key card of the window's stack.
    if (event->key() == Qt::Key_Escape) {
        const MainWindow *window = MainWindow::containing(this);
        // A view outside any MainWindow has no stack to ask, so Esc closes it directly. If another
        // card is the key card, the event goes on to QWidget, which ignores it and so lets the
        // parent have it.
        if (!window || window->modalStack().keyIdentifier() == m_modalIdentifier) {
            dismiss();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvel
