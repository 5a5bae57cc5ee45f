#pragma once

#include "browser/grid/assetgridservices.h"
#include "browser/libraryviewcontroller.h"
#include "model/asset.h"

#include <QList>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tarvel {

class AssetGridView;
class InspectorActionsBar;
class InspectorEditActions;
class InspectorAITagsSection;
class InspectorFoldersSection;
class InspectorHeaderView;
class InspectorInfoSection;
class InspectorNotesSection;
class InspectorPickers;
class InspectorTagsSection;
class InspectorPreviewView;
class InspectorSection;
class UndrawnThumbnailNote;

// The right-hand pane of the content area: one asset of the selection, closely. A scrolling column holds
// the preview (under it, when the asset's thumbnails were not drawn, the sentence saying why), then the
// sections (header, actions bar, folders, tags, notes, analysis, metadata) fed from a copy of the shown
// asset; with nothing to show, "No Selection" stands in its place. The selection
// arrives as an ordered list of ids (the grid's, in grid order, or the inline preview's single asset);
// the first id is shown and the others only count for the preview's "1/n" badge.
//
// It follows the library: every change of the assets refreshes the shown asset (or moves on to the next
// selected asset that still exists), tag and folder changes refresh the sections, a finished analysis of
// the shown asset refreshes everything, and a closed library empties the pane. Every edit a section
// reports goes through InspectorEditActions; requests to look elsewhere go to the action handlers.
class InspectorViewController final : public LibraryViewController {
    Q_OBJECT

public:
    // What the content area shows besides the grid; written by it as its inline preview or its
    // similarity graph opens or closes.
    struct PreviewModes {
        bool isInlinePreviewMode = false;
        bool isInlinePreviewFromGraph = false;
        bool isGraphPreviewMode = false;
    };

    // The content area's answers to "explore similar assets" and "view in full". A request without a
    // handler is not offered: its button is disabled.
    struct ActionHandlers {
        std::function<void(const Asset &)> exploreSimilar;
        std::function<void(const Asset &)> viewInFull;
    };

    // How a section is set apart from the one after it.
    enum class SectionGap { standard, wide, divider };

    static constexpr int stackSpacing = 12;
    static constexpr int dividerRowHeight = 24;

    explicit InspectorViewController(AssetGridServices services, QWidget *parent = nullptr);
    ~InspectorViewController() override;

    // ---- Selection ----
    void updateSelection(const QList<Uuid> &ids);
    // Shows the grid's selection, in grid order: the current one, and each change from now on.
    void followGridSelection(AssetGridView &grid);
    const QList<Uuid> &selectedAssetIDs() const { return m_selectedAssetIDs; }
    int totalSelected() const { return m_totalSelected; }
    const std::optional<Asset> &currentAsset() const { return m_currentAsset; }
    bool isShowingEmptyState() const;

    // ---- Preview modes and requests ----
    // Stores the modes, then sets the preview's badge and the primary action they call for.
    void setPreviewModes(const PreviewModes &modes);
    const PreviewModes &previewModes() const { return m_previewModes; }
    void setActionHandlers(ActionHandlers handlers);
    // Hands on at once the edits that wait for a pause in typing (the notes), before the program ends.
    void savePendingEdits();

    // ---- Sections ----
    // Appends a section to the column; `section` is fed the shown asset from now on.
    void addSection(QWidget &view, InspectorSection &section, SectionGap gapAfter);

    InspectorEditActions &editActions() const { return *m_editActions; }
    InspectorPreviewView &previewView() const { return *m_previewView; }
    UndrawnThumbnailNote &undrawnThumbnailNote() const { return *m_undrawnThumbnailNote; }
    InspectorHeaderView &headerView() const { return *m_headerView; }
    InspectorActionsBar &actionsBar() const { return *m_actionsBar; }
    InspectorFoldersSection &foldersSection() const { return *m_foldersSection; }
    InspectorTagsSection &tagsSection() const { return *m_tagsSection; }
    InspectorNotesSection &notesSection() const { return *m_notesSection; }
    InspectorAITagsSection &aiTagsSection() const { return *m_aiTagsSection; }
    InspectorInfoSection &infoSection() const { return *m_infoSection; }
    InspectorPickers &pickers() const { return *m_pickers; }
    QScrollArea &scrollView() const { return *m_scrollView; }
    QWidget &emptyStateView() const { return *m_emptyStateView; }

protected:
    void setupObservers() override;
    void handleAssetsDidChange() override;
    void handleLibraryDidClose() override;
    void handleFoldersDidChange() override;
    void handleTagsDidChange() override;
    void paintEvent(QPaintEvent *event) override;
    // A click on the pane's background ends the editing of a name or of the notes.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setupSections();
    void connectSectionRequests();
    // The folders, tags, notes, analysis and metadata sections and what they ask for
    // (inspectorviewcontroller_sections.cpp).
    void setupContentSections();
    QWidget *makeEmptyState();
    void configure(const std::optional<Asset> &asset, int index, int total);
    void showEmptyState();
    // Feeds every section the library's copy of the shown asset again.
    void refreshCurrentAsset();
    void processingStateChanged(const Uuid &assetID);
    void updatePreviewBadgeVisibility();
    void updatePrimaryActionMode();
    std::optional<Asset> libraryAsset(const Uuid &id) const;

    // ---- What the sections ask for ----
    void renameCurrentAsset(const QString &newName);
    void toggleFavorite();
    void copyCurrentAsset();
    void exploreSimilar();
    void viewInFull();
    void openInFileManager();

    AssetGridServices m_services;
    InspectorEditActions *m_editActions;
    QScrollArea *m_scrollView;
    QWidget *m_contentView;
    QVBoxLayout *m_stack;
    InspectorPreviewView *m_previewView;
    UndrawnThumbnailNote *m_undrawnThumbnailNote;
    InspectorHeaderView *m_headerView;
    InspectorActionsBar *m_actionsBar;
    InspectorFoldersSection *m_foldersSection = nullptr;
    InspectorTagsSection *m_tagsSection = nullptr;
    InspectorNotesSection *m_notesSection = nullptr;
    InspectorAITagsSection *m_aiTagsSection = nullptr;
    InspectorInfoSection *m_infoSection = nullptr;
    InspectorPickers *m_pickers = nullptr;
    QWidget *m_emptyStateView;
    QList<InspectorSection *> m_sections; // in column order, the preview not among them

    std::optional<Asset> m_currentAsset;
    int m_currentIndex = 0;
    int m_totalSelected = 1;
    QList<Uuid> m_selectedAssetIDs;
    PreviewModes m_previewModes;
    ActionHandlers m_actionHandlers;
};

} // namespace tarvel
