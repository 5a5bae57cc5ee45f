#pragma once

// Every text up to a length over a small alphabet: the inputs of tests that check a hand-written text
// matcher exhaustively against what it stands for.

#include <QString>
#include <QStringList>

namespace tarvel::test {

// Every text of at most `maxLength` characters of `alphabet` (each an entry, a surrogate pair counting as
// one), the empty text first, shorter texts before longer ones.
inline QStringList allTextsOver(const QStringList &alphabet, int maxLength) {
    QStringList texts{QString()};
    QStringList frontier{QString()};
    for (int length = 1; length <= maxLength; ++length) {
        QStringList longer;
        for (const QString &prefix : std::as_const(frontier))
            for (const QString &character : alphabet)
                longer.append(prefix + character);
        texts += longer;
        frontier = longer;
    }
    return texts;
}

} // namespace tarvel::test
