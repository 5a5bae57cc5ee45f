// A library of the Library tab's list.

#include "screens/settings/libraryrow.h"

#include "browser/inspector/activityspinner.h"
#include "design/appiconbutton.h"
#include "design/design.h"
#include "design/elidedlabel.h"
#include "design/iconlibrary.h"
#include "design/paintedbutton.h"
#include "design/tokenmenu.h"
#include "screens/settings/libraryiconsolid.h"
#include "screens/settings/menuiconlabel.h"
#include "screens/settings/tarvelbadge.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int libraryRowSpacing = 10;
constexpr int libraryRowVerticalPadding = 10;
constexpr int minimumIconSide = 24;
constexpr int menuButtonSize = 24;
constexpr int menuIconSize = 14;
constexpr int menuItemIconSize = 16;

// The row's menu button: the round menu face, lit under the pointer; a click opens the menu under it.
class RowMenuButton final : public PaintedButton {
public:
    explicit RowMenuButton(QWidget *parent)
        : PaintedButton(ClickOn::press, HoverRule::followsPointer, parent)
        , m_face(new MenuIconLabel(menuButtonSize, menuIconSize, this)) {
        setFixedSize(menuButtonSize, menuButtonSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void hoverChanged() override { m_face->setHovered(isHovered()); }

private:
    MenuIconLabel *m_face;
};

} // namespace

LibraryRow::LibraryRow(const Library &library, bool isCurrentLibrary, std::optional<qsizetype> assetCount,
                       bool isSwitching, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_countText(assetCountText(assetCount))
    , m_actions(std::move(actions)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, libraryRowVerticalPadding, 0, libraryRowVerticalPadding);
    layout->setSpacing(libraryRowSpacing);
    QWidget *titleStack = buildTitleStack();
    // The icon is as tall as the name and count together, and never under 24.
    m_icon = new LibraryIconSolid(library.color, std::max(minimumIconSide, titleStack->sizeHint().height()), this);
    layout->addWidget(m_icon);
    layout->addWidget(titleStack, 1);

    if (isSwitching) {
        m_spinner = new ActivitySpinner(this);
        m_spinner->start();
        layout->addWidget(m_spinner);
        return;
    }
    if (isCurrentLibrary) {
        m_activeBadge = new TarvelBadge(tr("Active"), TarvelBadgeVariant::success, QString(), this);
        layout->addWidget(m_activeBadge);
    }
    m_folderButton = new AppIconButton(QString(), QStringLiteral("openfolder"), AppIconButtonVariant::ghost,
                                       AppIconButtonSize::small, this);
    m_folderButton->setToolTip(tr("Show in File Manager"));
    m_folderButton->setAccessibleName(tr("Show in File Manager"));
    connect(m_folderButton, &AppIconButton::clicked, this, [this] {
        if (m_actions.showFolder)
            m_actions.showFolder();
    });
    layout->addWidget(m_folderButton);
    m_menuButton = new RowMenuButton(this);
    m_menuButton->setAccessibleName(tr("Library Actions"));
    layout->addWidget(m_menuButton);
    buildMenu(isCurrentLibrary);
}

QString LibraryRow::assetCountText(std::optional<qsizetype> count) {
    if (!count)
        return tr("— assets");
    if (*count == 0)
        return tr("No assets");
    if (*count == 1)
        return tr("1 asset");
    return tr("%1 assets").arg(*count);
}

QString LibraryRow::nameText() const { return m_library.name; }

QString LibraryRow::countText() const { return m_countText; }

QString LibraryRow::shownName() const { return m_name->shownText(); }

const QWidget *LibraryRow::nameLabel() const { return m_name; }

QWidget *LibraryRow::buildTitleStack() {
    auto *stack = new QWidget(this);
    stack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Each label cuts its text at the width it has when it draws: the row's own first sizes come before
    // the layout has given the labels theirs.
    m_name = new ElidedLabel(fonts::system(12, QFont::Medium), colors::contentStrong(), Qt::ElideRight, stack);
    m_name->setText(m_library.name);
    m_count = new ElidedLabel(fonts::system(11), colors::contentSubtle(), Qt::ElideMiddle, stack);
    m_count->setText(m_countText);
    for (ElidedLabel *label : {m_name, m_count}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout->addWidget(label);
    }
    return stack;
}

void LibraryRow::buildMenu(bool isCurrentLibrary) {
    auto *menu = new TokenMenu(this);
    m_menu = menu;
    const auto call = [this](std::function<void()> Actions::*action) {
        return [this, action] {
            if (m_actions.*action)
                (m_actions.*action)();
        };
    };
    // Each item carries its symbol, the destructive one (its text too) in the danger colour, tinted for the
    // look the menu opens in.
    QList<std::pair<QAction *, QString>> symbols;
    const auto add = [&](const QString &title, const QString &symbol, std::function<void()> Actions::*action,
                         bool destructive = false) {
        QAction *item = destructive ? menu->addDestructiveAction(title) : menu->addAction(title);
        connect(item, &QAction::triggered, this, call(action));
        symbols.append({item, symbol});
    };
    if (!isCurrentLibrary) {
        add(tr("Switch to Library"), QStringLiteral("arrow.right.arrow.left"), &Actions::switchTo);
        m_menu->addSeparator();
    }
    add(tr("Edit Library"), QStringLiteral("pencil"), &Actions::edit);
    m_menu->addSeparator();
    add(tr("Delete Library"), QStringLiteral("trash"), &Actions::remove, /*destructive*/ true);
    const auto tintSymbols = [this, menu, symbols] {
        for (const auto &[item, symbol] : symbols) {
            const std::optional<Icon> icon = IconLibrary::shared().templateIcon(symbol);
            if (!icon)
                continue;
            const QColor tint =
                (menu->isDestructive(item) ? colors::actionsDangerDefault() : colors::contentStrong()).resolve();
            item->setIcon(QIcon(IconLibrary::shared().pixmap(*icon, menuItemIconSize, devicePixelRatioF(), tint)));
        }
    };
    // The button ends its row at the window's right: the menu hangs from its right edge, into the window. The
    // symbols go in first, as they widen the menu.
    connect(m_menuButton, &PaintedButton::clicked, this, [this, tintSymbols] {
        tintSymbols();
        const QPoint belowRightEdge(m_menuButton->width() - m_menu->sizeHint().width(), m_menuButton->height() + 2);
        m_menu->popup(m_menuButton->mapToGlobal(belowRightEdge));
    });
}

} // namespace tarvel
