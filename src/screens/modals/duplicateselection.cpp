/*
 * Keeps the set of picked ids and emits `changed` after each edit, even one that leaves the set as
 * it was.
 */
#include "screens/modals/duplicateselection.h"

namespace tarvel {

void DuplicateSelection::toggle(const Uuid &id) {
    if (!m_ids.remove(id))
        m_ids.insert(id);
    emit changed();
}

void DuplicateSelection::insert(const QList<Uuid> &ids) {
    for (const Uuid &id : ids)
        m_ids.insert(id);
    emit changed();
}

void DuplicateSelection::clear() {
    m_ids.clear();
    emit changed();
}

} // namespace tarvel
