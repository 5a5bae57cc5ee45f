#include "storage/textinterner.h"

namespace tarvel {

QString TextInterner::intern(QByteArrayView utf8) {
    // A raw-data key looks the bytes up without copying them.
    const auto found = m_texts.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
    if (found != m_texts.cend())
        return *found;
    const QString text = QString::fromUtf8(utf8);
    m_texts.insert(utf8.toByteArray(), text);
    return text;
}

} // namespace tarvel
