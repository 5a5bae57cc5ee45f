#include "design/breakabletext.h"

#include <algorithm>

namespace tarvel {

namespace {

// A run of text longer than this (a path, a long name) may break; a name within it only past this many
// characters.
constexpr int longestUnbrokenRun = 16;
// A folder or file name within a path breaks only when even a line of its own could hardly hold it: a
// path broke inside "Client-Projects-2026", after its second hyphen, where the break after the separator
// before it was at hand.
constexpr int longestUnbrokenPathPart = 40;
constexpr QChar breakOpportunity(0x200B);
constexpr QChar noBreak(0x2060); // a word joiner

bool isPathSeparator(QChar character) {
    return character == u'/' || character == u'\\';
}

// `run` (no spaces) with a break opportunity after each of its path separators, and between any two
// characters of a name (a part between separators, or the whole run when it has none) past the name's
// first characters: a path wraps between its folders, and a long name is cut only when a line holds a good
// part of it ("…/Documents/tar" read wrong). The breaks the text layout makes of its own after a hyphen
// are held back in those first characters.
void appendBreakable(QStringView run, QString &breakable) {
    if (run.size() <= longestUnbrokenRun) {
        breakable.append(run);
        return;
    }
    const bool isPath = std::any_of(run.begin(), run.end(), isPathSeparator);
    const int unbrokenPart = isPath ? longestUnbrokenPathPart : longestUnbrokenRun;
    int part = 0;
    for (qsizetype index = 0; index < run.size(); ++index) {
        const QChar character = run[index];
        const bool afterSeparator = index > 0 && isPathSeparator(run[index - 1]);
        if (afterSeparator)
            part = 0;
        ++part;
        if (afterSeparator || part > unbrokenPart)
            breakable.append(breakOpportunity);
        breakable.append(character);
        if (character == u'-' && part < unbrokenPart)
            breakable.append(noBreak);
    }
}

} // namespace

QString breakableAnywhere(const QString &text) {
    QString breakable;
    breakable.reserve(text.size() * 2);
    qsizetype runStart = 0;
    for (qsizetype index = 0; index <= text.size(); ++index) {
        if (index < text.size() && !text[index].isSpace())
            continue;
        appendBreakable(QStringView(text).sliced(runStart, index - runStart), breakable);
        if (index < text.size())
            breakable.append(text[index]);
        runStart = index + 1;
    }
    return breakable;
}

} // namespace tarvel
