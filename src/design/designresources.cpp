#include "design/designresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initDesignResources() {
    Q_INIT_RESOURCE(design);
}

namespace tarvel {

void ensureDesignResources() {
    static const bool registered = [] {
        initDesignResources();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace tarvel
