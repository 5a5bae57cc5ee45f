#pragma once

#include "browser/preview/graphconnection.h"
#include "platform/taskhandle.h"
#include "platform/uuid.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace tarvel {

class GraphScrollView;
class LibraryManager;
class ThumbnailLoader;

// The colours a node is painted with, resolved once per frame by the graph view.
struct GraphNodePalette {
    QColor placeholder; // the "photo" symbol shown until the thumbnail arrives
    QColor outerRing;   // the selection ring along the image's edge
    QColor innerRing;   // the band of page colour between the ring and the image
};

// One node of the similarity graph: the thumbnail of one asset clipped to a rounded rectangle that hugs
// the image, with a two-ring selection border. Not a widget: the graph view paints every node on its one
// canvas and hands each the mouse gestures made on it, which the node only reports through its callbacks
// (a click selects, a double click activates, a press and move of 2 units or more drags). The graph view
// decides everything that follows, frames included.
class GraphNodeView final : public QObject {
    Q_OBJECT

public:
    static constexpr double cornerRadius = 4;
    static constexpr double dragThreshold = 2;

    GraphNodeView(const Asset &asset, LibraryManager &library, ThumbnailLoader &loader, QObject *parent = nullptr);
    ~GraphNodeView() override;

    const Uuid &assetID() const { return m_assetID; }

    // Where the node shows now, in canvas units (animated by the graph view), and how opaque it is.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame) { m_frame = frame; }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha) { m_alpha = alpha; }

    // Shows the placeholder and loads the asset's small thumbnail; a load still running is dropped.
    void loadThumbnail(const Asset &asset);
    // The thumbnail, once loaded (null while the placeholder shows).
    const QImage &image() const { return m_image; }
    // Sets the image directly, as a finished load does, and reports it (onImageChanged).
    void setImage(const QImage &image);

    // The rectangle the image covers inside `frame` (aspect-fit; the placeholder counts as square).
    static QRectF imageRect(const QRectF &frame, QSizeF imageSize);
    QRectF displayedImageRect() const;

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    // Keeps the rings about one screen point wide at `magnification`; false when the width did not change.
    bool applyBorderWidth(double magnification);
    double borderWidth() const { return m_borderWidth; }
    // The corner radius of a rounded rectangle of `size` inset by `inset` (at most 4 − inset).
    static double ringRadius(QSizeF size, double inset);

    void paint(QPainter &painter, const GraphScrollView &scroll, const GraphNodePalette &palette);

    // ---- Mouse gestures, in canvas units (`canvasPoint`) and view points (`viewPoint`) ----
    void mousePressed(QPointF canvasPoint, QPointF viewPoint);
    void mouseDragged(QPointF canvasPoint, QPointF viewPoint);
    void mouseReleased(QPointF viewPoint, int clickCount);
    void rightMousePressed();

    std::function<void(const Uuid &)> onSelect;
    std::function<void(const Uuid &)> onActivate;
    std::function<void(const Uuid &, const QRectF &)> onDrag;
    std::function<void(const Uuid &)> onDragEnd;
    std::function<void(const Uuid &)> onRightClick;
    std::function<bool()> shouldPan;
    std::function<void(GraphPanPhase, QPointF)> onPanEvent;
    std::function<void()> onRequestFocus;
    // The node looks different: a thumbnail arrives whenever its load ends, after the graph last painted.
    std::function<void()> onImageChanged;

private:
    QCoro::Task<void> fetchThumbnail(Asset asset, CancellationToken token);
    bool pans() const { return shouldPan && shouldPan(); }

    const Uuid m_assetID;
    LibraryManager &m_library;
    ThumbnailLoader &m_loader;
    QRectF m_frame;
    double m_alpha = 0;
    QImage m_image;
    QPixmap m_scaledImage; // the image at the size last painted
    bool m_isSelected = false;
    double m_borderWidth = 1;
    std::optional<QPointF> m_dragStartPoint;
    std::optional<QRectF> m_dragStartFrame;
    bool m_isDragging = false;
    TaskHandle<void> m_thumbnailTask;
};

} // namespace tarvel
