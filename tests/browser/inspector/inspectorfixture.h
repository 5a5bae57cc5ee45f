#pragma once

#include "browser/grid/gridfixture.h"
#include "browser/inspector/inspectoractionsbar.h"
#include "browser/inspector/inspectoreditactions.h"
#include "browser/inspector/inspectorheaderview.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/inspectorviewcontroller.h"
#include "design/appbutton.h"
#include "design/appiconbutton.h"

#include <memory>

// What the inspector tests share: the grid tests' open library (real database, asset and thumbnail files,
// recording desktop, prompts and sounds), posting to the default notification center that views observe,
// and an inspector shown on the offscreen screen.
namespace tarvel::test {

class InspectorTest : public GridTest {
protected:
    void SetUp() override;

    // An inspector of `size`, shown and laid out.
    std::unique_ptr<InspectorViewController> makeInspector(QSize size = QSize(320, 800));
    // Lets the 0.2 s debounce of "libraryAssetsDidChange" pass on the manual clock, then the posts run.
    void announceAssetChanges();
    // The asset as the database holds it, once the writes in flight are done.
    Asset storedAsset(const Uuid &id);
};

} // namespace tarvel::test
