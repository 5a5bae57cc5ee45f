#pragma once

#include "platform/uuid.h"

namespace tarvel {

// What the sidebar has selected and the content area shows: one folder or tag, or one of the fixed
// collections. A plain value; folder and tag carry the id of the one they name (nil for the others).
struct SidebarItem {
    enum class Kind {
        library, // "All": every asset outside the trash
        favorites,
        recent,
        untagged,
        trash,
        folder,
        tag,
    };

    Kind kind = Kind::library;
    Uuid id;

    static SidebarItem all() { return {}; }
    static SidebarItem folder(const Uuid &folderID) { return {Kind::folder, folderID}; }
    static SidebarItem tag(const Uuid &tagID) { return {Kind::tag, tagID}; }
    static SidebarItem of(Kind kind) { return {kind, {}}; }

    bool operator==(const SidebarItem &) const = default;
};

} // namespace tarvel
