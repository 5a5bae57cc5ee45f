/*
 * Flattens nested JSON token files into hash tables keyed by dotted names, which the lookups then
 * read. One recursive walk serves every file, and a visitor per kind of file decides which objects
 * are tokens and where their values go. The constructor loads the shades first because the light
 * and dark tables are built on top of them. Colour aliases are resolved during loading, so a
 * lookup is a single hash search and never follows a reference.
 */
#include "design/designtokenstore.h"

#include "design/designresources.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <functional>

namespace tarvel {

namespace {

// The parsed top level of a token file, or none when it is missing, unreadable or not JSON. A top
// level that is an array parses but holds no tokens.
std::optional<QJsonValue> readTokenFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// The root has an empty name, so first-level members get no leading dot: "content" stays as it is,
// and "strong" below it becomes "content.strong".
QString childName(const QString &parent, const QString &member) {
    return parent.isEmpty() ? member : parent + QLatin1Char('.') + member;
}

bool isAnnotation(const QString &member) {
    return member.startsWith(QLatin1Char('$'));
}

// The walk shared by the three file kinds: `visitToken` is asked about each object first; when it
// answers true the object was a token and is not walked into.
using TokenVisitor = std::function<bool(const QString &name, const QJsonObject &object)>;

// Depth first, starting with the root under the name it is given. For {"content": {"strong":
// {...}}} the visitor is asked about "", "content" and "content.strong" in turn. Members that are
// not objects end the walk at once.
void walkTokens(const QJsonValue &node, const QString &name, const TokenVisitor &visitToken) {
    if (!node.isObject())
        return;
    const QJsonObject object = node.toObject();
    if (visitToken(name, object))
        return;
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!isAnnotation(member.key()))
            walkTokens(member.value(), childName(name, member.key()), visitToken);
    }
}

bool hasTypedValue(const QJsonObject &object, QLatin1String type) {
    return object.value(QLatin1String("$type")).isString() &&
           object.value(QLatin1String("$type")).toString() == type &&
           object.contains(QLatin1String("$value"));
}

using AliasTable = QHash<QString, QString>;

// Follows a chain of aliases to a colour, looking among the known colours before the aliases. With
// a → b, b → c and c a colour, the call for a starts at b with {a} visited, moves on to c with {a,
// b} visited and finds it there. A name that is neither a colour nor an alias gives none.
std::optional<TokenColorValue> resolveAlias(const QString &reference, QSet<QString> visited,
                                            const DesignTokenStore::ColorTable &merged,
                                            const AliasTable &aliases) {
    // Checked before the colour lookup, so an alias naming itself does not resolve to a colour of
    // the same name from the base table.
    if (visited.contains(reference))
        return std::nullopt; // a cycle, or an alias naming itself
    if (const auto found = merged.constFind(reference); found != merged.constEnd())
        return *found;
    if (const auto next = aliases.constFind(reference); next != aliases.constEnd()) {
        visited.insert(reference);
        return resolveAlias(*next, std::move(visited), merged, aliases);
    }
    return std::nullopt;
}

// Keys are lower case because fontWeight() lowers the text before looking it up. Numbers are keyed
// as text from "400" to "900"; another one, such as "300", is unknown and ends up as Normal there.
const QHash<QString, QFont::Weight> &weightsByName() {
    static const QHash<QString, QFont::Weight> weights{
        {QStringLiteral("ultralight"), QFont::ExtraLight},
        {QStringLiteral("thin"), QFont::Thin},
        {QStringLiteral("light"), QFont::Light},
        {QStringLiteral("regular"), QFont::Normal},
        {QStringLiteral("400"), QFont::Normal},
        {QStringLiteral("medium"), QFont::Medium},
        {QStringLiteral("500"), QFont::Medium},
        {QStringLiteral("semibold"), QFont::DemiBold},
        {QStringLiteral("600"), QFont::DemiBold},
        {QStringLiteral("bold"), QFont::Bold},
        {QStringLiteral("700"), QFont::Bold},
        {QStringLiteral("heavy"), QFont::ExtraBold},
        {QStringLiteral("800"), QFont::ExtraBold},
        {QStringLiteral("black"), QFont::Black},
        {QStringLiteral("900"), QFont::Black},
    };
    return weights;
}

} // namespace

std::optional<QString> parseTokenReference(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('{')) || !trimmed.endsWith(QLatin1Char('}')))
        return std::nullopt;
    // Spaces are trimmed outside and inside the braces: " { content.strong } " gives
    // "content.strong", while "{}" and "{ }" leave an empty name and give none.
    const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

DesignTokenStore::DesignTokenStore(const QString &folder) {
    const auto path = [&folder](const char *resource) {
        return folder + QLatin1Char('/') + QLatin1String(resource) + QLatin1String(".json");
    };
    const ColorTable shades = loadColorTokens(path("shades"), {});
    m_lightTokens = loadColorTokens(path("light"), shades);
    m_darkTokens = loadColorTokens(path("dark"), shades);

    if (const auto typography = readTokenFile(path("typography"))) {
        walkTokens(*typography, {}, [this](const QString &name, const QJsonObject &object) {
            const QJsonValue type = object.value(QLatin1String("$type"));
            if (!type.isString() || !object.contains(QLatin1String("$value")))
                return false;
            // Here every typed object is a leaf, whatever its type; unknown types are skipped.
            const QJsonValue value = object.value(QLatin1String("$value"));
            // A value must match its declared type: a "number" whose value is the string "13" is
            // stored nowhere, and its lookup gives the caller's default.
            if (type.toString() == QLatin1String("string") && value.isString())
                m_typographyStrings.insert(name, value.toString());
            else if (type.toString() == QLatin1String("number") && value.isDouble())
                m_typographyNumbers.insert(name, value.toDouble());
            return true;
        });
    }
    if (const auto values = readTokenFile(path("values"))) {
        walkTokens(*values, {}, [this](const QString &name, const QJsonObject &object) {
            // Unlike in the typography file, only "number" objects are leaves here. An object of
            // another type is walked into, so numbers nested below it are still found.
            if (!hasTypedValue(object, QLatin1String("number")))
                return false;
            if (const QJsonValue value = object.value(QLatin1String("$value")); value.isDouble())
                m_spacingNumbers.insert(name, value.toDouble());
            return true;
        });
    }
}

const DesignTokenStore &DesignTokenStore::shared() {
    static const DesignTokenStore store = [] {
        // Must run before the constructor, which opens the files under ":/tokens" straight away.
        ensureDesignResources();
        return DesignTokenStore(QStringLiteral(":/tokens"));
    }();
    return store;
}

DesignTokenStore::ColorTable DesignTokenStore::loadColorTokens(const QString &path, const ColorTable &base) {
    const auto root = readTokenFile(path);
    // Without a readable light or dark file, that table holds just the shades.
    if (!root)
        return base;

    // Direct colours and aliases are collected apart and joined after the walk, since an alias may
    // name a token that comes later in the file.
    ColorTable colors;
    AliasTable aliases;
    walkTokens(*root, {}, [&](const QString &name, const QJsonObject &object) {
        if (!hasTypedValue(object, QLatin1String("color")))
            return false;
        const QJsonValue value = object.value(QLatin1String("$value"));
        // The hex text is stored unchecked here; it becomes a QColor only at lookup. A missing or
        // non-numeric alpha means opaque, 1.0.
        if (value.isObject() && value.toObject().value(QLatin1String("hex")).isString()) {
            const QJsonObject fields = value.toObject();
            const QJsonValue alpha = fields.value(QLatin1String("alpha"));
            colors.insert(name, {fields.value(QLatin1String("hex")).toString(),
                                 alpha.isDouble() ? alpha.toDouble() : 1.0});
        } else if (value.isString()) {
            // A string that is not a brace reference adds nothing, but the object still counts as
            // a token and is not walked into.
            if (const auto reference = parseTokenReference(value.toString()))
                aliases.insert(name, *reference);
        }
        return true;
    });

    // Base first, then this file's direct colours over it, then the aliases, which can therefore
    // point to either.
    ColorTable merged = base;
    for (auto color = colors.cbegin(); color != colors.cend(); ++color)
        merged.insert(color.key(), color.value());
    for (auto alias = aliases.cbegin(); alias != aliases.cend(); ++alias) {
        // One name can be in both tables when a file spells it two ways, as a nested "a": {"b":
        // ...} and as a member "a.b".
        if (colors.contains(alias.key()))
            continue; // a direct colour of the same file wins
        // The alias's own name starts the visited set, so a chain leading back to it stops. An
        // alias that cannot be resolved inserts nothing, which leaves a base colour of that name
        // in place.
        if (const auto resolved = resolveAlias(alias.value(), {alias.key()}, merged, aliases))
            merged.insert(alias.key(), *resolved);
    }
    return merged;
}

std::optional<QColor> DesignTokenStore::color(bool isDark, const QString &name) const {
    const ColorTable &table = isDark ? m_darkTokens : m_lightTokens;
    const auto found = table.constFind(name);
    if (found == table.constEnd())
        return std::nullopt;
    return found->makeColor();
}

double DesignTokenStore::number(const QString &name, double defaultValue) const {
    return m_typographyNumbers.value(name, defaultValue);
}

double DesignTokenStore::spacing(const QString &name, double defaultValue) const {
    return m_spacingNumbers.value(name, defaultValue);
}

QFont::Weight DesignTokenStore::fontWeight(const QString &name) const {
    // The suffix decides before the table is searched, so these two weights work even when the
    // typography file is missing.
    if (name.endsWith(QLatin1String(".medium")))
        return QFont::Medium;
    if (name.endsWith(QLatin1String(".semibold")))
        return QFont::DemiBold;
    const auto text = m_typographyStrings.constFind(name);
    if (text == m_typographyStrings.constEnd())
        return QFont::Normal;
    // A stored " SemiBold " is trimmed and lowered to "semibold" and gives DemiBold.
    return weightsByName().value(text->trimmed().toLower(), QFont::Normal);
}

} // namespace tarvel
