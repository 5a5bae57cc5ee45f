#pragma once

#include <QString>

namespace tarvel {

// A reason given by the system ("Source file does not exist." or "Permission denied") without its full stop,
// to be set inside a sentence of ours that ends with one.
inline QString withoutFinalStop(const QString &text) {
    return text.endsWith(u'.') ? text.chopped(1) : text;
}

} // namespace tarvel
