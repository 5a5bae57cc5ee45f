#pragma once

#include "platform/uuid.h"

#include <QObject>
#include <QSet>

namespace tarvel {

// The duplicates picked for the trash, shared by the duplicates screen and its rows: a row flips its
// asset, the screen selects or clears them all, and everyone showing the choice follows `changed`.
class DuplicateSelection final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QSet<Uuid> &ids() const { return m_ids; }
    bool contains(const Uuid &id) const { return m_ids.contains(id); }
    qsizetype size() const { return m_ids.size(); }

    void toggle(const Uuid &id);
    // Adds `ids`; what was picked before stays picked.
    void insert(const QList<Uuid> &ids);
    void clear();

signals:
    void changed();

private:
    QSet<Uuid> m_ids;
};

} // namespace tarvel
