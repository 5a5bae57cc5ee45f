/*
 * Answers two questions about a search query: which other texts to search for, and which attribute
 * values it asks for. Two constant tables feed this, each turned into a hash once, on first use,
 * and only read afterwards. expandSearchQuery uses the synonym table, first for the whole query
 * and then for keys found inside it. attributeFilterScore and contradictsAttributeFilters both go
 * through attributeFiltersOfQuery, which groups the values by field, so that they agree on what a
 * query means. Queries are lower-cased and trimmed before either table is consulted, so the keys
 * of both hashes have to be lower-case.
 */
#include "library/searchvocabulary.h"

#include "library/wordcharacters.h"

#include <QChar>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace tarvel {
namespace {

using Words = std::initializer_list<const char *>;

// Words that people searching a reference library use for the same thing. The order of the groups and of
// the words inside a group is the order in which a query receives its synonyms. "inbox" and "streaming"
// stand in two groups each and so gather the synonyms of both.
constexpr Words kSynonymGroups[] = {
    {"chart", "graph", "visualization", "data chart"},
    {"modal", "popup", "dialog", "overlay", "popover"},
    {"navbar", "navigation bar", "nav bar", "menu bar", "top navigation"},
    {"sidebar", "side panel", "side navigation", "drawer"},
    {"button", "cta", "call to action"},
    {"card", "tile", "content card"},
    {"table", "data table", "data grid", "spreadsheet"},
    {"form", "input form", "form fields"},
    {"dropdown", "select", "picker", "combobox"},
    {"toggle", "switch"},
    {"tab", "tabs", "tab bar", "tabbed"},
    {"carousel", "slider", "slideshow", "swiper"},
    {"avatar", "profile picture", "user icon"},
    {"badge", "chip", "pill"},
    {"toast", "notification", "snackbar", "alert"},
    {"tooltip", "hint", "info popup"},
    {"breadcrumb", "breadcrumbs", "path indicator"},
    {"pagination", "pager", "page navigation"},
    {"search bar", "search field", "search input"},
    {"hero", "hero section", "banner", "header image"},
    {"stepper", "progress steps", "wizard"},
    {"accordion", "collapsible", "expandable"},
    {"calendar", "date picker", "scheduling", "planner"},
    {"login", "sign in", "log in", "authentication", "auth"},
    {"signup", "sign up", "registration", "create account", "register"},
    {"dashboard", "admin panel", "control panel", "overview"},
    {"settings", "preferences", "options", "configuration"},
    {"profile", "user profile", "account", "my account"},
    {"checkout", "payment", "purchase", "billing"},
    {"cart", "shopping cart", "basket", "bag"},
    {"onboarding", "welcome", "getting started", "walkthrough"},
    {"landing page", "home page", "marketing page"},
    {"pricing", "plans", "subscription"},
    {"error page", "404", "not found"},
    {"empty state", "no results", "no data", "placeholder"},
    {"analytics", "reporting", "metrics", "statistics", "stats"},
    {"messaging", "chat", "inbox", "conversation"},
    {"editor", "creation", "compose", "creator"},
    {"gallery", "media gallery", "photo gallery", "image gallery"},
    {"directory", "listing", "catalog", "browse"},
    {"dark mode", "dark theme", "night mode", "dark ui"},
    {"light mode", "light theme", "day mode", "light ui"},
    {"minimal", "clean", "simple", "minimalist"},
    {"colorful", "vibrant", "bright"},
    {"gradient", "color gradient", "gradients"},
    {"illustration", "artwork", "graphic", "drawing"},
    {"photo", "photograph", "photography", "picture"},
    {"mobile", "phone", "mobile app"},
    {"desktop", "desktop app"},
    {"tablet", "ipad"},
    {"web", "website", "web app", "browser"},
    {"grid", "grid layout", "masonry"},
    {"list", "list view"},
    {"split view", "split panel", "two pane"},
    {"font", "typeface", "typography"},
    {"icon", "glyph", "symbol"},
    {"texture", "pattern", "background texture"},
    {"mockup", "mock-up", "prototype"},
    {"fintech", "finance", "financial", "banking", "money"},
    {"e-commerce", "ecommerce", "online store", "shop", "shopping"},
    {"healthcare", "medical", "health", "clinical"},
    {"education", "learning", "edtech", "e-learning"},
    {"social media", "social network", "social"},
    {"travel", "booking", "trip", "tourism"},
    {"food", "restaurant", "delivery", "food delivery"},
    {"fitness", "workout", "exercise", "health tracker"},
    {"music", "audio", "streaming", "podcast"},
    {"productivity", "task management", "project management", "to-do"},
    {"crm", "customer relationship", "sales tool"},
    {"startup", "saas", "b2b", "b2c"},
    {"crypto", "cryptocurrency", "blockchain", "web3"},
    {"ai", "artificial intelligence", "machine learning", "ml"},
    {"news", "blog", "article", "content"},
    {"video", "streaming", "media player"},
    {"weather", "forecast"},
    {"map", "maps", "location", "navigation"},
    {"email", "mail", "inbox"},
    {"file manager", "storage", "cloud storage", "documents"},
};

using F = SearchAttributeField;

// One field and one accepted value. The text is a pointer to a literal, which lets the whole table
// be a compile-time constant.
struct KeywordFilter {
    SearchAttributeField field;
    const char *value;
};

// A table row. For "mobile app" the two platform filters are alternatives, while the surface
// filter has to hold as well.
struct AttributeKeyword {
    const char *keyword;
    std::initializer_list<KeywordFilter> filters;
};

// Several filters of one field are alternatives; filters of different fields must all hold. The values are
// the exact texts the image analysis stores.
constexpr AttributeKeyword kAttributeKeywords[] = {
    {"dark", {{F::aiColorScheme, "Dark"}}},
    {"dark mode", {{F::aiColorScheme, "Dark"}}},
    {"dark theme", {{F::aiColorScheme, "Dark"}}},
    {"night mode", {{F::aiColorScheme, "Dark"}}},
    {"light", {{F::aiColorScheme, "Light"}}},
    {"light mode", {{F::aiColorScheme, "Light"}}},
    {"light theme", {{F::aiColorScheme, "Light"}}},
    {"ios", {{F::aiPlatform, "iOS"}}},
    {"android", {{F::aiPlatform, "Android"}}},
    {"web", {{F::aiPlatform, "Web"}}},
    {"desktop", {{F::aiPlatform, "Desktop"}}},
    {"mobile", {{F::aiPlatform, "iOS"}, {F::aiPlatform, "Android"}}},
    {"mobile app", {{F::aiPlatform, "iOS"}, {F::aiPlatform, "Android"}, {F::aiSurface, "Application UI"}}},
    {"phone app", {{F::aiPlatform, "iOS"}, {F::aiPlatform, "Android"}, {F::aiSurface, "Application UI"}}},
    {"web app", {{F::aiSurface, "Application UI"}, {F::aiPlatform, "Web"}}},
    {"desktop app", {{F::aiSurface, "Application UI"}, {F::aiPlatform, "Desktop"}}},
    {"sidebar", {{F::aiNavPattern, "Sidebar"}}},
    {"top nav", {{F::aiNavPattern, "Top Navigation"}}},
    {"top navigation", {{F::aiNavPattern, "Top Navigation"}}},
    {"bottom tab", {{F::aiNavPattern, "Bottom Tab Bar"}}},
    {"tab bar", {{F::aiNavPattern, "Bottom Tab Bar"}}},
    {"drawer", {{F::aiNavPattern, "Drawer"}}},
    {"app", {{F::aiSurface, "Application UI"}}},
    {"application", {{F::aiSurface, "Application UI"}}},
    {"website", {{F::aiSurface, "Website UI"}}},
    {"dashboard", {{F::aiScreenType, "Dashboard"}}},
    {"admin panel", {{F::aiScreenType, "Dashboard"}, {F::aiScreenType, "Admin / Management"}}},
    {"control panel", {{F::aiScreenType, "Dashboard"}, {F::aiScreenType, "Admin / Management"}}},
    {"analytics", {{F::aiScreenType, "Analytics / Reporting"}}},
    {"reporting", {{F::aiScreenType, "Analytics / Reporting"}}},
    {"settings", {{F::aiScreenType, "Settings"}}},
    {"preferences", {{F::aiScreenType, "Settings"}}},
    {"login", {{F::aiScreenType, "Security / Access"}}},
    {"sign in", {{F::aiScreenType, "Security / Access"}}},
    {"signup", {{F::aiScreenType, "Security / Access"}}},
    {"sign up", {{F::aiScreenType, "Security / Access"}}},
    {"registration", {{F::aiScreenType, "Security / Access"}}},
    {"checkout", {{F::aiScreenType, "Checkout / Payments"}}},
    {"payment", {{F::aiScreenType, "Checkout / Payments"}}},
    {"messaging", {{F::aiScreenType, "Messaging"}}},
    {"chat", {{F::aiScreenType, "Messaging"}}},
    {"inbox", {{F::aiScreenType, "Messaging"}}},
    {"profile", {{F::aiScreenType, "Account / Billing"}}},
    {"account", {{F::aiScreenType, "Account / Billing"}}},
    {"editor", {{F::aiScreenType, "Creation / Editor"}}},
    {"landing page", {{F::aiScreenType, "Landing / Marketing"}, {F::aiSurface, "Website UI"}}},
    {"marketing page", {{F::aiScreenType, "Landing / Marketing"}, {F::aiSurface, "Website UI"}}},
    {"home page", {{F::aiScreenType, "Home / Overview"}}},
    {"calendar", {{F::aiScreenType, "Calendar / Scheduling"}}},
    {"scheduling", {{F::aiScreenType, "Calendar / Scheduling"}}},
    {"notifications", {{F::aiScreenType, "Notifications"}}},
    {"search", {{F::aiScreenType, "Search / Browse"}}},
    {"browse", {{F::aiScreenType, "Search / Browse"}}},
    {"listing", {{F::aiScreenType, "List / Directory"}}},
    {"directory", {{F::aiScreenType, "List / Directory"}}},
    {"catalog", {{F::aiScreenType, "Commerce / Catalog"}}},
    {"shopping", {{F::aiScreenType, "Commerce / Catalog"}}},
    {"files", {{F::aiScreenType, "Files / Media"}}},
    {"media gallery", {{F::aiScreenType, "Files / Media"}}},
};

// The synonym table prepared for look-up. keysInOrder holds each key of synonyms once, and the
// positions in the third member index that list, so the three have to be filled together and the
// order of keysInOrder may not change afterwards.
struct SynonymIndex {
    QHash<QString, QStringList> synonyms;
    // The keys in table order, so that a query's variants come out in the same order on every run.
    QStringList keysInOrder;
    // Positions in keysInOrder by the key's first character: a query is searched only for the keys that
    // start with one of its characters instead of for all of them.
    QHash<QChar, QList<qsizetype>> keyPositionsByFirstCharacter;

    // The keys that occur in `text` (inside longer words too), in table order.
    QList<qsizetype> keyPositionsIn(QStringView text) const;
};

// The local static is initialised once even when several threads arrive together; after that it is
// only read, so callers need no lock.
const SynonymIndex &synonymIndex() {
    static const SynonymIndex index = [] {
        SynonymIndex built;
        for (const Words &group : kSynonymGroups) {
            for (const char *word : group) {
                const QString key = QString::fromUtf8(word).toLower();
                if (!built.synonyms.contains(key)) {
                    // Takes the position before the key is appended, so the size of the list is
                    // the index the key is about to get. front() needs a non-empty key, hence no
                    // word in the table may be empty.
                    built.keyPositionsByFirstCharacter[key.front()].append(built.keysInOrder.size());
                    built.keysInOrder.append(key);
                }
                // A word met again in a later group keeps its earlier synonyms and gains the new ones.
                QStringList &synonyms = built.synonyms[key];
                // Adds the other words of the group but not the key itself. "inbox" gets
                // messaging, chat and conversation from its first group, then email and mail from
                // the second. Repeats are not filtered here; expandSearchQuery drops them.
                for (const char *other : group) {
                    const QString otherWord = QString::fromUtf8(other);
                    if (otherWord.toLower() != key)
                        synonyms.append(otherWord);
                }
            }
        }
        return built;
    }();
    return index;
}

// Tries each start in the text against the keys that begin with the character there. In "dark mode
// chart" it meets "dark mode" at 0 and "chart" at 10, yet returns "chart" first, because that
// group stands earlier in the table.
QList<qsizetype> SynonymIndex::keyPositionsIn(QStringView text) const {
    QList<qsizetype> positions;
    for (qsizetype start = 0; start < text.size(); ++start) {
        const auto candidates = keyPositionsByFirstCharacter.constFind(text[start]);
        if (candidates == keyPositionsByFirstCharacter.cend())
            continue;
        for (const qsizetype position : *candidates) {
            // A key that occurs twice in the text is reported once; the caller replaces all its
            // occurrences in one go.
            if (text.sliced(start).startsWith(keysInOrder.at(position)) && !positions.contains(position))
                positions.append(position);
        }
    }
    // The positions were gathered by where the keys stand in the text; sorting them restores table
    // order.
    std::sort(positions.begin(), positions.end());
    return positions;
}

// Changes only case and outer white space. Inner runs of spaces stay, so "dark  mode" with two
// spaces does not equal the key "dark mode".
QString normalisedQuery(const QString &query) {
    return query.toLower().trimmed();
}

// True where exactly one side is a word character; beyond either end of the text counts as none.
// Between two non-word characters there is no boundary, so a term that starts with punctuation
// matches only directly after a word character. Neighbours are read as whole code points, since a
// character outside the basic plane takes two units.
bool isWordBoundary(QStringView text, qsizetype position) {
    const bool wordBefore = position > 0 && isWordCharacter(codePointBefore(text, position));
    const bool wordAfter = position < text.size() && isWordCharacter(codePointAt(text, position));
    return wordBefore != wordAfter;
}

// The filters that a query's attribute keywords stand for, grouped by field.
struct FieldFilter {
    SearchAttributeField field;
    QStringList values;
};

// Looks up the whole query and then its single words, and merges the hits by field. "dark mobile
// app" is no keyword as a whole, but its words give Dark for the colour scheme, iOS or Android for
// the platform and Application UI for the surface: three groups. A query without keywords gives an
// empty list.
QList<FieldFilter> attributeFiltersOfQuery(const QString &query) {
    const QString normalised = normalisedQuery(query);
    // A keyword of several words counts only as the whole query; a one-word keyword counts anywhere in it.
    QStringList candidates{normalised};
    // A one-word query is now listed twice, as the whole and as its only word; the check for known
    // values below keeps that from doubling anything.
    candidates += normalised.split(u' ', Qt::SkipEmptyParts);

    const QHash<QString, QList<SearchAttributeFilter>> &keywords =
        SearchVocabulary::searchAttributeKeywords();
    QList<FieldFilter> groups;
    for (const QString &candidate : std::as_const(candidates)) {
        const auto found = keywords.constFind(candidate);
        if (found == keywords.cend())
            continue;
        for (const SearchAttributeFilter &filter : *found) {
            // A linear search is enough, as there can be no more groups than fields named in the
            // keyword table.
            auto group = std::find_if(groups.begin(), groups.end(), [&filter](const FieldFilter &each) {
                return each.field == filter.field;
            });
            // insert returns an iterator to the new element, which is needed because growing the
            // list may invalidate older ones.
            if (group == groups.end())
                group = groups.insert(groups.end(), FieldFilter{filter.field, {}});
            // Overlapping keywords repeat values: "mobile app" yields iOS and Android as a whole
            // and again through "mobile".
            if (!group->values.contains(filter.value))
                group->values.append(filter.value);
        }
    }
    return groups;
}

} // namespace

// For "login button" the whole query has no synonyms, but both words are keys. The result is the
// query, then "login cta" and "login call to action", then "sign in button", "log in button",
// "authentication button" and "auth button": seven terms, with the button group first because it
// stands earlier in the table.
QStringList SearchVocabulary::expandSearchQuery(const QString &query) {
    const QString normalised = normalisedQuery(query);
    if (normalised.isEmpty())
        return {};

    // The query itself has to come first, as callers may rely on that.
    QStringList terms{normalised};
    // Compares with the terms gathered so far, so texts have to be lower-cased before they come
    // here. The search is linear, which suits the short lists the table gives.
    const auto appendNew = [&terms](const QString &term) {
        if (!terms.contains(term))
            terms.append(term);
    };

    const SynonymIndex &index = synonymIndex();
    for (const QString &synonym : index.synonyms.value(normalised))
        appendNew(synonym.toLower());

    // Only a query of several words gets variants: a single word that merely contains a key ("emails") would
    // otherwise be widened by fragments of itself.
    if (normalised.contains(u' ')) {
        for (const qsizetype position : index.keyPositionsIn(normalised)) {
            const QString &key = index.keysInOrder.at(position);
            // The synonyms of the whole query were added above; replacing the key here would only
            // produce them again.
            if (key == normalised)
                continue;
            // Each variant starts from a fresh copy of the query, since replace works in place.
            // One key is exchanged at a time, so a query with two known terms gets no variant in
            // which both are changed.
            for (const QString &synonym : index.synonyms.value(key))
                appendNew(QString(normalised).replace(key, synonym.toLower()));
        }
    }
    return terms;
}

bool SearchVocabulary::matchesAtWordStart(QStringView term, QStringView text) {
    // The same result as searching for `\b` plus the escaped term, without compiling a pattern per call:
    // the scorer calls this for every term against every text of every asset.
    // The standard library's search, which looks for the first unit and then compares: on the short texts of
    // an asset it takes a fraction of the time of QStringView::indexOf, which sets up a rolling hash per call.
    const std::u16string_view haystack(text.utf16(), size_t(text.size()));
    const std::u16string_view needle(term.utf16(), size_t(term.size()));
    // Goes on one unit after a hit that is not at a word start, so overlapping occurrences are
    // tried too. For "art" in "chart art" the hit at 2 lies inside a word and is passed over, and
    // the one at 6 matches. An empty term is found at each position up to the end, after which
    // find returns npos and the loop ends.
    for (size_t position = haystack.find(needle); position != std::u16string_view::npos;
         position = haystack.find(needle, position + 1)) {
        if (isWordBoundary(text, qsizetype(position)))
            return true;
    }
    return false;
}

// All or nothing: "dark dashboard" has two groups, so an asset that is Dark and a Dashboard scores
// 80, and one that is only Dark scores 0. The number of alternatives within a field does not raise
// the score; "mobile" alone gives 60.
int SearchVocabulary::attributeFilterScore(const QString &query, const SearchAttributes &asset) {
    const QList<FieldFilter> groups = attributeFiltersOfQuery(query);
    if (groups.isEmpty())
        return 0;
    for (const FieldFilter &group : groups) {
        const std::optional<QString> &value = asset.value(group.field);
        // The comparison is exact and case-sensitive, so the values in the keyword table have to
        // be spelled as they are stored. An absent value fails the group.
        if (!value || !group.values.contains(*value))
            return 0;
    }
    return 40 + 20 * int(groups.size());
}

// Not the opposite of a positive score, because unknown values are treated differently. For
// "mobile", an asset with platform Web contradicts, one with Android does not, and one without a
// platform does not either, although it scores 0. One contradicting field is enough.
bool SearchVocabulary::contradictsAttributeFilters(const QString &query, const SearchAttributes &asset) {
    const QList<FieldFilter> groups = attributeFiltersOfQuery(query);
    return std::any_of(groups.cbegin(), groups.cend(), [&asset](const FieldFilter &group) {
        const std::optional<QString> &value = asset.value(group.field);
        return value && !value->isEmpty() && !group.values.contains(*value);
    });
}

// The reference stays valid for the rest of the program. The hash has no fixed order; code that
// needs one goes through keysInOrder.
const QHash<QString, QStringList> &SearchVocabulary::searchSynonymGroups() {
    return synonymIndex().synonyms;
}

// Built on first use under the same once-only guarantee as synonymIndex.
const QHash<QString, QList<SearchAttributeFilter>> &SearchVocabulary::searchAttributeKeywords() {
    static const QHash<QString, QList<SearchAttributeFilter>> keywords = [] {
        QHash<QString, QList<SearchAttributeFilter>> built;
        for (const AttributeKeyword &entry : kAttributeKeywords) {
            // The keyword is taken as written, without lower-casing, so a capital letter in the
            // table would make it unreachable. A keyword listed in two rows would gather the
            // filters of both.
            QList<SearchAttributeFilter> &filters = built[QString::fromUtf8(entry.keyword)];
            for (const KeywordFilter &filter : entry.filters)
                filters.append({filter.field, QString::fromUtf8(filter.value)});
        }
        return built;
    }();
    return keywords;
}

} // namespace tarvel
