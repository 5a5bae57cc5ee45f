#include "shellactionsfixture.h"

#include "design/confirmationmodal.h"
#include "shell/modalcard.h"
#include "platform/blockingwait.h"
#include "support/sampleasset.h"

#include <QTest>

namespace tarvel::test {

void ShellActionsTest::SetUp() {
    library = makeLibrary(QStringLiteral("Moodboards"));
    const VoidResult opened = open(library);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    splitView = std::make_unique<MainSplitView>(MainSplitView::Dependencies{
        clock, notifications, [this] { return LibraryReadiness::of(*manager); }});
    sidebar = new RecordingSidebar(*splitView);
    splitView->setSidebarView(sidebar, sidebar);
    splitView->resize(1000, 700);
    splitView->show();
    // Active before the test begins, as a window the user works in is. The platform activates it only when
    // the event loop next runs, which a test may first do after it has added controls (a database write
    // that finished before it was awaited runs none): the activation then gave the first of them the focus
    // quietly, with no ring, and Tab on the only control there was left it so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(splitView.get()));
}

void ShellActionsTest::TearDown() {
    splitView.reset();
    close();
}

ConfirmationModal *ShellActionsTest::confirmation(const QString &identifier) const {
    ModalCard *card = stack().card(identifier);
    return card ? qobject_cast<ConfirmationModal *>(card->content()) : nullptr;
}

void ShellActionsTest::answer(const QString &identifier, bool confirm) {
    ConfirmationModal *modal = confirmation(identifier);
    ASSERT_NE(modal, nullptr) << identifier.toStdString() << " is not shown";
    const QPointer<ConfirmationModal> shown(modal);
    if (confirm)
        modal->options().onConfirm();
    else
        modal->options().onCancel();
    EXPECT_TRUE(waitUntil([&shown] { return shown.isNull(); })) << "the card closes";
}

Asset ShellActionsTest::addAsset(const QString &name, QList<Uuid> folderIDs, QList<Uuid> tagIDs, bool inTrash) {
    Asset asset = plainImageAsset(name, QStringLiteral("2026/03/") + name + QStringLiteral(".png"), clock.now());
    asset.folderIDs = std::move(folderIDs);
    asset.tagIDs = std::move(tagIDs);
    asset.isInTrash = inTrash;
    const VoidResult inserted = blockingWait(database.insertAsset(asset));
    EXPECT_TRUE(inserted) << inserted.error().toStdString();
    manager->assets.mutate([&asset](AssetList &assets) { assets.append(asset); });
    return asset;
}

} // namespace tarvel::test
