#include "browser/grid/justifiedrowlayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvel {

double JustifiedRowLayout::displayAspect(const Asset &asset) {
    if (asset.width < 1 || asset.height < 1)
        return 1;
    double aspect = double(asset.width) / double(asset.height);
    if (aspect > 0 && aspect < tallAspect)
        aspect = double(asset.width) / std::min(double(asset.height), tallHeightCap);
    return aspect > 0 ? aspect : 1;
}

void JustifiedRowLayout::layout(const QList<Asset> &assets, double width, double targetHeight) {
    m_rows.clear();
    m_placements.clear();
    if (assets.isEmpty() || !(width > 0)) {
        m_contentHeight = 0;
        return;
    }

    const double usable = width - 2 * padding;
    double y = topPadding.value_or(padding);
    qint64 rowIndex = 0;
    QList<const Asset *> current;
    double runningWidth = 0;
    for (const Asset &asset : assets) {
        const double itemWidth = displayAspect(asset) * targetHeight;
        if (current.isEmpty()) {
            current.append(&asset);
            runningWidth = itemWidth;
            continue;
        }
        const double candidate = runningWidth + itemWidth + spacing;
        if (candidate <= usable) {
            current.append(&asset);
            runningWidth = candidate;
            continue;
        }
        m_rows.append(makeRow(current, rowIndex, true, usable, targetHeight, y));
        y += m_rows.last().height + spacing;
        ++rowIndex;
        current = {&asset};
        runningWidth = itemWidth;
    }
    m_rows.append(makeRow(current, rowIndex, false, usable, targetHeight, y));
    y += m_rows.last().height;
    m_contentHeight = y + padding;

    m_placements.reserve(assets.size());
    for (const Row &row : std::as_const(m_rows)) {
        for (const LayoutItem &item : row.items)
            m_placements.insert(item.assetID, Placement{item.frame, item.rowIndex});
    }
}

JustifiedRowLayout::Row JustifiedRowLayout::makeRow(const QList<const Asset *> &assets, qint64 rowIndex,
                                                    bool justify, double usable, double targetHeight,
                                                    double y) {
    const qsizetype count = assets.size();
    const double available = usable - spacing * double(std::max<qsizetype>(count, 1) - 1);
    double sum = 0;
    for (const Asset *asset : assets)
        sum += displayAspect(*asset) * targetHeight;
    const double scale = available / sum;
    // The last row keeps the target height, left-aligned, unless its items would overflow the width.
    const double height = justify || scale < 1 ? targetHeight * scale : targetHeight;

    Row row;
    row.y = y;
    row.height = height;
    row.items.reserve(count);
    double x = padding;
    for (const Asset *asset : assets) {
        const double itemWidth = height * displayAspect(*asset);
        row.items.append(LayoutItem{asset->id, QRectF(x, y, itemWidth, height), rowIndex});
        x += itemWidth + spacing;
    }
    return row;
}

std::optional<QRectF> JustifiedRowLayout::itemFrame(const Uuid &assetID) const {
    const auto found = m_placements.constFind(assetID);
    if (found == m_placements.cend())
        return std::nullopt;
    return found->frame;
}

std::optional<qint64> JustifiedRowLayout::rowIndexOf(const Uuid &assetID) const {
    const auto found = m_placements.constFind(assetID);
    if (found == m_placements.cend())
        return std::nullopt;
    return found->rowIndex;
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
        for (const LayoutItem &item : row.items) {
            if (item.frame.intersects(rect))
                ids.append(item.assetID);
        }
    }
    return ids;
}

QList<Uuid> JustifiedRowLayout::itemsIntersecting(const QRectF &rect) const {
    QList<Uuid> ids = visibleAssetIDs(rect);
    // An id listed twice counts where its later occurrence lies.
    ids.removeIf([&](const Uuid &id) { return !itemFrame(id)->intersects(rect); });
    return ids;
}

std::optional<Uuid> JustifiedRowLayout::itemAt(const QPointF &point) const {
    for (qsizetype index = firstRowReaching(point.y()); index < m_rows.size(); ++index) {
        const Row &row = m_rows[index];
        if (row.y > point.y())
            break;
        for (const LayoutItem &item : row.items) {
            const QRectF &frame = item.frame;
            if (frame.left() <= point.x() && point.x() < frame.right() && frame.top() <= point.y() &&
                point.y() < frame.bottom())
                return item.assetID;
        }
    }
    return std::nullopt;
}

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
    for (const Row &row : m_rows) {
        for (const LayoutItem &item : row.items) {
            if (item.assetID == from || item.frame != *itemFrame(item.assetID) || !passes(item.frame))
                continue;
            candidates.append({item.assetID, item.frame});
        }
    }
    if (candidates.isEmpty())
        return std::nullopt;

    const auto closest = [&](auto distance) {
        const std::pair<Uuid, QRectF> *best = nullptr;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const auto &candidate : candidates) {
            const std::optional<double> d = distance(candidate.second);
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
        const auto edge = [up](const QRectF &f) { return up ? f.bottom() : f.top(); };
        double target = edge(candidates.first().second);
        for (const auto &candidate : candidates)
            target = up ? std::max(target, edge(candidate.second)) : std::min(target, edge(candidate.second));
        return closest([&](const QRectF &f) -> std::optional<double> {
            if (std::abs(edge(f) - target) >= rowTolerance)
                return std::nullopt;
            return std::abs(f.center().x() - c.center().x());
        });
    }
    case GridDirection::left:
        return closest([&](const QRectF &f) -> std::optional<double> { return c.left() - f.right(); });
    case GridDirection::right:
        return closest([&](const QRectF &f) -> std::optional<double> { return f.left() - c.right(); });
    }
    return std::nullopt;
}

} // namespace tarvel
