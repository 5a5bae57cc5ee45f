// The settings screen: tab bar, header and the selected tab's page.

#include "screens/settings/settingsmodal.h"

#include "browser/grid/overlayscrollbar.h"
#include "design/design.h"
#include "design/lastinputorigin.h"
#include "design/tarveliconbutton.h"
#include "design/tokenlabel.h"
#include "library/librarymanager.h"
#include "screens/settings/settingstabbutton.h"
#include "screens/settings/workinglibrarysettings.h"
#include "shell/modalsurface.h"
#include "shell/tabstops.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tarvel {

namespace {
constexpr int tabBarTopPadding = 10;
constexpr int tabBarBottomPadding = 12;
constexpr int tabBarSidePadding = 10;
constexpr int tabButtonSpacing = 1;
constexpr int headerHorizontalPadding = 24;
constexpr int modalHeaderVerticalPadding = 16;
constexpr int pagePadding = 24;
constexpr int pageSpacing = 8;
constexpr int panelCornerRadius = 16;
// What shows above and below a control the keyboard reaches in a page that scrolls: its card's edge and
// the row beside it.
constexpr int revealMargin = 40;
} // namespace

SettingsModal::SettingsModal(SettingsScreenRequest request, Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_dependencies(std::move(dependencies)) {
    // The panel's size as the card first shows it: a window too small for it shrinks the card, and the page
    // scrolls.
    resize(SettingsPanel::size);
    m_librarySettings = new WorkingLibrarySettings(m_dependencies.libraryManager, m_dependencies.notifications,
                                                   m_request.librarySettings, this);
    m_pageContext = std::make_unique<SettingsPageContext>(
        SettingsPageContext{m_dependencies.appSettings, *m_librarySettings, m_request});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTabBar());
    layout->addSpacing(1); // the separator strip, painted
    layout->addWidget(buildContentColumn(), 1);
    connect(m_closeButton, &TarvelIconButton::clicked, this, &SettingsModal::close);
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget *, QWidget *now) { revealKeyboardFocus(now); });
    selectTab(m_request.tab);
}

SettingsModal::~SettingsModal() {
    disconnect(m_focusConnection);
    // Pages go first: their guards and observers must not see a half-destroyed screen.
    delete m_page;
}

QList<SettingsTab> SettingsModal::visibleTabs() {
    return {SettingsTab::general, SettingsTab::library, SettingsTab::ai, SettingsTab::webCapture, SettingsTab::about};
}

QWidget *SettingsModal::buildTabBar() {
    auto *bar = new QWidget(this);
    bar->setFixedWidth(tabBarWidth);
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(tabBarSidePadding, tabBarTopPadding, tabBarSidePadding, tabBarBottomPadding);
    layout->setSpacing(tabButtonSpacing);
    for (SettingsTab tab : visibleTabs()) {
        auto *button = new SettingsTabButton(tab, bar);
        connect(button, &SettingsTabButton::clicked, this, [this, tab] { selectTab(tab); });
        layout->addWidget(button);
        m_tabButtons.append(button);
    }
    layout->addStretch();
    return bar;
}

QWidget *SettingsModal::buildContentColumn() {
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(headerHorizontalPadding, modalHeaderVerticalPadding, headerHorizontalPadding,
                               modalHeaderVerticalPadding);
    m_title = new TokenLabel(QString(), fonts::system(15, QFont::Medium), colors::contentStrong(), column);
    m_closeButton = new TarvelIconButton(QString(), QStringLiteral("close"), TarvelIconButtonVariant::filled,
                                         TarvelIconButtonSize::small, column);
    m_closeButton->setAccessibleName(tr("Close"));
    header->addWidget(m_title, 1);
    header->addWidget(m_closeButton);
    layout->addLayout(header);

    m_headerDivider = new QWidget(column);
    m_headerDivider->setFixedHeight(1);
    layout->addWidget(m_headerDivider);

    m_scrollArea = new QScrollArea(column);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A knob over the page's padding that shows while the page scrolls, as the grid's does: the page keeps
    // the whole width, so a tab that scrolls has the same side padding as one that does not.
    (new OverlayScrollBar(m_dependencies.clock))->follow(*m_scrollArea);
    // The page draws on the panel's fill.
    m_scrollArea->viewport()->setAutoFillBackground(false);
    auto *pageHost = new QWidget;
    m_pageLayout = new QVBoxLayout(pageHost);
    m_pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    m_pageLayout->setSpacing(pageSpacing);
    m_pageLayout->addStretch();
    m_scrollArea->setWidget(pageHost);
    pageHost->setAutoFillBackground(false); // setWidget() turned it on
    layout->addWidget(m_scrollArea, 1);
    return column;
}

SettingsTabButton *SettingsModal::tabButton(SettingsTab tab) const {
    for (SettingsTabButton *button : m_tabButtons)
        if (button->tab() == tab)
            return button;
    return nullptr;
}

QString SettingsModal::headerTitle() const { return m_title->text(); }

void SettingsModal::selectTab(SettingsTab tab) {
    if (tab == SettingsTab::sounds)
        tab = SettingsTab::general;
    m_selectedTab = tab;
    for (SettingsTabButton *button : std::as_const(m_tabButtons))
        button->setSelected(button->tab() == tab);
    // The panel opens with the focus on the tab shown; Esc reaches the screen from there. Focus inside
    // the page that is about to go moves there too, or it would be left with no widget at all.
    setFocusProxy(tabButton(tab));
    if (m_page && m_page->isAncestorOf(QApplication::focusWidget()))
        tabButton(tab)->setFocus(Qt::OtherFocusReason);
    m_title->setText(settingsTabTitles.text(tab));

    delete m_page;
    const auto factory = m_dependencies.pages.find(tab);
    if (factory != m_dependencies.pages.end() && factory->second) {
        m_page = factory->second(*m_pageContext);
    }
    if (!m_page)
        m_page = new QWidget; // a tab whose page is not plugged in shows nothing
    m_pageLayout->insertWidget(0, m_page);
    m_scrollArea->verticalScrollBar()->setValue(0);
}

void SettingsModal::revealKeyboardFocus(QWidget *focused) {
    if (!focused || !m_page || !m_page->isAncestorOf(focused) || !LastInputOrigin::shared().wasKeyboard())
        return;
    // With the page's first or last control its top or its end shows: the text there (a card's title, the
    // embeddings count under the last model) has no control of its own that Tab could bring into view.
    const QList<QWidget *> stops = tabstops::in({m_page});
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    if (!stops.isEmpty() && focused == stops.last())
        bar->setValue(bar->maximum());
    else if (!stops.isEmpty() && focused == stops.first())
        bar->setValue(bar->minimum());
    else
        m_scrollArea->ensureWidgetVisible(focused, 0, revealMargin);
}

void SettingsModal::close() {
    if (m_request.close)
        m_request.close();
}

void SettingsModal::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintModalSurface(painter, rect());
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), panelCornerRadius, panelCornerRadius);
    painter.setClipPath(panel);
    painter.fillRect(QRect(0, 0, tabBarWidth, height()), colors::surfaceCanvas().resolve());
    painter.fillRect(QRect(tabBarWidth, 0, 1, height()), colors::borderInteractiveDefault().resolve());
    painter.setClipping(false);
    painter.fillRect(m_headerDivider->geometry().translated(m_headerDivider->parentWidget()->pos()),
                     colors::borderSubtle().resolve());
}

void SettingsModal::keyPressEvent(QKeyEvent *event) {
    // Keys reach the screen only while its panel is on top and holds the focus.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvel
