#pragma once

namespace tarvel {

struct Asset;

// A section of the inspector's column (header, actions bar, folders, tags, notes, analysis, metadata).
// The inspector view controller owns the section widgets and feeds each one the asset it shows; while
// nothing (or an asset no longer in the library) is selected it hides the whole column and feeds no one.
//
// configure() runs for every newly shown asset and again, with the same id, after every change of the
// shown asset's data (its own edits, edits made elsewhere, a finished analysis). A section compares the
// id with the one it shows: for the same id it keeps what the user is doing (a rename in progress, notes
// being typed, a video playing) and only takes over the new data; for another id it starts afresh.
//
// Sections change no library data themselves: they report what the user did through their own signals,
// which the view controller turns into InspectorEditActions calls.
class InspectorSection {
public:
    virtual ~InspectorSection() = default;

    virtual void configure(const Asset &asset) = 0;

protected:
    InspectorSection() = default;
};

} // namespace tarvel
