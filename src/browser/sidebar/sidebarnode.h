#pragma once

#include "model/sidebaritem.h"

#include <optional>

namespace tarvel {

// The section headers the sidebar knows; only the folders section is built today.
enum class SidebarSection { libraryInfo = 0, main = 1, folders = 2, tags = 3 };

// The section of a raw value; none for a value outside 0…3.
std::optional<SidebarSection> sidebarSectionFromRaw(int raw);

// One row of the sidebar: what kind of row it is and, for a collection or a section header, which one.
struct SidebarNode {
    enum class Type { section, item, librarySwitcher, divider, spacer, spacerTight };

    Type type = Type::spacer;
    SidebarItem item;                           // for Type::item
    SidebarSection section = SidebarSection::main; // for Type::section

    static SidebarNode ofItem(const SidebarItem &item) { return {Type::item, item, SidebarSection::main}; }
    static SidebarNode ofSection(SidebarSection section) { return {Type::section, {}, section}; }
    static SidebarNode of(Type type) { return {type, {}, SidebarSection::main}; }

    // The row's height in pixels.
    int height() const;

    bool operator==(const SidebarNode &) const = default;
};

} // namespace tarvel
