// A group of identical files in the duplicates screen.

#include "screens/modals/duplicategrouprow.h"

#include "screens/modals/bytecounttext.h"
#include "screens/modals/duplicateassetrow.h"
#include "screens/modals/duplicateselection.h"
#include "screens/modals/thumbnailview.h"
#include "design/controlkeys.h"
#include "design/design.h"
#include "design/elidedlabel.h"
#include "design/keyboardfocusring.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"
#include "platform/countedtext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int headerSpacing = 12;
constexpr int groupRowSidePadding = 16;
constexpr int groupRowVerticalPadding = 10;
constexpr int chevronSize = 10;
// The chevron keeps this width whichever icon it shows, so the thumbnail beside it stays put when
// the group opens or closes.
constexpr int chevronFrame = 12;
constexpr int groupRowThumbnailSide = 40;
constexpr int groupRowTextSpacing = 2;
// Indents the copies' rows inside the band. The shading still starts at the left edge, because
// paintEvent fills the band's whole geometry.
constexpr int bandInset = 40;
constexpr double bandOpacity = 0.5;

} // namespace

// A group of three gives two copies; a group of one or none gives an empty list. The rows, the
// header's count and the modal's Select All share this cut, so they agree on what a copy is.
QList<Asset> DuplicateGroupRow::duplicateAssets(const DuplicateGroup &group) {
    return group.assets.isEmpty() ? QList<Asset>() : group.assets.mid(1);
}

QString DuplicateGroupRow::duplicateCountText(qsizetype count) {
    return countedText(count, QCoreApplication::translate("DuplicatesModal", "duplicate"),
                       QCoreApplication::translate("DuplicatesModal", "duplicates"));
}

// The row owns its group but holds the manager, the loader and the selection by reference, so
// those three must outlive it.
DuplicateGroupRow::DuplicateGroupRow(LibraryManager &manager, ThumbnailLoader &loader, DuplicateGroup group,
                                     bool isExpanded, DuplicateSelection &selection,
                                     std::function<void()> onToggleExpand, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_loader(loader)
    , m_group(std::move(group))
    , m_selection(selection)
    , m_onToggleExpand(std::move(onToggleExpand)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    layout->addWidget(m_header);
    m_band = new QWidget(this);
    auto *band = new QVBoxLayout(m_band);
    band->setContentsMargins(bandInset, 0, 0, 0);
    band->setSpacing(0);
    layout->addWidget(m_band);
    m_band->hide();
    connect(&m_selection, &DuplicateSelection::changed, this, &DuplicateGroupRow::refreshSelection);
    // Comes last: it sets the chevron's icon, may add rows to the band's layout and shows or hides
    // the band, so all of these must exist.
    setExpanded(isExpanded);
}

void DuplicateGroupRow::buildHeader() {
    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    // Tab can reach the header, but a click does not give it the focus.
    m_header->setFocusPolicy(Qt::TabFocus);
    m_headerFocusRing = new KeyboardFocusRing(m_header);
    m_header->installEventFilter(this);
    auto *layout = new QHBoxLayout(m_header);
    layout->setContentsMargins(groupRowSidePadding, groupRowVerticalPadding, groupRowSidePadding,
                               groupRowVerticalPadding);
    layout->setSpacing(headerSpacing);
    m_chevron = new TokenIcon(QStringLiteral("chevron.right"), chevronSize, colors::contentMuted(), m_header);
    m_chevron->setFixedWidth(chevronFrame);
    layout->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // A group without assets has no kept file to show. A stretch then takes the place of the texts
    // and keeps the count at the trailing edge.
    if (!m_group.assets.isEmpty()) {
        const Asset &kept = m_group.assets.first();
        layout->addWidget(new ThumbnailView(m_manager, m_loader, kept, groupRowThumbnailSide, m_header), 0,
                          Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(groupRowTextSpacing);
        auto *name = new ElidedLabel(fonts::system(13, QFont::Medium), colors::contentStrong(), Qt::ElideRight, m_header);
        name->setText(kept.name);
        texts->addWidget(name);
        texts->addWidget(new TokenLabel(QCoreApplication::translate("DuplicatesModal", "Save ") +
                                            byteCountText(m_group.potentialSavings()),
                                        fonts::system(11), colors::contentSubtle(), m_header));
        layout->addLayout(texts, 1);
    } else {
        layout->addStretch();
    }
    layout->addWidget(new TokenLabel(duplicateCountText(duplicateAssets(m_group).size()), fonts::system(12),
                                     colors::contentSubtle(), m_header),
                      0, Qt::AlignVCenter);
    // Has to follow the creation of the children, since it covers those that exist now. With them
    // transparent to the mouse, a click on the name or thumbnail lands on the header itself and
    // reaches eventFilter.
    for (QWidget *child : m_header->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DuplicateGroupRow::buildAssetRows() {
    for (const Asset &asset : duplicateAssets(m_group)) {
        const Uuid id = asset.id;
        // The initial state is read from the selection because Select All may have picked this
        // copy while the group was still closed. A toggle changes the shared selection, whose
        // signal then updates the rows through refreshSelection. The id is captured by value, as
        // the asset list is a temporary.
        auto *row = new DuplicateAssetRow(m_manager, m_loader, asset, m_selection.contains(id),
                                          [this, id] { m_selection.toggle(id); }, m_band);
        m_band->layout()->addWidget(row);
        m_assetRows.append(row);
    }
}

// An empty row list stands for "not built yet". Collapsing hides the band and keeps its rows, so
// opening the group again reuses them.
void DuplicateGroupRow::setExpanded(bool expanded) {
    m_isExpanded = expanded;
    m_chevron->setIconName(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    if (expanded && m_assetRows.isEmpty())
        buildAssetRows();
    m_band->setVisible(expanded);
}

void DuplicateGroupRow::refreshSelection() {
    for (DuplicateAssetRow *row : std::as_const(m_assetRows))
        row->setSelected(m_selection.contains(row->assetID()));
}

// Turns clicks and keys on the header into a request through m_onToggleExpand. The row does not
// change its own state here; the owner answers by calling setExpanded.
bool DuplicateGroupRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The header still gets the release when the pointer has left it after the press, so
        // testing the position lets the user drag off to cancel.
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()) &&
            m_onToggleExpand)
            m_onToggleExpand();
        return true;
    }
    if (watched == m_header && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!isPressKey(*key))
            return false;
        // Holding the key down toggles once: repeats are consumed below without calling the
        // callback.
        if (!key->isAutoRepeat() && m_onToggleExpand)
            m_onToggleExpand();
        return true;
    }
    // The header paints nothing of its own, and its children sit inside its padding, clear of the ring.
    if (watched == m_header && event->type() == QEvent::Paint && m_headerFocusRing->isShown()) {
        // Painting on the header from here is allowed because its paint event is being delivered.
        // The painter ends with this block, before the header handles the event itself.
        QPainter painter(m_header);
        m_headerFocusRing->paint(painter, m_header->rect(), 6);
    }
    return QWidget::eventFilter(watched, event);
}

void DuplicateGroupRow::paintEvent(QPaintEvent *) {
    if (!m_isExpanded)
        return;
    QPainter painter(this);
    QColor band = colors::surfaceCanvas().resolve();
    // Scales the colour's own alpha instead of replacing it: 0.8 becomes 0.4.
    band.setAlphaF(band.alphaF() * bandOpacity);
    painter.fillRect(m_band->geometry(), band);
}

} // namespace tarvel
