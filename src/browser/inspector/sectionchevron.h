#pragma once

#include <functional>

class QWidget;

namespace tarvel {

class AppIconButton;

// The collapse button of the inspector's collapsible sections: an arrow up ("Collapse") while the
// section is expanded, down ("Expand") while it is collapsed.
AppIconButton *makeSectionChevron();
void showSectionChevronState(AppIconButton &chevron, bool expanded);

// Runs `onClick` for every primary-button click on `area` that no child of it takes (a title that
// collapses its section).
void onClick(QWidget &area, std::function<void()> onClick);

} // namespace tarvel
