#pragma once

namespace tarvel {

// The large view the content area shows below its toolbar. The preview can lie over the graph: the
// graph then stays open underneath, hidden, and comes back when the preview closes.
enum class ContentMode { grid, preview, graph };

// Where the inline preview was opened from; closing it returns there.
enum class PreviewOrigin { grid, graph };

} // namespace tarvel
