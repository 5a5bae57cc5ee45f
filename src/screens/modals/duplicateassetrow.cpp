// A duplicate's row in the duplicates screen.

#include "screens/modals/duplicateassetrow.h"

#include "screens/modals/bytecounttext.h"
#include "screens/modals/thumbnailview.h"
#include "design/controlkeys.h"
#include "design/design.h"
#include "design/elidedlabel.h"
#include "design/keyboardfocusring.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int rowSpacing = 12;
constexpr int sidePadding = 16;
constexpr int verticalPadding = 8;
constexpr int checkboxSize = 16;
constexpr int thumbnailSide = 48;
constexpr int textSpacing = 2;
constexpr int detailSpacing = 8;

} // namespace

// A 3000000-byte image of 1920 by 1080 gives "3.0 MB", "1920 × 1080" and its date with the time,
// in that order. The date added is converted to local time first, as the day itself can differ
// between time zones.
QStringList DuplicateAssetRow::detailTexts(const Asset &asset) {
    const QLocale locale;
    return {byteCountText(asset.fileSize),
            QString::number(asset.width) + QStringLiteral(" \u00D7 ") + QString::number(asset.height),
            locale.toString(asset.dateAdded.toLocalTime().date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                locale.toString(asset.dateAdded.toLocalTime().time(), QLocale::ShortFormat)};
}

// Copies what it shows from the asset and keeps only the id, so later changes to the asset don't
// reach the name or details.
DuplicateAssetRow::DuplicateAssetRow(LibraryManager &manager, ThumbnailLoader &loader, const Asset &asset,
                                     bool isSelected, std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent)
    , m_assetID(asset.id)
    , m_onToggle(std::move(onToggle))
    , m_focusRing(new KeyboardFocusRing(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(sidePadding, verticalPadding, sidePadding, verticalPadding);
    layout->setSpacing(rowSpacing);
    // Starts without an icon name; setSelected() at the end of the constructor supplies the icon
    // and colour.
    m_checkbox = new TokenIcon(QString(), checkboxSize, colors::contentMuted(), this);
    // Lets clicks on the checkbox fall through to the row, which handles the toggle.
    m_checkbox->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_checkbox, 0, Qt::AlignVCenter);
    layout->addWidget(new ThumbnailView(manager, loader, asset, thumbnailSide, this), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    auto *name = new ElidedLabel(fonts::system(12, QFont::Medium), colors::contentStrong(), Qt::ElideRight, this);
    name->setText(asset.name);
    texts->addWidget(name);
    auto *details = new QHBoxLayout;
    details->setSpacing(detailSpacing);
    for (const QString &text : detailTexts(asset))
        details->addWidget(new TokenLabel(text, fonts::system(11), colors::contentSubtle(), this));
    details->addStretch();
    texts->addLayout(details);
    // The texts take all the spare width, and a longer name is elided.
    layout->addLayout(texts, 1);
    setSelected(isSelected);
}

// Changes only the look and the stored state. It doesn't call m_onToggle, so the owner can call it
// from inside that callback without a loop.
void DuplicateAssetRow::setSelected(bool selected) {
    m_isSelected = selected;
    m_checkbox->setIconName(selected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"));
    m_checkbox->setColor(selected ? colors::actionsPrimaryDefault() : colors::contentMuted());
}

void DuplicateAssetRow::mouseReleaseEvent(QMouseEvent *event) {
    // Toggles on release, and only inside the row, so dragging off before letting go cancels the
    // click. The row reports the click without flipping its own state; the owner does that through
    // setSelected(). The callback must leave the row alive, as the base call follows.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onToggle)
        m_onToggle();
    QWidget::mouseReleaseEvent(event);
}

void DuplicateAssetRow::keyPressEvent(QKeyEvent *event) {
    if (!isPressKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the repeat test, so repeats of a held key are also consumed here and don't
    // reach the parent.
    event->accept();
    // Holding the key toggles once; otherwise the selection would flicker with each repeat.
    if (!event->isAutoRepeat() && m_onToggle)
        m_onToggle();
}

void DuplicateAssetRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    m_focusRing->paint(painter, rect(), 6);
}

} // namespace tarvel
