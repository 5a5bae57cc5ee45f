/*
 * Supplies the checked access and the hash of an optional text.
 */
#include "model/optionaltext.h"

#include <QHashFunctions>

namespace tarvel {

const QString &OptionalText::value() const {
    if (!has_value())
        throw std::bad_optional_access();
    return m_text;
}

size_t qHash(const OptionalText &text, size_t seed) {
    // Hashing presence too separates "no text" from the empty text.
    return qHashMulti(seed, text.has_value(), *text);
}

} // namespace tarvel
