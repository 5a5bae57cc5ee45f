#include "design/breakabletext.h"

namespace tarvel {

namespace {

// A run of text longer than this (a path, a long name) may break between any two of its characters.
constexpr int longestUnbrokenRun = 16;

} // namespace

QString breakableAnywhere(const QString &text) {
    QString breakable;
    breakable.reserve(text.size() * 2);
    int run = 0;
    for (const QChar character : text) {
        run = character.isSpace() ? 0 : run + 1;
        if (run > longestUnbrokenRun)
            breakable.append(QChar(0x200B));
        breakable.append(character);
    }
    return breakable;
}

} // namespace tarvel
