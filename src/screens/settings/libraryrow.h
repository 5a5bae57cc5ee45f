#pragma once

#include "model/library.h"

#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace tarvel {

class ActivitySpinner;
class AppIconButton;
class ElidedLabel;
class LibraryIconSolid;
class PaintedButton;
class TarvelBadge;

// One library of the Library tab's list: its coloured icon, its name and number of assets, and at the
// right an "Active" badge on the open library, a button that shows its folder in the file manager and a
// menu ("Switch to Library" for another library, "Edit Library", "Delete Library"). While the tab switches
// to it, a spinner takes the place of those controls. The row holds no state of the library: the tab
// builds it from its values and the row calls the actions it is given.
class LibraryRow final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> switchTo;
        std::function<void()> edit;
        std::function<void()> remove;
        std::function<void()> showFolder;
    };

    LibraryRow(const Library &library, bool isCurrentLibrary, std::optional<qsizetype> assetCount, bool isSwitching,
               Actions actions, QWidget *parent = nullptr);

    // "— assets" while not counted, "No assets", "1 asset", "250 assets".
    static QString assetCountText(std::optional<qsizetype> count);

    const Library &library() const { return m_library; }
    QString nameText() const;
    QString countText() const;
    // The name as drawn at the label's width, and that label.
    QString shownName() const;
    const QWidget *nameLabel() const;
    TarvelBadge *activeBadge() const { return m_activeBadge; }
    AppIconButton *folderButton() const { return m_folderButton; }
    PaintedButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    ActivitySpinner *spinner() const { return m_spinner; }
    LibraryIconSolid *icon() const { return m_icon; }

private:
    QWidget *buildTitleStack();
    void buildMenu(bool isCurrentLibrary);

    Library m_library;
    QString m_countText;
    Actions m_actions;
    LibraryIconSolid *m_icon = nullptr;
    ElidedLabel *m_name = nullptr;  // cut at its end
    ElidedLabel *m_count = nullptr; // cut in its middle
    TarvelBadge *m_activeBadge = nullptr;
    AppIconButton *m_folderButton = nullptr;
    PaintedButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    ActivitySpinner *m_spinner = nullptr;
};

} // namespace tarvel
