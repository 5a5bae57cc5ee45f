#pragma once

class QFileDialog;

namespace tarvel {

// Lays Qt's own file dialog out with room for what it lists: wide enough for the name, size, type and
// date columns side by side with none cut short, and the places list wide enough for its names. Qt lays
// the dialog out for a narrower window, where a folder's name shows as "Tar…ies" beside empty room. Used
// by every chooser the application opens itself.
void fitFileDialog(QFileDialog &dialog);

} // namespace tarvel
