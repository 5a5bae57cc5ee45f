#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace tarvel::test {

// A drawing that begins with white space, as editors and scripts leave it: 16 bytes or more of it, which
// librsvg reads past (as browsers do) but which a look at a file's first 16 bytes takes for no drawing.
struct BlankLedDrawing {
    QString fileName;
    QByteArray bytes;
};

// The size every drawing of blankLedDrawings() has of its own.
inline constexpr QSize blankLedDrawingSize{240, 100};

// Blank lines, spaces, tabs, CRLF line ends, and a byte-order mark then spaces, each before an <svg>
// element and before an XML declaration: for each, a drawing of blankLedDrawingSize with "Checkout" written
// on it.
inline QList<BlankLedDrawing> blankLedDrawings() {
    const QList<std::pair<const char *, QByteArray>> blanks{
        {"blank-lines", QByteArray(16, '\n')},
        {"spaces", QByteArray(24, ' ')},
        {"tabs", QByteArray(16, '\t')},
        {"crlf", QByteArray("\r\n").repeated(10)},
        {"bom-then-spaces", QByteArray("\xEF\xBB\xBF") + QByteArray(16, ' ')},
    };
    const QList<std::pair<const char *, QByteArray>> openings{
        {"svg", ""},
        {"xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
    };
    const QByteArray drawing =
        "<svg xmlns='http://www.w3.org/2000/svg' width='240' height='100'>"
        "<rect width='240' height='100' fill='#ffffff'/>"
        "<text x='20' y='65' font-family='DejaVu Sans' font-size='36' fill='#202020'>Checkout</text></svg>";
    QList<BlankLedDrawing> drawings;
    for (const auto &[blankName, blank] : blanks)
        for (const auto &[openingName, opening] : openings)
            drawings.append(
                {QStringLiteral("%1-before-%2.svg").arg(QLatin1String(blankName), QLatin1String(openingName)),
                 blank + opening + drawing});
    return drawings;
}

} // namespace tarvel::test
