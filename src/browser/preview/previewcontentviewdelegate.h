#pragma once

namespace tarvel {

// What the inline preview asks of its owner, the content view: to close, to step through its list and
// to follow a zoom change with the toolbar's slider.
class PreviewContentViewDelegate {
public:
    virtual void exitPreviewMode() = 0;
    virtual void showPreviousPreviewAsset() = 0;
    virtual void showNextPreviewAsset() = 0;
    virtual void previewZoomDidChange(double zoom) = 0;

protected:
    ~PreviewContentViewDelegate() = default;
};

} // namespace tarvel
