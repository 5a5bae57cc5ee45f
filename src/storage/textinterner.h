#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace tarvel {

// Hands out one shared QString per distinct text. Columns whose values repeat across a library
// (analysis platforms, colour schemes, palette colours, component names) then cost one allocation
// per distinct value instead of one per asset, when a library of many thousands of assets loads.
class TextInterner final {
public:
    // The text of the UTF-8 bytes, shared with every earlier call for the same bytes.
    QString intern(QByteArrayView utf8);

private:
    QHash<QByteArray, QString> m_texts;
};

} // namespace tarvel
