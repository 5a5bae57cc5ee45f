// Sidebar rows: their kinds and heights.

#include "browser/sidebar/sidebarnode.h"

namespace tarvel {

// Turns raw numbers into sidebar sections and gives each row type a fixed height; raw 3 yields
// tags, while -1 and 4 yield none.
std::optional<SidebarSection> sidebarSectionFromRaw(int raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<SidebarSection>(raw);
}

int SidebarNode::height() const {
    switch (type) {
    case Type::item:
        return 35;
    case Type::librarySwitcher:
        return 40;
    case Type::section:
        return 24;
    case Type::divider:
        return 20;
    case Type::spacer:
        return 8;
    case Type::spacerTight:
        return 4;
    }
    // Reached only by a type value outside the enumerators.
    return 24;
}

} // namespace tarvel
