#pragma once

#include <QByteArray>
#include <QStringList>

namespace tarvel {

// Cuts one output stream of a child process into lines. Splitting happens on the bytes and each complete
// line is decoded on its own, so a character whose bytes arrive in two reads is kept whole. A carriage
// return, a line feed and the pair all end a line; lines are trimmed and blank ones dropped (so the pair
// needs no special case even when its two bytes arrive in two reads).
class ServerOutputLines final {
public:
    // The lines that `chunk` completes, oldest first.
    QStringList append(const QByteArray &chunk);
    // Forgets the unterminated tail.
    void clear() { m_partial.clear(); }
    const QByteArray &partial() const { return m_partial; }

private:
    QByteArray m_partial;
};

// Appends `line` to `ring`, dropping the oldest lines beyond `limit`.
void appendToRing(QStringList &ring, const QString &line, int limit);
// The newest `count` lines of `ring`, oldest first.
QStringList newestLines(const QStringList &ring, int count);

} // namespace tarvel
