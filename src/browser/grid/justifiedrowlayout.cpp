/*
 * Packs assets into justified rows and answers geometric questions from the stored result. The
 * QList<Asset> overloads convert their list and forward it; layout() packs from the first item,
 * insert() from the first row that may change, and packRows closes each row through appendRow,
 * which extends the rows and the items together. Lookups by id go through the positions map,
 * lookups by place search the rows by their y. The positions must therefore describe the same list
 * as the items.
 */
#include "browser/grid/justifiedrowlayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tarvel {

double JustifiedRowLayout::displayAspect(const Asset &asset) {
    if (asset.width < 1 || asset.height < 1)
        return 1;
    double aspect = double(asset.width) / double(asset.height);
    // The cap changes only tall assets higher than 3000 pixels: 1000 × 10000 counts as 1000 ×
    // 3000, about 0.33, while 300 × 1000 keeps its 0.3.
    if (aspect > 0 && aspect < tallAspect)
        aspect = double(asset.width) / std::min(double(asset.height), tallHeightCap);
    return aspect > 0 ? std::clamp(aspect, narrowestAspect, widestAspect) : 1;
}

JustifiedRowLayout::Positions JustifiedRowLayout::positionsOf(const QList<Asset> &assets) {
    return positionsOf(ShownAsset::listOf(assets));
}

JustifiedRowLayout::Positions JustifiedRowLayout::positionsOf(const QList<ShownAsset> &assets) {
    Positions positions;
    positions.reserve(assets.size());
    // The ascending order matters: inserting an id again replaces its value, so a duplicate ends
    // up with its later place. Three assets get the places 2, 1 and 0.
    for (qsizetype index = 0; index < assets.size(); ++index)
        positions.insert(assets.at(index).id, placeFromEnd(index, assets.size()));
    return positions;
}

void JustifiedRowLayout::layout(const QList<Asset> &assets, double width, double targetHeight) {
    layout(assets, assets.isEmpty() || !(width > 0) ? Positions() : positionsOf(assets), width, targetHeight);
}

void JustifiedRowLayout::layout(const QList<Asset> &assets, const Positions &positions, double width,
                                double targetHeight) {
    layout(ShownAsset::listOf(assets), positions, width, targetHeight);
}

void JustifiedRowLayout::insert(const QList<Asset> &assets, const Positions &positions,
                                const QList<qsizetype> &insertedAt, double width, double targetHeight) {
    insert(ShownAsset::listOf(assets), positions, insertedAt, width, targetHeight);
}

void JustifiedRowLayout::layout(const QList<ShownAsset> &assets, const Positions &positions, double width,
                                double targetHeight) {
    m_rows.clear();
    m_items.clear();
    m_positions.clear();
    // The negated comparison also catches NaN, which width <= 0 would let through. The frame
    // fields keep their old values here; insert() checks for empty rows first, so it does not take
    // them for a current layout.
    if (assets.isEmpty() || !(width > 0)) {
        m_contentHeight = 0;
        return;
    }
    m_positions = positions;
    m_usable = width - 2 * padding;
    m_targetHeight = targetHeight;
    m_top = topPadding.value_or(padding);
    m_items.reserve(assets.size());
    packRows(assets, 0, m_top, [](qsizetype, double) { return false; });
}

void JustifiedRowLayout::insert(const QList<ShownAsset> &assets, const Positions &positions,
                                const QList<qsizetype> &insertedAt, double width, double targetHeight) {
    const bool sameFrame = !m_rows.isEmpty() && width > 0 && width - 2 * padding == m_usable &&
                           targetHeight == m_targetHeight && topPadding.value_or(padding) == m_top;
    // The counts must add up: 100 laid-out items and 2 insertions need a list of 102. A change
    // that also removed an asset breaks the sum and gets a full layout.
    if (!sameFrame || insertedAt.isEmpty() || m_items.size() + insertedAt.size() != assets.size()) {
        layout(assets, positions, width, targetHeight);
        return;
    }
    m_positions = positions;
    // Items before the first insertion keep their positions. The row of the one just before it is the
    // first that may change: it may take an inserted item in.
    const qsizetype firstRow = m_items.at(std::max<qsizetype>(insertedAt.first() - 1, 0)).rowIndex;
    // Packing restarts at the beginning of that row, because its scale depends on all its items.
    // An insertion at 0 restarts at row 0.
    const qsizetype firstItem = m_rows.at(firstRow).firstItem;
    const double firstY = m_rows.at(firstRow).y;
    // The old lists are moved aside so that the new ones can grow from the kept rows while the old
    // rows are still there to compare with and copy from.
    const QList<Row> oldRows = std::exchange(m_rows, {});
    const QList<LayoutItem> oldItems = std::exchange(m_items, {});
    m_rows = oldRows.first(firstRow);
    m_items = oldItems.first(firstItem);
    m_items.reserve(assets.size());

    // Once every inserted item is laid out, a row that starts at an item that started an earlier row
    // packs as that row did, and so does every row after it.
    const qsizetype shift = insertedAt.size();
    qsizetype oldRow = firstRow;
    std::optional<double> resumedAt;
    packRows(assets, firstItem, firstY, [&](qsizetype next, double y) {
        // Up to the last insertion, old and new positions do not yet differ by the full shift, so
        // no match is possible.
        if (next <= insertedAt.last())
            return false;
        // The next row start grows from call to call, so oldRow only moves forward and the old
        // rows are walked once. With one item inserted at 5, a row starting at new item 9 matches
        // an old row that started at 8.
        while (oldRow < oldRows.size() && oldRows.at(oldRow).firstItem < next - shift)
            ++oldRow;
        if (oldRow == oldRows.size() || oldRows.at(oldRow).firstItem != next - shift)
            return false;
        resumedAt = y;
        return true;
    });
    // No row lined up again, so packRows ran to the end of the list and has set the content height
    // itself.
    if (!resumedAt)
        return;
    double y = *resumedAt;
    for (qsizetype index = oldRow; index < oldRows.size(); ++index) {
        Row row = oldRows.at(index);
        const qint64 rowIndex = m_rows.size();
        for (qsizetype at = row.firstItem; at < row.firstItem + row.itemCount; ++at) {
            LayoutItem item = oldItems.at(at);
            // The x, width and height stay valid, as the row holds the same items at the same
            // scale.
            item.frame.moveTop(y);
            item.rowIndex = rowIndex;
            m_items.append(item);
        }
        row.firstItem += shift;
        row.y = y;
        m_rows.append(row);
        // After the last row y stays at that row's top, so its height can be added below without a
        // spacing after it.
        if (index + 1 < oldRows.size())
            y += row.height + spacing;
    }
    y += m_rows.last().height;
    m_contentHeight = y + padding;
}

// Adds items while they fit at the target height; the one that overflows starts the next row. With
// 300 usable, a height of 100 and aspects 1.5, 1 and 1, the width runs 150, 254, 358, so the row
// closes with two items. `first` must lie below the list's size, or the closing appendRow would
// divide by a sum of 0.
template <typename ResumeAt>
void JustifiedRowLayout::packRows(const QList<ShownAsset> &assets, qsizetype first, double y, ResumeAt resumeAt) {
    const qsizetype count = assets.size();
    // `first` moves on with each row, while the aspects keep starting at the item the packing
    // began with.
    const qsizetype aspectsFrom = first;
    std::vector<double> aspects;
    aspects.reserve(size_t(count - first));
    double runningWidth = 0;
    for (qsizetype index = first; index < count; ++index) {
        aspects.push_back(assets.at(index).aspect);
        const double itemWidth = aspects.back() * m_targetHeight;
        // Only the very first item comes here; later rows take theirs where the row before closes.
        // Either way it is taken however wide it is, so no row is empty.
        if (index == first) {
            runningWidth = itemWidth;
            continue;
        }
        const double candidate = runningWidth + itemWidth + spacing;
        if (candidate <= m_usable) {
            runningWidth = candidate;
            continue;
        }
        appendRow(assets, aspects, aspectsFrom, first, index, true, y);
        y += m_rows.last().height + spacing;
        first = index;
        runningWidth = itemWidth;
        // Asked once `first` and y describe the row about to start. Stopping here leaves
        // m_contentHeight to the caller.
        if (resumeAt(first, y))
            return;
    }
    appendRow(assets, aspects, aspectsFrom, first, count, false, y);
    y += m_rows.last().height;
    m_contentHeight = y + padding;
}

void JustifiedRowLayout::appendRow(const QList<ShownAsset> &assets, const std::vector<double> &aspects,
                                   qsizetype aspectsFrom, qsizetype first, qsizetype end, bool justify,
                                   double y) {
    const auto aspect = [&](qsizetype index) { return aspects[size_t(index - aspectsFrom)]; };
    const qsizetype count = end - first;
    const double available = m_usable - spacing * double(std::max<qsizetype>(count, 1) - 1);
    double sum = 0;
    for (qsizetype index = first; index < end; ++index)
        sum += aspect(index) * m_targetHeight;
    const double scale = available / sum;
    // The last row keeps the target height, left-aligned, unless its items would overflow the width.
    const double height = justify || scale < 1 ? m_targetHeight * scale : m_targetHeight;

    // Read before the row is appended, so it is the index the row is about to get.
    const qint64 rowIndex = m_rows.size();
    double x = padding;
    for (qsizetype index = first; index < end; ++index) {
        const double itemWidth = height * aspect(index);
        m_items.append(LayoutItem{assets.at(index).id, QRectF(x, y, itemWidth, height), rowIndex});
        x += itemWidth + spacing;
    }
    m_rows.append(Row{first, count, y, height});
}

// With 10 items, place 1 from the end is item 8. The range check rejects a place that does not fit
// the laid-out items. The pointer goes into m_items and is good only until the next layout or
// insertion.
const JustifiedRowLayout::LayoutItem *JustifiedRowLayout::itemFor(const Uuid &assetID) const {
    const auto found = m_positions.constFind(assetID);
    if (found == m_positions.cend())
        return nullptr;
    const qsizetype position = positionAt(*found, m_items.size());
    if (position < 0 || position >= m_items.size())
        return nullptr;
    return &m_items.at(position);
}

std::optional<QRectF> JustifiedRowLayout::itemFrame(const Uuid &assetID) const {
    const LayoutItem *item = itemFor(assetID);
    if (!item)
        return std::nullopt;
    return item->frame;
}

std::optional<qint64> JustifiedRowLayout::rowIndexOf(const Uuid &assetID) const {
    const LayoutItem *item = itemFor(assetID);
    if (!item)
        return std::nullopt;
    return item->rowIndex;
}

qsizetype JustifiedRowLayout::firstRowReaching(double y) const {
    // Rows are stacked downwards, so their bottoms grow with their index.
    const auto first = std::partition_point(m_rows.cbegin(), m_rows.cend(),
                                            [y](const Row &row) { return row.bottom() < y; });
    return first - m_rows.cbegin();
}

QList<Uuid> JustifiedRowLayout::visibleAssetIDs(const QRectF &rect) const {
    QList<Uuid> ids;
    for (qsizetype index = firstRowReaching(rect.top()); index < m_rows.size(); ++index) {
        const Row &row = m_rows[index];
        if (row.y > rect.bottom())
            break;
        for (qsizetype at = row.firstItem; at < row.firstItem + row.itemCount; ++at) {
            const LayoutItem &item = m_items[at];
            // QRectF::intersects leaves out frames that merely touch the rectangle's edge.
            if (item.frame.intersects(rect))
                ids.append(item.assetID);
        }
    }
    return ids;
}

QList<Uuid> JustifiedRowLayout::itemsIntersecting(const QRectF &rect) const {
    // The frame is dereferenced below without a check, which relies on every laid-out id being in
    // the positions map. So this must not run between releasePositions() and the next layout.
    QList<Uuid> ids = visibleAssetIDs(rect);
    // An id listed twice counts where its later occurrence lies.
    ids.removeIf([&](const Uuid &id) { return !itemFrame(id)->intersects(rect); });
    return ids;
}

std::optional<Uuid> JustifiedRowLayout::itemAt(const QPointF &point) const {
    for (qsizetype index = firstRowReaching(point.y()); index < m_rows.size(); ++index) {
        const Row &row = m_rows[index];
        // A point in the gap between two rows ends here: the row above was skipped as not reaching
        // it, and this one starts below it.
        if (row.y > point.y())
            break;
        for (qsizetype at = row.firstItem; at < row.firstItem + row.itemCount; ++at) {
            const LayoutItem &item = m_items[at];
            const QRectF &frame = item.frame;
            if (frame.left() <= point.x() && point.x() < frame.right() && frame.top() <= point.y() &&
                point.y() < frame.bottom())
                return item.assetID;
        }
    }
    return std::nullopt;
}

// Scans all items for those wholly beyond the current frame on the asked side. Up and down then
// settle on the nearest row and take the closest centre in it; left and right take the smallest
// gap.
std::optional<Uuid> JustifiedRowLayout::neighbor(GridDirection direction, const Uuid &from) const {
    const std::optional<QRectF> current = itemFrame(from);
    if (!current)
        return std::nullopt;
    const QRectF c = *current;

    const auto passes = [&](const QRectF &f) {
        switch (direction) {
        case GridDirection::up:
            return f.bottom() < c.top();
        case GridDirection::down:
            return c.bottom() < f.top();
        case GridDirection::left:
            return f.right() < c.left() && std::abs(f.center().y() - c.center().y()) < c.height();
        case GridDirection::right:
            return c.right() < f.left() && std::abs(f.center().y() - c.center().y()) < c.height();
        }
        return false;
    };

    // Candidates in layout order, which decides ties; an id listed twice counts at its later frame.
    QList<std::pair<Uuid, QRectF>> candidates;
    for (const LayoutItem &item : m_items) {
        // Comparing addresses drops the earlier listing of a duplicate id, since itemFor returns
        // the later one.
        if (item.assetID == from || itemFor(item.assetID) != &item || !passes(item.frame))
            continue;
        candidates.append({item.assetID, item.frame});
    }
    if (candidates.isEmpty())
        return std::nullopt;

    const auto closest = [&](auto distance) {
        const std::pair<Uuid, QRectF> *best = nullptr;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const auto &candidate : candidates) {
            const std::optional<double> d = distance(candidate.second);
            // Strictly smaller wins, so the first of several equally close candidates stays. A
            // candidate without a distance is out of the running.
            if (d && (!best || *d < bestDistance)) {
                best = &candidate;
                bestDistance = *d;
            }
        }
        return best ? std::optional<Uuid>(best->first) : std::nullopt;
    };

    switch (direction) {
    case GridDirection::up:
    case GridDirection::down: {
        const bool up = direction == GridDirection::up;
        const auto edge = [up](const QRectF &f) {
            return up ? f.bottom() : f.top();
        };
        // The edge facing the current item, at its nearest: the lowest bottom when going up, the
        // highest top when going down.
        double target = edge(candidates.first().second);
        for (const auto &candidate : candidates)
            target = up ? std::max(target, edge(candidate.second)) : std::min(target, edge(candidate.second));
        return closest([&](const QRectF &f) -> std::optional<double> {
            // With the nearest top at 500, a row starting at 584 is dropped, however well its
            // items line up horizontally.
            if (std::abs(edge(f) - target) >= rowTolerance)
                return std::nullopt;
            return std::abs(f.center().x() - c.center().x());
        });
    }
    case GridDirection::left:
        // The gap is above 0 here, as passes() let through only frames ending left of the current
        // one.
        return closest([&](const QRectF &f) -> std::optional<double> { return c.left() - f.right(); });
    case GridDirection::right:
        return closest([&](const QRectF &f) -> std::optional<double> { return f.left() - c.right(); });
    }
    return std::nullopt;
}

} // namespace tarvel
