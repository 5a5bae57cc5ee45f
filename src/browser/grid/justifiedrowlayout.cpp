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

JustifiedRowLayout::Positions JustifiedRowLayout::positionsOf(const QList<Asset> &assets) {
    Positions positions;
    positions.reserve(assets.size());
    for (qsizetype index = 0; index < assets.size(); ++index)
        positions.insert(assets.at(index).id, index);
    return positions;
}

void JustifiedRowLayout::layout(const QList<Asset> &assets, double width, double targetHeight) {
    layout(assets, assets.isEmpty() || !(width > 0) ? Positions() : positionsOf(assets), width, targetHeight);
}

void JustifiedRowLayout::layout(const QList<Asset> &assets, const Positions &positions, double width,
                                double targetHeight) {
    m_rows.clear();
    m_items.clear();
    m_positions.clear();
    if (assets.isEmpty() || !(width > 0)) {
        m_contentHeight = 0;
        return;
    }
    m_positions = positions;

    const qsizetype count = assets.size();
    std::vector<double> aspects;
    aspects.reserve(count);
    for (const Asset &asset : assets)
        aspects.push_back(displayAspect(asset));
    m_items.reserve(count);

    const double usable = width - 2 * padding;
    double y = topPadding.value_or(padding);
    qsizetype first = 0;
    double runningWidth = 0;
    for (qsizetype index = 0; index < count; ++index) {
        const double itemWidth = aspects[index] * targetHeight;
        if (index == first) {
            runningWidth = itemWidth;
            continue;
        }
        const double candidate = runningWidth + itemWidth + spacing;
        if (candidate <= usable) {
            runningWidth = candidate;
            continue;
        }
        appendRow(assets, aspects, first, index, true, usable, targetHeight, y);
        y += m_rows.last().height + spacing;
        first = index;
        runningWidth = itemWidth;
    }
    appendRow(assets, aspects, first, count, false, usable, targetHeight, y);
    y += m_rows.last().height;
    m_contentHeight = y + padding;
}

void JustifiedRowLayout::appendRow(const QList<Asset> &assets, const std::vector<double> &aspects,
                                   qsizetype first, qsizetype end, bool justify, double usable,
                                   double targetHeight, double y) {
    const qsizetype count = end - first;
    const double available = usable - spacing * double(std::max<qsizetype>(count, 1) - 1);
    double sum = 0;
    for (qsizetype index = first; index < end; ++index)
        sum += aspects[index] * targetHeight;
    const double scale = available / sum;
    // The last row keeps the target height, left-aligned, unless its items would overflow the width.
    const double height = justify || scale < 1 ? targetHeight * scale : targetHeight;

    const qint64 rowIndex = m_rows.size();
    double x = padding;
    for (qsizetype index = first; index < end; ++index) {
        const double itemWidth = height * aspects[index];
        m_items.append(LayoutItem{assets.at(index).id, QRectF(x, y, itemWidth, height), rowIndex});
        x += itemWidth + spacing;
    }
    m_rows.append(Row{first, count, y, height});
}

const JustifiedRowLayout::LayoutItem *JustifiedRowLayout::itemFor(const Uuid &assetID) const {
    const auto found = m_positions.constFind(assetID);
    if (found == m_positions.cend() || *found < 0 || *found >= m_items.size())
        return nullptr;
    return &m_items.at(*found);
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
