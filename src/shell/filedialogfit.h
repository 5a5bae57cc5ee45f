#pragma once

class QFileDialog;

namespace tarvel {

// Lays Qt's own file dialog out with room for what it lists: wide enough for the name, size, type and
// date columns side by side with none cut short, and the places list wide enough for its names. Qt lays
// the dialog out for a narrower window, where a folder's name shows as "Tar…ies" beside empty room. Over
// a window too small for that room (800 by 600 at the least) the dialog takes what the window has, so
// that it never reaches past the window and its buttons always show. Used by every chooser the
// application opens itself.
void fitFileDialog(QFileDialog &dialog);

} // namespace tarvel
