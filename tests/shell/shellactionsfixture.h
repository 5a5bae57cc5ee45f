#pragma once

#include "shell/contentpane.h"
#include "shell/mainsplitview.h"
#include "shell/modalstack.h"
#include "library/librarymanagerfixture.h"

#include <QWidget>

#include <memory>

namespace tarvel {
class ConfirmationModal;
}

// What the shell's action tests share: a real library manager over an open library in a temporary folder
// (the library tests' fixture), and the main window's split view, shown, with its modal stack and a
// sidebar that records what it is asked to select.
namespace tarvel::test {

class RecordingSidebar final : public QWidget, public SidebarPane {
public:
    explicit RecordingSidebar(MainSplitView &splitView)
        : m_splitView(splitView) {}

    void selectItem(const SidebarItem &item) override {
        selected.append(item);
        m_splitView.selectSidebarItem(item);
    }
    QList<QWidget *> readingOrderRegions() const override { return {}; }

    QList<SidebarItem> selected;

private:
    MainSplitView &m_splitView;
};

class ShellActionsTest : public LibraryManagerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ModalStack &stack() const { return splitView->modalStack(); }
    // The confirmation card shown under `identifier`, or null.
    ConfirmationModal *confirmation(const QString &identifier) const;
    // Presses the confirmation's confirm (or cancel) button and waits until its card has gone.
    void answer(const QString &identifier, bool confirm);
    // An asset stored in the database and the manager's list.
    Asset addAsset(const QString &name, QList<Uuid> folderIDs = {}, QList<Uuid> tagIDs = {}, bool inTrash = false);

    Library library;
    std::unique_ptr<MainSplitView> splitView;
    RecordingSidebar *sidebar = nullptr; // owned by the split view
};

} // namespace tarvel::test
