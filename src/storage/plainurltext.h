#pragma once

#include <QByteArrayView>

namespace tarvel {

// Whether `text` is a web address in a plain form that QUrl, reading it strictly, takes for a valid URL
// and writes back unchanged as its fully encoded text: "scheme://host[:port][/path][?query][#fragment]"
// with a lower-case scheme and host name, a port without leading zeros, and only characters that need
// no encoding (or percent-encoded ASCII that stays so) after the host. The addresses this system stores
// are of that form; for them a library open can keep the stored text as it is, without having QUrl parse
// and write every one of 100,000 addresses (a sixth of the open's own work when it did). False says
// only that QUrl has to decide.
bool isPlainEncodedUrl(QByteArrayView text);

} // namespace tarvel
