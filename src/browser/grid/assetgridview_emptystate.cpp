// The message the asset grid shows when it has nothing to show: a picture, a title, a subtitle and,
// when the owner supplies one, an action button.
#include "browser/grid/assetgridview.h"

#include "browser/grid/assetgridcontentview.h"
#include "browser/grid/emptystateillustration.h"
#include "browser/grid/gridsymbols.h"
#include "design/appbutton.h"
#include "design/appearance.h"
#include "design/fonts.h"
#include "design/tokencolors.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tarvel {
namespace {

// Height of the sidebar pictures in the noAssets state, and the least height
// searchIllustrationHeight gives the pictures of the other states.
constexpr int illustrationHeight = 160;
constexpr int symbolSize = 32;
// Subtracted from the vertical centre in placeEmptyState, so the block sits a little above the
// middle of the document.
constexpr int raisedAboveCentre = 32;

struct EmptyStateTexts {
    QString title;
    QString subtitle;
};

// There is no default case, so a compiler that checks switches over enums can point out a kind
// added later. The return after the switch covers a value outside the enumerators and leaves both
// texts empty.
EmptyStateTexts textsFor(const SidebarItem &item) {
    switch (item.kind) {
    case SidebarItem::Kind::folder:
        return {QStringLiteral("This folder is empty"), QStringLiteral("Drag files here or assign this folder during import")};
    case SidebarItem::Kind::tag:
        return {QStringLiteral("No files with this tag yet"), QStringLiteral("Tag files to group related assets here")};
    case SidebarItem::Kind::library:
        return {QStringLiteral("Your library is empty"), QStringLiteral("Import files to start building your Tarvel")};
    case SidebarItem::Kind::favorites:
        return {QStringLiteral("No favorites yet"), QStringLiteral("Favorite your files to access them quickly")};
    case SidebarItem::Kind::recent:
        return {QStringLiteral("Nothing recent yet"), QStringLiteral("Newly imported files will appear here")};
    case SidebarItem::Kind::untagged:
        return {QStringLiteral("All files are tagged"), QStringLiteral("Any file without tags will show up here")};
    case SidebarItem::Kind::trash:
        return {QStringLiteral("Trash is empty"), QStringLiteral("Deleted files will appear here")};
    }
    return {};
}

// An empty name is a valid answer: a tag has no picture name, but symbolName still gives it a
// symbol, which keeps the picture label visible in updateEmptyStateContent.
QString illustrationName(const SidebarItem &item) {
    switch (item.kind) {
    case SidebarItem::Kind::folder:
        return QStringLiteral("folder");
    case SidebarItem::Kind::tag:
        return {};
    case SidebarItem::Kind::library:
        return QStringLiteral("all");
    case SidebarItem::Kind::favorites:
        return QStringLiteral("favorites");
    case SidebarItem::Kind::recent:
        return QStringLiteral("recent");
    case SidebarItem::Kind::untagged:
        return QStringLiteral("untagged");
    case SidebarItem::Kind::trash:
        return QStringLiteral("trash");
    }
    return {};
}

QString symbolName(const SidebarItem &item) {
    switch (item.kind) {
    case SidebarItem::Kind::folder:
        return QStringLiteral("folder.fill");
    case SidebarItem::Kind::tag:
        return QStringLiteral("circle.fill");
    case SidebarItem::Kind::library:
        return QStringLiteral("circle.grid.2x2.fill");
    case SidebarItem::Kind::favorites:
        return QStringLiteral("heart.fill");
    case SidebarItem::Kind::recent:
        return QStringLiteral("clock.fill");
    case SidebarItem::Kind::untagged:
        return QStringLiteral("tag.fill");
    case SidebarItem::Kind::trash:
        return QStringLiteral("trash.fill");
    }
    return {};
}

// The height that makes the search picture as wide as the favourites picture is at 160.
int searchIllustrationHeight(QSizeF search) {
    const QSizeF favorites = emptyStateIllustrationSize;
    // Works from proportions: if the reference size were 200 by 100, the width to match would be 2
    // * 160 = 320, and a square search picture would get height 320.
    const double width = favorites.width() / std::max(favorites.height(), 1.0) * illustrationHeight;
    const double target = std::max(std::round(width), 1.0);
    // The lower bounds keep both divisions defined when a size has a zero side.
    const double ratio = std::max(search.width() / std::max(search.height(), 1.0), 0.001);
    // The height never drops below 160, so a picture with wider proportions than the reference
    // comes out wider than the target instead of shrinking.
    return std::max(int(std::round(target / ratio)), illustrationHeight);
}

// Plain text keeps Qt from reading a string that looks like markup as rich text. The colour is
// left to updateEmptyStateContent, because it depends on the current appearance.
QLabel *makeLabel(QWidget *parent, const QFont &font) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(font);
    return label;
}

} // namespace

// Builds the widgets on the first call and reuses them until hideEmptyState deletes them; later
// calls just refresh texts, picture and button. The mode, sidebar item and action title are read
// during the call, so set them first.
void AssetGridView::showEmptyState() {
    if (!m_emptyState) {
        m_emptyState = new QWidget(m_contentView);
        auto *stack = new QVBoxLayout(m_emptyState);
        stack->setContentsMargins(16, 0, 16, 0);
        stack->setSpacing(0);
        m_emptyStatePicture = new QLabel(m_emptyState);
        m_emptyStatePicture->setAlignment(Qt::AlignCenter);
        // The pixmap is stretched to the label's size, so the fixed size set later has to keep the
        // picture's proportions.
        m_emptyStatePicture->setScaledContents(true);
        m_emptyStateTitle = makeLabel(m_emptyState, fonts::system(18, QFont::Medium));
        m_emptyStateSubtitle = makeLabel(m_emptyState, fonts::system(13));
        m_emptyStateSpacer = new QWidget(m_emptyState);
        m_emptyStateSpacer->setFixedHeight(32);
        m_emptyStateSpacer->hide();
        m_emptyStateButton = new AppButton(QStringLiteral("Clear filters"), QString(), AppButtonVariant::primary,
                                           AppButtonSize::medium, AppButtonIconPosition::leading, m_emptyState);
        m_emptyStateButton->hide();
        // The handler is looked up at click time, so the owner can replace it while the button is
        // showing without connecting again.
        connect(m_emptyStateButton, &AppButton::clicked, this, [this] {
            if (emptyStateActionHandler)
                emptyStateActionHandler();
        });
        stack->addWidget(m_emptyStatePicture, 0, Qt::AlignHCenter);
        stack->addSpacing(36);
        stack->addWidget(m_emptyStateTitle);
        stack->addSpacing(4);
        stack->addWidget(m_emptyStateSubtitle);
        stack->addSpacing(24);
        stack->addWidget(m_emptyStateSpacer);
        stack->addWidget(m_emptyStateButton, 0, Qt::AlignHCenter);
        // Texts take the token colours of the current appearance, again after each change.
        connect(&Appearance::shared(), &Appearance::changed, m_emptyState, [this] { updateEmptyStateContent(); });
        // A child created under a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_emptyState->show();
    }
    updateEmptyStateContent();
    updateEmptyStateAction();
}

void AssetGridView::updateEmptyStateContent() {
    if (!m_emptyState || emptyStateMode == EmptyStateMode::none)
        return;
    // Strings left empty carry meaning: loading sets just the title, which hides the subtitle and
    // the picture further down.
    QString title, subtitle, illustration, symbol;
    switch (emptyStateMode) {
    case EmptyStateMode::none:
        return;
    case EmptyStateMode::noAssets: {
        const EmptyStateTexts texts = textsFor(currentSidebarItem);
        title = texts.title;
        subtitle = texts.subtitle;
        illustration = illustrationName(currentSidebarItem);
        symbol = symbolName(currentSidebarItem);
        break;
    }
    case EmptyStateMode::noResults:
        title = QStringLiteral("No results found");
        subtitle = QStringLiteral("Try different keywords or clear filters");
        illustration = QStringLiteral("searching");
        symbol = QStringLiteral("magnifyingglass");
        break;
    case EmptyStateMode::noMatchingAssets:
        title = QStringLiteral("No matching assets");
        subtitle = QStringLiteral("Adjust or clear filters to see more files");
        illustration = QStringLiteral("searching");
        symbol = QStringLiteral("line.3.horizontal.decrease.circle");
        break;
    case EmptyStateMode::searching:
        title = QStringLiteral("Searching...");
        subtitle = QStringLiteral("Looking for matches");
        illustration = QStringLiteral("searching");
        symbol = QStringLiteral("magnifyingglass");
        break;
    case EmptyStateMode::loading:
        // A library whose assets are still being read is not empty: a quiet line, no picture, until they come.
        title = QStringLiteral("Loading…");
        break;
    }

    const double scale = devicePixelRatioF();
    const QPixmap picture = emptyStateIllustration(illustration, scale);
    m_emptyStatePicture->setVisible(!illustration.isEmpty() || !symbol.isEmpty());
    m_emptyStateSubtitle->setVisible(!subtitle.isEmpty());
    if (!picture.isNull()) {
        // The size in logical units, so a 640 by 320 pixel pixmap with ratio 2 counts as 320 by
        // 160 and looks equally large on every screen.
        const QSizeF size = picture.deviceIndependentSize();
        const int height = emptyStateMode == EmptyStateMode::noAssets ? illustrationHeight
                                                                      : searchIllustrationHeight(size);
        // Width follows from the chosen height: a 300 by 200 picture at height 160 becomes 240
        // wide.
        const int width = std::max(1, int(std::round(size.width() / std::max(size.height(), 1.0) * height)));
        m_emptyStatePicture->setPixmap(picture);
        m_emptyStatePicture->setFixedSize(width, height);
    } else {
        // The colour is fixed into the pixmap here, so a change of appearance needs a fresh one;
        // the connection made in showEmptyState brings that about by calling this method again.
        m_emptyStatePicture->setPixmap(
            gridSymbol(symbol, symbolSize, colors::contentStrong().resolve(), scale));
        m_emptyStatePicture->setFixedSize(symbolSize, symbolSize);
    }
    m_emptyStateTitle->setText(title);
    m_emptyStateSubtitle->setText(subtitle);
    QPalette titlePalette = m_emptyStateTitle->palette();
    titlePalette.setColor(QPalette::WindowText, colors::contentStrong().resolve());
    m_emptyStateTitle->setPalette(titlePalette);
    QPalette subtitlePalette = m_emptyStateSubtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, colors::contentSubtle().resolve());
    m_emptyStateSubtitle->setPalette(subtitlePalette);
    placeEmptyState();
}

// Depends on the mode as well as on the title, so call it after changing either;
// updateEmptyStateContent does not touch the spacer or the button.
void AssetGridView::updateEmptyStateAction() {
    if (!m_emptyState)
        return;
    if (emptyStateActionTitle && !emptyStateActionTitle->isEmpty()) {
        m_emptyStateSpacer->hide();
        m_emptyStateButton->setTitle(*emptyStateActionTitle);
        m_emptyStateButton->setEnabled(true);
        m_emptyStateButton->show();
    } else {
        // In these modes the spacer takes up 32 in place of the button. Without it the block is 32
        // shorter and, being centred, its top starts 16 lower.
        m_emptyStateSpacer->setVisible(emptyStateMode == EmptyStateMode::noAssets ||
                                       emptyStateMode == EmptyStateMode::noResults ||
                                       emptyStateMode == EmptyStateMode::searching);
        m_emptyStateButton->hide();
        m_emptyStateButton->setEnabled(false);
    }
    placeEmptyState();
}

void AssetGridView::hideEmptyState() {
    if (!m_emptyState)
        return;
    // Deleting the container also deletes its child widgets and ends the appearance connection,
    // which has it as context. The pointers must then be cleared, since isShowingEmptyState and
    // the text getters test them for null.
    delete m_emptyState;
    m_emptyState = nullptr;
    m_emptyStatePicture = nullptr;
    m_emptyStateTitle = nullptr;
    m_emptyStateSubtitle = nullptr;
    m_emptyStateSpacer = nullptr;
    m_emptyStateButton = nullptr;
}

// The container is placed by hand, not by a layout of the content view, so this has to run again
// whenever the texts, the picture, the button or the document's size change.
void AssetGridView::placeEmptyState() {
    if (!m_emptyState)
        return;
    m_emptyState->adjustSize();
    const QSize size = m_emptyState->sizeHint();
    const QRect document = m_contentView->rect();
    // With a document of 800 by 600 and a block of 300 by 280, the integer centre is (399, 299),
    // which puts the top left corner at (249, 127).
    m_emptyState->setGeometry(document.center().x() - size.width() / 2,
                              document.center().y() - raisedAboveCentre - size.height() / 2, size.width(),
                              size.height());
}

QString AssetGridView::emptyStateTitle() const {
    return m_emptyStateTitle ? m_emptyStateTitle->text() : QString();
}

QString AssetGridView::emptyStateSubtitle() const {
    return m_emptyStateSubtitle ? m_emptyStateSubtitle->text() : QString();
}

// isHidden reports the button's own state, whereas isVisible would also be false while the window
// or another ancestor is not on screen.
bool AssetGridView::isEmptyStateActionShown() const {
    return m_emptyStateButton && !m_emptyStateButton->isHidden();
}

} // namespace tarvel
