#include "storage/legacyfolderlinks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace tarvel::legacyfolderlinks {

namespace {

constexpr qsizetype idLength = 36;

// An asset's id text followed by a folder's: the pair the copy looks for, ordered as the link
// table's key orders its texts (byte by byte). A plain struct rather than a std::array, so that
// sorting moves each as a whole rather than byte by byte (most of the check's time when it did).
struct Link {
    char texts[2 * idLength];
};

bool before(const Link &a, const Link &b) {
    return std::memcmp(a.texts, b.texts, sizeof a.texts) < 0;
}

// The link whose texts are the first two columns of `row`, when both are texts of an id's length (a
// blob never equals a text).
std::optional<Link> linkOf(const SqliteStatement &row) {
    if (!row.isText(0) || !row.isText(1))
        return std::nullopt;
    const QByteArrayView asset = row.utf8(0);
    const QByteArrayView folder = row.utf8(1);
    if (asset.size() != idLength || folder.size() != idLength)
        return std::nullopt;
    Link link;
    std::memcpy(link.texts, asset.data(), idLength);
    std::memcpy(link.texts + idLength, folder.data(), idLength);
    return link;
}

// The links the legacy column records, sorted; none when one of them cannot be compared here.
Result<std::optional<std::vector<Link>>> filedLinks(SqliteConnection &db) {
    using Outcome = Result<std::optional<std::vector<Link>>>;
    Result<SqliteStatement> query = db.prepare(QStringLiteral(
        "SELECT id, folderID FROM assets INDEXED BY assets_folderLinks WHERE folderID IS NOT NULL"));
    if (!query)
        return Outcome::failure(query.error());
    std::vector<Link> links;
    // Room for as many links as the table can have rows, taken once: grown a doubling at a time, the list
    // touched twice the memory it ends with. Room left unused is never touched and costs no memory.
    constexpr qint64 mostRowsToReserve = 10'000'000;
    if (const Result<QStringList> largest = db.selectTexts(QStringLiteral("SELECT max(rowid) FROM assets"))) {
        if (const qint64 rows = largest->value(0).toLongLong(); rows > 0 && rows <= mostRowsToReserve)
            links.reserve(size_t(rows));
    }
    for (;;) {
        const Result<bool> row = query->step();
        if (!row)
            return Outcome::failure(row.error());
        if (!*row)
            break;
        const std::optional<Link> link = linkOf(*query);
        if (!link)
            return std::optional<std::vector<Link>>();
        links.push_back(*link);
    }
    std::sort(links.begin(), links.end(), before);
    return std::optional(std::move(links));
}

} // namespace

Result<bool> allPresent(SqliteConnection &db) {
    Result<std::optional<std::vector<Link>>> filed = filedLinks(db);
    if (!filed)
        return Result<bool>::failure(filed.error());
    if (!*filed)
        return false;
    const std::vector<Link> &wanted = **filed;
    Result<SqliteStatement> query =
        db.prepare(QStringLiteral("SELECT assetID, folderID FROM assetFolders ORDER BY assetID, folderID"));
    if (!query)
        return Result<bool>::failure(query.error());
    // Both lists go up in the same order: one pass over each matches them. A link that is not a pair
    // of id-long texts equals none of the wanted ones and is passed over.
    auto next = wanted.begin();
    std::optional<Link> previous;
    while (next != wanted.end()) {
        const Result<bool> row = query->step();
        if (!row)
            return Result<bool>::failure(row.error());
        if (!*row)
            return false;
        const std::optional<Link> link = linkOf(*query);
        if (!link)
            continue;
        // Texts stored in another encoding than UTF-8 may be ordered otherwise; the copy decides then.
        if (previous && before(*link, *previous))
            return false;
        previous = link;
        if (before(*link, *next))
            continue;
        if (before(*next, *link))
            return false; // a wanted link sorts before this one and was not among the links
        ++next;
    }
    return true;
}

} // namespace tarvel::legacyfolderlinks
