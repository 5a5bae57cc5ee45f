#include "browser/content/assettextindex.h"

#include "library/searchvocabulary.h"

#include <QHash>
#include <QStringMatcher>
#include <QtConcurrent>

#include <algorithm>
#include <functional>
#include <iterator>

namespace tarvel {

namespace {

// Assets whose texts one task of the thread pool makes.
constexpr qsizetype indexingBlockSize = 4096;

} // namespace

AssetTextIndex::AssetTextIndex(const QList<Asset> &libraryAssets, quint64 revision,
                               const AssetTextIndex *previous)
    : AssetTextIndex(assetfiltering::ListFields::of(libraryAssets, revision), previous) {}

AssetTextIndex::AssetTextIndex(assetfiltering::ListFields list, const AssetTextIndex *previous)
    : m_revision(list.revision)
    , m_ids(std::move(list.ids))
    , m_fields(std::move(list.fields)) {
    // Where each asset's text may be taken from in the previous index: at the same position, or where its
    // id was when assets moved.
    std::vector<qsizetype> previousPositions(size_t(m_ids.size()), -1);
    if (previous) {
        QHash<Uuid, qsizetype> previousPositionsByID;
        for (qsizetype position = 0; position < m_ids.size(); ++position) {
            const Uuid &id = m_ids.at(position);
            if (position < previous->m_ids.size() && previous->m_ids.at(position) == id) {
                previousPositions[size_t(position)] = position;
                continue;
            }
            if (previousPositionsByID.isEmpty()) {
                previousPositionsByID.reserve(previous->m_ids.size());
                for (qsizetype index = 0; index < previous->m_ids.size(); ++index)
                    previousPositionsByID.insert(previous->m_ids.at(index), index);
            }
            previousPositions[size_t(position)] = previousPositionsByID.value(id, -1);
        }
    }

    // The texts are made in blocks on the thread pool, each into a piece of its own, and the pieces laid
    // end to end: folding the texts of a whole library is the long part of an open's first search.
    struct Piece {
        QString texts;
        std::vector<qsizetype> starts; // within the piece
    };
    QList<std::pair<qsizetype, qsizetype>> blocks;
    for (qsizetype start = 0; start < m_ids.size(); start += indexingBlockSize)
        blocks.append({start, std::min(m_ids.size(), start + indexingBlockSize)});
    const std::function<Piece(const std::pair<qsizetype, qsizetype> &)> makePiece =
        [&](const std::pair<qsizetype, qsizetype> &block) {
            Piece piece;
            piece.starts.reserve(size_t(block.second - block.first));
            for (qsizetype position = block.first; position < block.second; ++position) {
                piece.starts.push_back(piece.texts.size());
                const assetfiltering::SearchableFields &fields = m_fields[size_t(position)];
                const qsizetype earlier = previousPositions[size_t(position)];
                if (earlier >= 0 && previous->m_fields[size_t(earlier)] == fields)
                    piece.texts += previous->textAt(earlier);
                else
                    piece.texts += fields.text();
                piece.texts += u'\n';
            }
            return piece;
        };
    const QList<Piece> pieces = QtConcurrent::blockingMapped(blocks, makePiece);

    qsizetype length = 0;
    for (const Piece &piece : pieces)
        length += piece.texts.size();
    m_texts.reserve(length);
    m_starts.reserve(m_fields.size() + 1);
    for (const Piece &piece : pieces) {
        const qsizetype offset = m_texts.size();
        for (const qsizetype start : piece.starts)
            m_starts.push_back(offset + start);
        m_texts += piece.texts;
    }
    m_starts.push_back(m_texts.size());
}

assetfiltering::ListFields AssetTextIndex::fieldsFollowedBy(assetfiltering::ListFields appended) const {
    assetfiltering::ListFields fields{m_ids + appended.ids, {}, appended.revision};
    fields.fields.reserve(m_fields.size() + appended.fields.size());
    fields.fields.insert(fields.fields.end(), m_fields.cbegin(), m_fields.cend());
    std::move(appended.fields.begin(), appended.fields.end(), std::back_inserter(fields.fields));
    return fields;
}

QStringView AssetTextIndex::textAt(qsizetype position) const {
    const qsizetype start = m_starts[size_t(position)];
    return QStringView(m_texts).mid(start, m_starts[size_t(position) + 1] - start - 1);
}

std::vector<bool> AssetTextIndex::matchesOf(const QStringList &terms) const {
    std::vector<bool> matches(size_t(m_ids.size()), false);
    for (const QString &term : terms) {
        // Each hit of the scan only points at an asset worth testing; the test of that asset's own text
        // decides, so a hit across two texts or not at a word start changes nothing. The scan then goes
        // on from the next asset's text.
        const QStringMatcher matcher(term, Qt::CaseSensitive);
        qsizetype from = 0;
        for (qsizetype hit = matcher.indexIn(m_texts, from); hit >= 0; hit = matcher.indexIn(m_texts, from)) {
            const auto next = std::upper_bound(m_starts.cbegin(), m_starts.cend(), hit);
            if (next == m_starts.cend())
                break; // an empty term past the last text
            const qsizetype position = qsizetype(next - m_starts.cbegin()) - 1;
            if (!matches[size_t(position)] && SearchVocabulary::matchesAtWordStart(term, textAt(position)))
                matches[size_t(position)] = true;
            from = *next;
        }
    }
    return matches;
}

std::vector<qsizetype> AssetTextIndex::positionsOf(const QList<Asset> &assets) const {
    std::vector<qsizetype> positions(size_t(assets.size()), -1);
    // One walk through both lists: a collection keeps the library's order, so each asset lies after the
    // previous one (the library's whole list finds each at the first try). Once an asset is not found the
    // walk stops and the rest are left to the caller.
    qsizetype position = 0;
    for (qsizetype index = 0; index < assets.size(); ++index) {
        const Uuid &id = assets.at(index).id;
        while (position < m_ids.size() && m_ids.at(position) != id)
            ++position;
        if (position == m_ids.size())
            break;
        positions[size_t(index)] = position++;
    }
    return positions;
}

} // namespace tarvel
