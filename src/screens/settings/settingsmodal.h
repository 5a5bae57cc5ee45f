#pragma once

#include "screens/settings/settingspages.h"
#include "shell/settingspanel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace tarvel {

class AppSettings;
class Clock;
class LibraryManager;
class NotificationCenter;
class SettingsTabButton;
class TarvelIconButton;
class TokenLabel;
class WorkingLibrarySettings;

// The settings screen in the shell's settings panel (780 by 560): a tab bar at the left (General, Library,
// AI & Search, Extension, About) and, at the right, the selected tab's title with a close button over a
// scrolling page. Each selection builds the tab's page afresh from its factory and deletes the one before,
// so no page state outlives a tab switch or the screen. The screen keeps the one working copy of the open
// library's settings that the pages edit. The close button and Esc close the panel.
//
// The composition root plugs it into the panel:
//   panel.setScreen([&](const SettingsScreenRequest &request) {
//       return new SettingsModal(request, {appSettings, libraryManager, notifications, clock, pages});
//   });
//
// A main-thread widget.
class SettingsModal final : public QWidget {
    Q_OBJECT

public:
    static constexpr int tabBarWidth = 200;

    struct Dependencies {
        AppSettings &appSettings;
        LibraryManager &libraryManager;
        NotificationCenter &notifications; // where the library manager posts
        Clock &clock;                      // fades the scroller
        SettingsPages pages;
    };

    SettingsModal(SettingsScreenRequest request, Dependencies dependencies, QWidget *parent = nullptr);
    ~SettingsModal() override;

    // The tabs of the bar, top to bottom; Sounds is never among them.
    static QList<SettingsTab> visibleTabs();

    SettingsTab selectedTab() const { return m_selectedTab; }
    // Shows `tab` with a new page (Sounds shows General).
    void selectTab(SettingsTab tab);

    QWidget *page() const { return m_page; }
    QList<SettingsTabButton *> tabButtons() const { return m_tabButtons; }
    SettingsTabButton *tabButton(SettingsTab tab) const;
    TarvelIconButton *closeButton() const { return m_closeButton; }
    QString headerTitle() const;
    QScrollArea *scrollArea() const { return m_scrollArea; }
    WorkingLibrarySettings &librarySettings() const { return *m_librarySettings; }

    // Asks the panel to close.
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildTabBar();
    QWidget *buildContentColumn();
    // Scrolls the page to show a control the keyboard reached in it.
    void revealKeyboardFocus(QWidget *focused);

    SettingsScreenRequest m_request;
    Dependencies m_dependencies;
    WorkingLibrarySettings *m_librarySettings = nullptr;
    std::unique_ptr<SettingsPageContext> m_pageContext; // handed to every page; lives as long as the screen
    SettingsTab m_selectedTab = SettingsTab::general;
    QList<SettingsTabButton *> m_tabButtons;
    TokenLabel *m_title = nullptr;
    TarvelIconButton *m_closeButton = nullptr;
    QWidget *m_headerDivider = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    QPointer<QWidget> m_page;
    // Cut as the screen goes: its widgets give the focus up while they are destroyed, after this class's part
    // of the object is gone.
    QMetaObject::Connection m_focusConnection;
};

} // namespace tarvel
