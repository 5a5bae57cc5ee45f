#pragma once

#include "library/openlibraryfixture.h"
#include "model/asset.h"
#include "support/recordingdesktop.h"

#include <QWidget>

#include <memory>

// What the tests of the inspector's sections share: a real library manager over a new library in a
// temporary folder, assets stored in its database, a recording desktop, and a host widget as wide as the
// inspector's column to put one section into.
namespace tarvel::test {

class InspectorSectionTest : public OpenLibraryTest {
protected:
    static constexpr int columnWidth = 280;

    void SetUp() override;
    void TearDown() override;

    // A new image asset in the library (and its database) named `name`, changed by `edit` first.
    Asset addAsset(const QString &name, const std::function<void(Asset &)> &edit = {});
    Tag addTag(const QString &name, TagColor color = TagColor::blue);
    Folder addFolder(const QString &name);
    // The asset as the database holds it.
    Asset storedAsset(const Uuid &id);

    // Puts `section` alone into the host at the column's width and shows it.
    template <typename Section> Section &host(std::unique_ptr<Section> section) {
        Section &ref = *section;
        placeInHost(section.release());
        return ref;
    }
    // Lets every level of the host lay itself out.
    static void settleLayout();
    // The host in the light and the dark appearance, saved as "<name>-light" / "<name>-dark" for a person
    // to look at; each picture must show more than the page background.
    void lookInLightAndDark(const QString &name);

    RecordingDesktop desktop;
    QWidget window;

private:
    void placeInHost(QWidget *section);
};

} // namespace tarvel::test
