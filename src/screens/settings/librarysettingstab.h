#pragma once

#include "model/library.h"
#include "platform/uuid.h"
#include "screens/settings/settingspages.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tarvel {

class ActivitySpinner;
class ChoiceGroupFocus;
class EditLibrarySheet;
class ImportSettingsCard;
class LibraryManager;
class LibraryRow;
class LibraryStore;
class ModalStack;
class SettingsCard;
class SoundPlayer;
class TarvelButton;
class ThumbnailQualitySettingsRow;

// The Library tab: the known libraries (switch, edit, delete, show in the file manager, create, add an
// existing folder), the open library's thumbnail quality and the regeneration of its thumbnails, and the
// import options.
//
// The list keeps the order it had when the tab was shown: a library that is opened keeps its row, one the
// registry gains is added at the end and one it loses goes. Each row shows the library's number of assets:
// the open library's in memory, the others' files on disk, counted in the background once per showing.
// One switch and one regeneration run at a time; both go on when the tab is closed, but their end touches
// only a tab that is still shown.
//
// A row's edit action asks the window for its edit modal when the settings screen was given that request;
// without it the tab edits the library itself, in a sheet over the settings screen for as long as
// libraryToEdit() holds the library. The sheet goes with the tab.
class LibrarySettingsTab final : public QWidget {
    Q_OBJECT

public:
    struct Dependencies {
        LibraryManager &manager;
        LibraryStore &store;
        SoundPlayer &sounds;
        // Opens a library as the window does, reporting a failure there.
        std::function<QCoro::Task<void>(Library)> openLibrary;
        // Shows a library's folder in the desktop's file manager.
        std::function<void(const QUrl &folder)> showFolder;
        // Asks for a library folder to add; none when the user cancels.
        std::function<std::optional<QUrl>()> chooseLibraryFolder;
    };

    // The modal stack's name of the tab's own edit sheet.
    static inline const QString editSheetIdentifier = QStringLiteral("TarvelEditLibrarySheet");

    LibrarySettingsTab(Dependencies dependencies, SettingsPageContext &context, QWidget *parent = nullptr);
    ~LibrarySettingsTab() override;

    // The number of regular files under the library's "Library/Assets", hidden and nested ones included;
    // 0 when the folder is missing.
    static qsizetype countAssetFiles(const Library &library);

    // The libraries in the order the list shows them.
    QList<Library> displayedLibraries() const;
    QList<LibraryRow *> rows() const;
    QLabel *emptyListText() const { return m_emptyListText; }
    TarvelButton *newButton() const { return m_newButton; }
    TarvelButton *importButton() const { return m_importButton; }
    QList<ThumbnailQualitySettingsRow *> qualityRows() const { return m_qualityRows; }
    TarvelButton *regenerateButton() const { return m_regenerateButton; }
    QLabel *regenerationStatus() const { return m_regenerationStatus; }
    QLabel *regenerationCounter() const { return m_regenerationCounter; }
    ImportSettingsCard *importCard() const { return m_importCard; }
    bool isSwitching() const { return m_switchingID.has_value(); }
    // A regeneration shows as running: one started here, or one the library runs by itself.
    bool isRegenerating() const;
    std::optional<qsizetype> knownAssetCount(const Uuid &libraryID) const;
    // The library the tab's own edit sheet shows; none while no sheet is shown.
    const std::optional<Library> &libraryToEdit() const { return m_libraryToEdit; }
    EditLibrarySheet *editSheet() const;

    // The row actions and buttons, as the user reaches them. The libraries are taken by value: the row that
    // asks is rebuilt on the way.
    void switchToLibrary(Library library);
    void requestDeleteLibrary(Library library);
    void editLibrary(Library library);
    void importExistingLibrary();
    void regenerateThumbnails();

private:
    SettingsCard *buildLibrariesCard();
    SettingsCard *buildThumbnailsCard();
    // Follows the registry's list: keeps the shown order, counts what is not counted yet, redraws.
    void refreshLibraryList();
    void syncPinnedOrder();
    void loadMissingCounts();
    void renderLibraries();
    void renderThumbnails();
    void finishSwitch(const Uuid &libraryID);
    qsizetype openAssetCount() const;
    // Shows the edit sheet for `library`, or closes it with none.
    void setLibraryToEdit(std::optional<Library> library);

    Dependencies m_dependencies;
    SettingsPageContext &m_context;
    bool m_isRegenerating = false;
    std::pair<qint64, qint64> m_regenerationProgress{0, 0};
    QHash<Uuid, qsizetype> m_libraryStats;
    QList<Uuid> m_pinnedOrder;
    std::optional<Uuid> m_switchingID;
    std::optional<Library> m_libraryToEdit;
    QPointer<ModalStack> m_sheetStack; // where the edit sheet is shown

    SettingsCard *m_librariesCard = nullptr;
    QPointer<QWidget> m_listBody;
    QLabel *m_emptyListText = nullptr;
    TarvelButton *m_newButton = nullptr;
    TarvelButton *m_importButton = nullptr;
    QList<ThumbnailQualitySettingsRow *> m_qualityRows;
    // The qualities are one Tab stop, entered at the chosen one; the arrows move among them.
    ChoiceGroupFocus *m_qualityFocus = nullptr;
    QLabel *m_regenerationStatus = nullptr;
    TarvelButton *m_regenerateButton = nullptr;
    QWidget *m_regenerationProgressBox = nullptr;
    QLabel *m_regenerationCounter = nullptr;
    ActivitySpinner *m_regenerationSpinner = nullptr;
    ImportSettingsCard *m_importCard = nullptr;
};

} // namespace tarvel
