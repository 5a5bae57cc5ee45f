// Dragging grid assets out: their files for other applications (copy only, so a file manager can never
// take a file out of the library) and their ids in the private format for the sidebar.
#include "browser/grid/assetgridcontentview.h"

#include "browser/grid/assetgridview.h"
#include "browser/grid/assetidsmime.h"
#include "browser/grid/gridcolors.h"
#include "browser/grid/gridsymbols.h"
#include "design/fonts.h"
#include "library/librarymanager.h"
#include "library/thumbnailcache.h"

#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {
namespace {

constexpr double dragImageSide = 200;
constexpr double dragCornerRadius = 8;

} // namespace

// Keeps the frame's proportions: a 300 by 150 frame has aspect 2 and gives 200 by 100, and a 150
// by 300 frame has aspect 0.5 and gives 100 by 200. A frame without height gives a square, as the
// division would fail.
QSizeF AssetGridContentView::dragImageSize(const QRectF &frame) {
    if (frame.height() <= 0)
        return {dragImageSide, dragImageSide};
    const double aspect = frame.width() / frame.height();
    return aspect >= 1 ? QSizeF(dragImageSide, dragImageSide / aspect) : QSizeF(dragImageSide * aspect, dragImageSide);
}

// All drawing is in logical units. At scale 2 a size of 200 by 100 needs 400 by 200 pixels, and
// the device pixel ratio, set before the painter starts, maps one onto the other.
QPixmap AssetGridContentView::makeDragImage(const QImage &thumbnail, qsizetype count, QSizeF size, double scale) {
    QPixmap pixmap((size * scale).toSize());
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(0, 0), size);
    QPainterPath clip;
    clip.addRoundedRect(bounds, dragCornerRadius, dragCornerRadius);
    painter.setClipPath(clip);
    if (!thumbnail.isNull()) {
        // Aspect fill, centred.
        const QSizeF filled = QSizeF(thumbnail.size()).scaled(size, Qt::KeepAspectRatioByExpanding);
        // A square thumbnail of 100 in a size of 200 by 100 grows to 200 by 200 and is drawn from
        // y = -50; the clip cuts off what sticks out above and below.
        painter.drawImage(QRectF(bounds.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), thumbnail);
    } else {
        const QPixmap symbol = gridSymbol(QStringLiteral("photo"), 32, Qt::gray, scale);
        if (!symbol.isNull()) {
            painter.setOpacity(0.5);
            painter.drawPixmap(QRectF(bounds.center() - QPointF(16, 16), QSizeF(32, 32)), symbol, QRectF(symbol.rect()));
            painter.setOpacity(1);
        }
    }
    // The outline and badge are drawn unclipped. The outline is inset by half its width, so the 1
    // wide line stays wholly inside the picture.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 38), 1));
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), dragCornerRadius, dragCornerRadius);

    if (count >= 2) {
        const QFont font = fonts::system(12, QFont::DemiBold);
        const QString text = QString::number(count);
        // At least 22 wide, so that one digit still gets a pill: text 7 wide plus 12 is 19 and
        // becomes 22, while 20 gives 32.
        const double badgeWidth = std::max(QFontMetricsF(font).horizontalAdvance(text) + 12, 22.0);
        const QRectF badge(size.width() - badgeWidth - 6, 6, badgeWidth, 20);
        QPainterPath shadow;
        shadow.addRoundedRect(badge.translated(0, 1), 10, 10);
        painter.fillPath(shadow, QColor(0, 0, 0, 77));
        QPainterPath body;
        body.addRoundedRect(badge, 10, 10);
        painter.fillPath(body, controlAccentColor());
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    return pixmap;
}

// Collects the files of the selection, then runs the drag with its picture. mouseMoveEvent() calls
// it once per gesture.
void AssetGridContentView::beginAssetDrag() {
    const QList<Uuid> selection = m_gridView.selectionInDisplayOrder();
    if (selection.isEmpty())
        return;
    LibraryManager &library = services().library;
    // The table points into the list below, which therefore has to live until the function ends;
    // `first` is still read for the thumbnail.
    QHash<Uuid, const Asset *> byID;
    const AssetList assets = library.assets.get();
    for (const Asset &asset : assets)
        byID.insert(asset.id, &asset);
    QList<QUrl> files;
    const Asset *first = nullptr;
    for (const Uuid &id : selection) {
        const Asset *asset = byID.value(id);
        const std::optional<QUrl> file = asset ? library.assetFileURL(*asset) : std::nullopt;
        if (!file)
            continue;
        files.append(*file);
        if (!first)
            first = asset;
    }
    // Leaves before anything is allocated. The dragging flag stays set until the button is
    // released, so the rest of the gesture does nothing.
    if (files.isEmpty())
        return;

    auto *data = new QMimeData;
    data->setUrls(files);
    // The ids cover the whole selection, also assets skipped above for lack of a file, so this
    // list can be longer than the URLs.
    data->setData(AssetIDsMime::format, AssetIDsMime::encode(selection));
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(data);
    if (const std::optional<QRectF> frame = m_gridView.layout().itemFrame(selection.first())) {
        const QImage thumbnail = services().thumbnailCache.image(first->id.toString()).value_or(QImage());
        const QSizeF size = dragImageSize(*frame);
        drag->setPixmap(makeDragImage(thumbnail, selection.size(), size, devicePixelRatioF()));
        if (m_dragStartPoint)
            drag->setHotSpot((*m_dragStartPoint - frame->topLeft()).toPoint());
    }
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    // The drag takes over the pointer and the release may not reach mouseReleaseEvent(), so the
    // gesture's state is cleared here as well.
    m_isDraggingAssets = false;
    m_dragSourceAssetID.reset();
}

} // namespace tarvel
