#pragma once

#include "browser/grid/shownasset.h"
#include "model/asset.h"
#include "platform/uuid.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace tarvel {

// The direction of a neighbour query and of the grid's arrow keys.
enum class GridDirection { up = 0, down = 1, left = 2, right = 3 };

// Where every thumbnail of the asset grid goes. Assets are packed greedily into rows of the target height;
// every full row is then scaled to fill the width exactly, and the last row keeps the target height unless
// it would overflow. The layout then answers the grid's geometric questions: what lies in a rectangle (view
// recycling, rubber band), under a point (clicks), and next to an asset (arrow keys).
//
// Coordinates are the grid document's: x to the right, y downwards, the first row at the top. Nothing is
// rounded, so frames are fractional. Pure computation: no views, main thread, one instance per grid,
// rebuilt from scratch on every layout(). At 100,000 assets it is laid out on every list change and every
// resize step, so the frames live in one flat list in list order (a row is a range of it) and the only
// map is the one from an id to its position in the list. Assets inserted into the list (a capture) lay out
// again only the rows they change.
class JustifiedRowLayout final {
public:
    // Asset id → its place in the laid-out list counted from the end (0 for the last asset); for an id
    // listed twice, that of its later listing. Counted from the end, the places of the assets after an
    // insertion stay as they were: a capture shown first in a grid of 100,000 assets changes one place,
    // not every one. See placeFromEnd and positionAt.
    using Positions = QHash<Uuid, qsizetype>;
    static qsizetype placeFromEnd(qsizetype position, qsizetype count) { return count - 1 - position; }
    static qsizetype positionAt(qsizetype placeFromEnd, qsizetype count) { return count - 1 - placeFromEnd; }

    struct LayoutItem {
        Uuid assetID;
        QRectF frame;
        qint64 rowIndex = 0;

        bool operator==(const LayoutItem &) const = default;
    };

    struct Row {
        qsizetype firstItem = 0; // index into items(), left to right
        qsizetype itemCount = 0;
        double y = 0;      // top edge
        double height = 0; // shared by every item of the row

        double bottom() const { return y + height; }
    };

    static constexpr double spacing = 4;          // between items of a row and between rows
    static constexpr double padding = 16;         // left, right and bottom inset; default top inset
    static constexpr double tallAspect = 0.4;     // below this width/height an asset counts as tall
    static constexpr double tallHeightCap = 3000; // pixels a tall asset's height counts as at most
    // The narrowest and the widest a cell is laid out: a strip of 1 × 1,000,000,000 pixels still gets 8
    // pixels of a row at the smallest thumbnail size (80), and a wide one alone in a row of the narrowest
    // grid is still several pixels high. A panorama of 6000 × 100 keeps its aspect.
    static constexpr double narrowestAspect = 0.1;
    static constexpr double widestAspect = 64;
    static constexpr double rowTolerance = 20;    // up/down: items whose edge is this close share a row

    // The width/height ratio an asset is laid out with: 1 for missing dimensions, and for very tall assets
    // a height of at most 3000 pixels, so a full-page screenshot still gets a readable cell; never below
    // narrowestAspect nor above widestAspect, so every asset keeps a cell that can be seen and clicked (an
    // asset claiming 1,000,000 × 1 pixels had a cell a few millionths of a pixel high).
    static double displayAspect(const Asset &asset);

    // Replaces every result of the previous layout. An empty list or a width that is not positive (NaN
    // included) gives no rows and a content height of 0.
    void layout(const QList<Asset> &assets, double width, double targetHeight);
    // The same with the positions of `assets` built by the caller, who keeps them for its own lookups:
    // the layout shares them instead of building a second map.
    void layout(const QList<Asset> &assets, const Positions &positions, double width, double targetHeight);
    void layout(const QList<ShownAsset> &assets, const Positions &positions, double width, double targetHeight);
    // The same result as layout() for a list made of the one laid out last with assets inserted at
    // `insertedAt` (ascending positions in the new list), when the width, height and top padding are those
    // of the last layout: the rows before the first one the insertion changes are kept, and once a row
    // starts again where one started before, the rest are the earlier rows moved down. Otherwise a layout().
    void insert(const QList<Asset> &assets, const Positions &positions, const QList<qsizetype> &insertedAt,
                double width, double targetHeight);
    void insert(const QList<ShownAsset> &assets, const Positions &positions, const QList<qsizetype> &insertedAt,
                double width, double targetHeight);
    // Stops sharing the positions handed to the last layout until the next one: their owner is about to
    // change them in place, which a shared map would copy whole.
    void releasePositions() { m_positions = {}; }
    // The positions of a list, as layout() wants them.
    static Positions positionsOf(const QList<Asset> &assets);
    static Positions positionsOf(const QList<ShownAsset> &assets);

    // When set, the y of the first row instead of `padding`.
    std::optional<double> topPadding;

    const QList<Row> &rows() const { return m_rows; }
    // Every item in list order, an id listed twice at each of its positions.
    const QList<LayoutItem> &items() const { return m_items; }
    // Height of the laid-out content, bottom padding included.
    double contentHeight() const { return m_contentHeight; }
    // The frame of an asset; for an id listed twice, that of its later occurrence.
    std::optional<QRectF> itemFrame(const Uuid &assetID) const;
    std::optional<qint64> rowIndexOf(const Uuid &assetID) const;
    bool contains(const Uuid &assetID) const { return m_positions.contains(assetID); }
    qsizetype itemCount() const { return m_positions.size(); }

    // The ids whose frames intersect `rect`, row by row, left to right.
    QList<Uuid> visibleAssetIDs(const QRectF &rect) const;
    // The same set; callers treat it as unordered (the rubber band).
    QList<Uuid> itemsIntersecting(const QRectF &rect) const;
    // The asset whose frame holds the point (left and top edges inside, right and bottom edges outside).
    std::optional<Uuid> itemAt(const QPointF &point) const;
    // The nearest asset in `direction` from `from`; none at the edges of the grid or for an unknown id.
    std::optional<Uuid> neighbor(GridDirection direction, const Uuid &from) const;

private:
    // Packs the items from `first` on into rows from `y` down, greedily, to the end of the list. After each
    // full row, `resumeAt(next, y)` may end the packing where the next row would start (true).
    template <typename ResumeAt>
    void packRows(const QList<ShownAsset> &assets, qsizetype first, double y, ResumeAt resumeAt);
    // Appends the row of items [first, end) at `y`, scaled to fill the width when `justify`, else at the
    // target height unless they would overflow. `aspects` holds the display aspects from `aspectsFrom` on.
    void appendRow(const QList<ShownAsset> &assets, const std::vector<double> &aspects, qsizetype aspectsFrom,
                   qsizetype first, qsizetype end, bool justify, double y);
    // The item an id is laid out as, none when it is not laid out.
    const LayoutItem *itemFor(const Uuid &assetID) const;
    // The first row whose bottom is not above `y`.
    qsizetype firstRowReaching(double y) const;

    QList<Row> m_rows;
    QList<LayoutItem> m_items;
    Positions m_positions;
    double m_contentHeight = 0;
    // What the rows were laid out for: the width less the padding, the target height and the first row's y.
    double m_usable = 0;
    double m_targetHeight = 0;
    double m_top = 0;
};

} // namespace tarvel
