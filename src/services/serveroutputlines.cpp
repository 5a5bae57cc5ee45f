/*
 * Turns raw output bytes into text lines, keeping an unfinished line in m_partial for the next
 * append(), and helps hold a list of lines to a size.
 */
#include "services/serveroutputlines.h"

namespace tarvel {

QStringList ServerOutputLines::append(const QByteArray &chunk) {
    QStringList lines;
    m_partial.append(chunk);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < m_partial.size(); ++i) {
        const char byte = m_partial.at(i);
        if (byte != '\n' && byte != '\r')
            continue;
        const QString line = QString::fromUtf8(m_partial.constData() + lineStart, i - lineStart).trimmed();
        if (!line.isEmpty())
            lines.append(line);
        lineStart = i + 1;
    }
    // With "ab\ncd" lineStart is 3 here, so "ab\n" goes and "cd" waits for its terminator.
    m_partial.remove(0, lineStart);
    return lines;
}

void appendToRing(QStringList &ring, const QString &line, int limit) {
    ring.append(line);
    if (ring.size() > limit)
        ring.remove(0, ring.size() - limit);
}

QStringList newestLines(const QStringList &ring, int count) {
    return ring.mid(qMax<qsizetype>(0, ring.size() - count));
}

} // namespace tarvel
