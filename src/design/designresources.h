#pragma once

namespace tarvel {

// Registers the design system's compiled-in resources (the token files and the icons). They live in a
// static library, whose resource initialiser the linker would otherwise drop; every reader of ":/tokens"
// or ":/icons" calls this first. Cheap after the first call.
void ensureDesignResources();

} // namespace tarvel
