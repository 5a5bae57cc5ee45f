#pragma once

#include "shell/contentpane.h"
#include "browser/sidebar/sidebardelegates.h"
#include "browser/sidebar/sidebarservices.h"
#include "browser/libraryviewcontroller.h"
#include "model/sidebaritem.h"

#include <QPointer>

#include <optional>

class QScrollArea;

namespace tarvel {

class AppIconButton;
class SidebarDataSource;
class SidebarNotificationCards;
class SidebarOutlineView;

// The left pane of the main window: the sidebar outline in a scroll area, the settings button at the
// top right and a one-pixel border on the right. It keeps the outline in step with the open library
// through the library notifications, remembers the selected collection and selects it again after a
// rebuild, and forwards what the user asks for in the sidebar to its delegate, the shell.
class SidebarViewController final : public LibraryViewController,
                                    public SidebarPane,
                                    public SidebarSelectionDelegate {
    Q_OBJECT

public:
    // Space above the first row, where the settings button sits, and below the last.
    static constexpr int contentTopInset = 35;
    static constexpr int contentBottomInset = 16;
    static constexpr int contentSideInset = 10;
    static constexpr int minimumColumnWidth = 180;

    explicit SidebarViewController(SidebarServices services, QWidget *parent = nullptr);
    ~SidebarViewController() override;

    // Held weakly: the shell outlives the sidebar it shows.
    void setDelegate(SidebarViewControllerDelegate *delegate) { m_delegate = delegate; }

    // ---- SidebarPane ----
    // Selects the item's row; nothing when it has none (a folder that is gone).
    void selectItem(const SidebarItem &item) override;
    // The library switcher, the settings button, the outline (its rows move with the arrows, and its
    // section add buttons follow it) and the notification cards.
    QList<QWidget *> readingOrderRegions() const override;
    std::optional<SidebarItem> selectedItem() const { return m_selectedItem; }

    // Whether the settings can open: the settings button and the cards that open the settings are
    // enabled only then (none until told).
    void setSettingsAvailable(bool available);
    bool isSettingsAvailable() const { return m_settingsAvailable; }

    // Rebuilds the rows from the library and selects the remembered item again.
    void reload();
    // Redraws the rows (titles, counts, selection) without rebuilding them.
    void refreshOutline();

    SidebarDataSource &dataSource() const { return *m_dataSource; }
    SidebarOutlineView &outlineView() const { return *m_outlineView; }
    AppIconButton &settingsButton() const { return *m_settingsButton; }
    SidebarNotificationCards &notificationCards() const { return *m_cards; }

    // ---- SidebarSelectionDelegate ----
    void sidebarDidSelectItem(const SidebarItem &item) override;
    void sidebarDidRequestNewFolder() override;
    void sidebarDidRequestRenameFolder(const Uuid &folderID) override;
    void sidebarDidRequestDeleteFolder(const Uuid &folderID) override;
    void sidebarDidRequestEmptyTrash() override;

    void handleLibraryDidOpen() override;
    void handleLibraryDidClose() override;
    void handleAssetsDidChange() override;
    void handleFoldersDidChange() override;
    void handleTagsDidChange() override;

    QSize sizeHint() const override { return QSize(240, 400); }

protected:
    void viewDidLoad() override;
    void setupObservers() override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setupOutlineView();
    void setupTopActions();
    void layoutContent();

    SidebarServices m_services;
    SidebarViewControllerDelegate *m_delegate = nullptr;
    SidebarDataSource *m_dataSource;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_scrollContent = nullptr;
    SidebarOutlineView *m_outlineView = nullptr;
    AppIconButton *m_settingsButton = nullptr;
    SidebarNotificationCards *m_cards = nullptr;
    std::optional<SidebarItem> m_selectedItem;
    // Whether the outline has a selection of its own yet: the first selection is always reported, so
    // the content shows "All" at launch.
    bool m_hasReportedSelection = false;
    bool m_settingsAvailable = false;
};

} // namespace tarvel
