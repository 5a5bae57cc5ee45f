#include "model/webcapturebase64.h"

#include <array>

namespace tarvel {

namespace {

constexpr quint8 notInAlphabet = 0xFF;

constexpr std::array<quint8, 256> makeSextets() {
    std::array<quint8, 256> sextets{};
    sextets.fill(notInAlphabet);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        sextets[static_cast<quint8>(alphabet[i])] = static_cast<quint8>(i);
    return sextets;
}

constexpr std::array<quint8, 256> sextets = makeSextets();

quint8 sextet(char c) {
    return sextets[static_cast<quint8>(c)];
}

qsizetype paddingOf(QByteArrayView text) {
    if (text.back() != '=')
        return 0;
    return text[text.size() - 2] == '=' ? 2 : 1;
}

} // namespace

bool WebCaptureBase64::isCanonical(QByteArrayView text) {
    if (text.isEmpty() || text.size() % 4 != 0)
        return false;
    const qsizetype padding = paddingOf(text);
    const qsizetype dataEnd = text.size() - padding;
    // One OR over the whole text instead of a branch per character: the check costs about as much as
    // the decoding then.
    quint8 seen = 0;
    for (qsizetype i = 0; i < dataEnd; ++i)
        seen |= sextet(text[i]);
    if ((seen & 0x80) != 0)
        return false;
    // The bits of the last character that no byte uses are zero, so the text is the one encoding of
    // its bytes.
    const quint8 lastSextet = sextet(text[dataEnd - 1]);
    if (padding == 1)
        return (lastSextet & 0x03) == 0;
    if (padding == 2)
        return (lastSextet & 0x0F) == 0;
    return true;
}

bool WebCaptureBase64::decodeInPlace(QByteArray &text) {
    if (!isCanonical(text))
        return false;
    const qsizetype padding = paddingOf(text);
    const qsizetype groups = text.size() / 4;
    char *bytes = text.data();
    // Each group of four characters becomes three bytes written behind it, so no byte is overwritten
    // before it is read.
    const char *in = bytes;
    char *out = bytes;
    const auto decodeGroup = [&](quint8 third, quint8 fourth) {
        const quint32 value = quint32(sextet(in[0])) << 18 | quint32(sextet(in[1])) << 12 |
                              quint32(third) << 6 | quint32(fourth);
        out[0] = char(value >> 16);
        out[1] = char(value >> 8);
        out[2] = char(value);
        in += 4;
        out += 3;
    };
    for (qsizetype group = 0; group < groups - 1; ++group)
        decodeGroup(sextet(in[2]), sextet(in[3]));
    // Only the last group can hold padding, which stands for zero bits.
    decodeGroup(padding == 2 ? 0 : sextet(in[2]), padding >= 1 ? 0 : sextet(in[3]));
    text.truncate(groups * 3 - padding);
    return true;
}

} // namespace tarvel
