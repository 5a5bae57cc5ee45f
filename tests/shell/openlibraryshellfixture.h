#pragma once

#include "shell/modalcard.h"
#include "shell/modalstack.h"
#include "design/confirmationmodal.h"
#include "design/tarvelbutton.h"
#include "library/openlibraryfixture.h"
#include "platform/blockingwait.h"
#include "storage/folderurl.h"
#include "support/waituntil.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>

// What the tests of the shell's library commands share: a real library manager and registry over libraries
// in a temporary folder, and a shown window whose modal stack the commands present on.
namespace tarvel::test {

class OpenLibraryShellTest : public OpenLibraryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        makeRegistry();
        makeManager();
        window.resize(1000, 700);
        window.show();
        modals = new ModalStack(&window);
    }

    void TearDown() override {
        closeLibrary();
        delete modals;
    }

    static QString folderOf(const Library &library) { return library.path.toLocalFile(); }

    std::optional<Uuid> openID() const {
        const std::optional<Library> current = manager->currentLibrary.get();
        return current ? std::optional<Uuid>(current->id) : std::nullopt;
    }

    // The confirmation card shown under `identifier`, or null.
    ConfirmationModal *shownModal(const QString &identifier) const {
        ModalCard *card = modals->card(identifier);
        return card ? qobject_cast<ConfirmationModal *>(card->content()) : nullptr;
    }

    static void click(ConfirmationModal *modal, const char *button) {
        ASSERT_NE(modal, nullptr);
        auto *target = modal->findChild<TarvelButton *>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr) << button;
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // A key pressed as the user presses it: to the widget that has the keyboard focus.
    static void press(int key) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key(key));
    }

    QWidget window;
    ModalStack *modals = nullptr;
};

} // namespace tarvel::test
