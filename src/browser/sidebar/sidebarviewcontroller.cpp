// The sidebar pane: outline, settings button, border, and its wiring to the library and the shell.

#include "browser/sidebar/sidebarviewcontroller.h"

#include "browser/sidebar/libraryswitchercell.h"
#include "browser/sidebar/sidebarcardstackview.h"
#include "browser/sidebar/sidebardatasource.h"
#include "browser/sidebar/sidebarnotificationcards.h"
#include "browser/sidebar/sidebaroutlineview.h"
#include "design/appiconbutton.h"
#include "design/tokencolors.h"
#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/notificationcenter.h"
#include "services/remoteconfigservice.h"
#include "settings/appsettings.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace tarvel {

// Builds the pane when its view loads and then keeps rows, selection and geometry in step. Library
// changes arrive in the handle…() methods, which rebuild the tree or only its counts; a rebuild
// emits treeReloaded, which runs layoutContent(), and reload() then puts the selection back.
// selectItem() asks the data source to select a row, and the selection comes back through
// sidebarDidSelectItem(), which passes it to the shell. The widgets are null until viewDidLoad(),
// so methods that may run earlier check for them. The data source is built from m_services, not
// from the parameter, which has been moved from by then.
SidebarViewController::SidebarViewController(SidebarServices services, QWidget *parent)
    : LibraryViewController(parent)
    , m_services(std::move(services))
    , m_dataSource(new SidebarDataSource(m_services, this)) {
    setMinimumWidth(1);
}

SidebarViewController::~SidebarViewController() = default;

void SidebarViewController::viewDidLoad() {
    TarvelViewController::viewDidLoad();
    setupOutlineView();
    setupTopActions();
    m_cards = new SidebarNotificationCards(m_services.settings, NotificationCenter::defaultCenter(),
                                           m_services.cards, this);
    // Connected before setupNotificationCards(), so that a stack which appears during the setup is
    // already laid out; the settings state is handed over before the setup for the same reason.
    connect(m_cards, &SidebarNotificationCards::stackChanged, this, &SidebarViewController::layoutContent);
    m_cards->setSettingsAvailable(m_settingsAvailable);
    m_cards->setupNotificationCards();
    // The delegate has to be in place before the first reload() and selectItem(), or the selection
    // made at launch would have nobody to report to.
    m_dataSource->setDelegate(this);
    m_services.settings.showSidebarCounts.observe(this, [this](const bool &) { refreshOutline(); });
    reload();
    selectItem(SidebarItem::all());
    // The view loads while it is being shown, so what it made here is shown and placed by hand.
    m_scrollArea->show();
    m_settingsButton->show();
    layoutContent();
}

void SidebarViewController::setupObservers() {
    // The callbacks hold a QPointer, which turns null when the controller is destroyed, so a
    // notification that arrives late does nothing.
    QPointer<SidebarViewController> self(this);
    observeLibraryNotifications();
    observe(LibraryNotification::libraryInfoDidChange, [self] {
        if (self)
            self->refreshOutline();
    });
    observe(SidebarNotificationCards::aiModelStateDidChange, [self] {
        if (self && self->m_cards)
            self->m_cards->refreshModelCard();
    });
    observe(RemoteConfigService::didUpdateNotification, [self] {
        if (self && self->m_cards)
            self->m_cards->refreshUpdateCard();
    });
}

void SidebarViewController::setupOutlineView() {
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The area only holds the outline, which takes the focus itself; the area is never a Tab stop.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content is sized by hand in layoutContent(), which needs the outline's own height and a
    // minimum column width.
    m_scrollArea->setWidgetResizable(false);
    // The window's sidebar colour shows through: nothing in the scroll area fills its background.
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollContent = new QWidget;
    m_scrollContent->setAutoFillBackground(false);
    m_outlineView = new SidebarOutlineView(*m_dataSource, m_services.library, m_scrollContent);
    m_scrollArea->setWidget(m_scrollContent);
    connect(m_dataSource, &SidebarDataSource::treeReloaded, this, &SidebarViewController::layoutContent);
    connect(m_outlineView, &SidebarOutlineView::librarySwitcherClicked, this, [this](QWidget *anchor) {
        if (m_delegate)
            m_delegate->sidebarViewControllerDidRequestLibrarySwitcher(anchor);
    });
}

void SidebarViewController::setupTopActions() {
    m_settingsButton = new AppIconButton(QString(), QStringLiteral("settings"), AppIconButtonVariant::ghost,
                                         AppIconButtonSize::medium, this);
    m_settingsButton->setToolTip(QStringLiteral("Settings"));
    m_settingsButton->setEnabled(m_settingsAvailable);
    connect(m_settingsButton, &AppIconButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->sidebarViewControllerDidRequestSettings();
    });
    // The scroll area covers the pane from the top, so the button has to lie above it to be seen
    // and clicked.
    m_settingsButton->raise();
}

QList<QWidget *> SidebarViewController::readingOrderRegions() const {
    if (!m_outlineView)
        return {};
    QList<QWidget *> regions;
    if (LibrarySwitcherCell *switcher = m_outlineView->librarySwitcher())
        regions.append(switcher);
    regions << m_settingsButton << m_outlineView;
    if (SidebarCardStackView *stack = m_cards ? m_cards->stack() : nullptr)
        regions.append(stack);
    return regions;
}

void SidebarViewController::setSettingsAvailable(bool available) {
    // Kept even before the view loads: setupTopActions() and viewDidLoad() read it when they make
    // the button and the cards.
    m_settingsAvailable = available;
    if (m_settingsButton)
        m_settingsButton->setEnabled(available);
    if (m_cards)
        m_cards->setSettingsAvailable(available);
}

void SidebarViewController::layoutContent() {
    if (!m_scrollArea)
        return;
    // The outline ends where the cards begin.
    SidebarCardStackView *stack = m_cards ? m_cards->stack() : nullptr;
    // The outline gives up stackHeight(), while the stack is placed by frameHeight(); where the
    // frame is the taller of the two, it reaches up over the scroll area.
    const int stackHeight = stack ? stack->stackHeight() : 0;
    if (stack)
        stack->setGeometry(0, height() - stack->frameHeight(), std::max(0, width() - 1), stack->frameHeight());
    m_scrollArea->setGeometry(0, 0, std::max(0, width() - 1), height() - stackHeight);
    m_settingsButton->resize(m_settingsButton->sizeHint());
    m_settingsButton->move(width() - 18 - m_settingsButton->width(), 9);
    // The single column always spans the visible width, and never falls below its minimum.
    const int viewportWidth = m_scrollArea->viewport()->width();
    // A 240 px pane gives a 239 px area and, with no scroll bar taking width, a column of 239 - 20
    // = 219. A 150 px pane gives 149 - 20 = 129, which is raised to 180; the content is then 200
    // px wide and is cut off at the right, as there is no horizontal scroll bar.
    const int columnWidth = std::max(minimumColumnWidth, viewportWidth - 2 * contentSideInset);
    m_outlineView->setGeometry(contentSideInset, contentTopInset, columnWidth, m_outlineView->contentHeight());
    m_scrollContent->resize(columnWidth + 2 * contentSideInset,
                            contentTopInset + m_outlineView->contentHeight() + contentBottomInset);
}

void SidebarViewController::resizeEvent(QResizeEvent *event) {
    TarvelViewController::resizeEvent(event);
    layoutContent();
}

void SidebarViewController::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // layoutContent() keeps the scroll area and the cards one pixel short of the right edge, so
    // they do not cover this line.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), colors::borderSubtle().resolve());
}

void SidebarViewController::reload() {
    loadViewIfNeeded();
    // Row numbers may shift in a rebuild, so the selection is found again by item, not by row.
    m_dataSource->reloadTree();
    if (m_selectedItem)
        selectItem(*m_selectedItem);
}

void SidebarViewController::refreshOutline() {
    // Unlike reload(), this does not load the view: rows that do not exist yet need no refresh.
    if (!m_outlineView)
        return;
    m_outlineView->refreshRows();
    if (m_selectedItem)
        selectItem(*m_selectedItem);
}

void SidebarViewController::selectItem(const SidebarItem &item) {
    loadViewIfNeeded();
    // Remembered before the row is looked up: an item without a row selects nothing now, but the
    // next reload() tries it again.
    m_selectedItem = item;
    const std::optional<int> row = m_dataSource->rowForItem(item);
    if (!row)
        return;
    // Selecting the row that is already selected reports nothing, as a click on it would not.
    if (m_hasReportedSelection && m_dataSource->currentSelection() == item)
        return;
    m_dataSource->selectRow(*row);
    // With margins of 0 the area scrolls just far enough to show the row, and not at all when it
    // is in view.
    if (QWidget *rowWidget = m_outlineView->rowWidget(*row))
        m_scrollArea->ensureWidgetVisible(rowWidget, 0, 0);
}

void SidebarViewController::sidebarDidSelectItem(const SidebarItem &item) {
    // Both fields are set before the delegate is told, so a delegate that asks for selectedItem()
    // gets the new one.
    m_selectedItem = item;
    m_hasReportedSelection = true;
    if (m_delegate)
        m_delegate->sidebarViewControllerDidSelectItem(item);
}

void SidebarViewController::sidebarDidRequestNewFolder() {
    if (m_delegate)
        m_delegate->sidebarViewControllerDidRequestNewFolder();
}

void SidebarViewController::sidebarDidRequestRenameFolder(const Uuid &folderID) {
    if (m_delegate)
        m_delegate->sidebarViewControllerDidRequestRenameFolder(folderID);
}

void SidebarViewController::sidebarDidRequestDeleteFolder(const Uuid &folderID) {
    if (m_delegate)
        m_delegate->sidebarViewControllerDidRequestDeleteFolder(folderID);
}

void SidebarViewController::sidebarDidRequestEmptyTrash() {
    if (m_delegate)
        m_delegate->sidebarViewControllerDidRequestEmptyTrash();
}

void SidebarViewController::handleLibraryDidOpen() {
    // reload() comes before the flag is cleared. The other way round, putting back the item
    // remembered from the previous library would get past the early return in selectItem() and
    // could be reported for the new one.
    reload();
    // Another library: "All" is reported afresh, whatever was selected before.
    m_hasReportedSelection = false;
    selectItem(SidebarItem::all());
}

void SidebarViewController::handleLibraryDidClose() {
    reload();
}

void SidebarViewController::handleAssetsDidChange() {
    // Changed assets alter the counts but not which rows exist, so the tree is kept; folders and
    // tags are rows themselves and need the full reload().
    m_dataSource->reloadCounts();
}

void SidebarViewController::handleFoldersDidChange() {
    reload();
}

void SidebarViewController::handleTagsDidChange() {
    reload();
}

} // namespace tarvel
