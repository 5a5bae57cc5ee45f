#include "browser/inspector/inspectoractionsbar.h"
#include "browser/inspector/inspectoreditactions.h"
#include "browser/inspector/inspectorheaderview.h"
#include "browser/inspector/inspectorpreviewview.h"
#include "browser/inspector/inspectorviewcontroller.h"

// What the inspector does with the requests of its sections: every edit goes through the edit actions,
// which save the library's copy of the shown asset; the section then shows what was saved.

namespace tarvel {

void InspectorViewController::connectSectionRequests() {
    connect(m_headerView, &InspectorHeaderView::didRenameAsset, this,
            [this](const QString &newName) { renameCurrentAsset(newName); });
    connect(m_previewView, &InspectorPreviewView::didDoubleClick, this, [this] { viewInFull(); });
    connect(m_actionsBar, &InspectorActionsBar::didTapFavorite, this, [this] { toggleFavorite(); });
    connect(m_actionsBar, &InspectorActionsBar::didTapCopy, this, [this] { copyCurrentAsset(); });
    connect(m_actionsBar, &InspectorActionsBar::didTapExploreSimilar, this, [this] { exploreSimilar(); });
    connect(m_actionsBar, &InspectorActionsBar::didTapViewInFull, this, [this] { viewInFull(); });
    connect(m_actionsBar, &InspectorActionsBar::didTapOpenInFinder, this, [this] { openInFileManager(); });
}

void InspectorViewController::renameCurrentAsset(const QString &newName) {
    if (!m_currentAsset)
        return;
    if (const std::optional<Asset> renamed = m_editActions->rename(m_currentAsset->id, newName)) {
        m_currentAsset = renamed;
        return;
    }
    // Refused or failed (the user has been told): the title shows the stored name again.
    if (const std::optional<Asset> stored = libraryAsset(m_currentAsset->id)) {
        m_currentAsset = stored;
        m_headerView->configure(*stored);
    }
}

void InspectorViewController::toggleFavorite() {
    if (!m_currentAsset)
        return;
    if (const std::optional<Asset> saved = m_editActions->toggleFavorite(m_currentAsset->id)) {
        m_currentAsset = saved;
        m_actionsBar->configure(*saved);
        m_actionsBar->pulseFavoriteButton();
    }
}

void InspectorViewController::copyCurrentAsset() {
    if (m_currentAsset)
        m_editActions->copyToClipboard(m_currentAsset->id, [this] { m_actionsBar->showCopySuccess(); });
}

void InspectorViewController::exploreSimilar() {
    if (m_currentAsset && m_actionHandlers.exploreSimilar)
        m_actionHandlers.exploreSimilar(*m_currentAsset);
}

void InspectorViewController::viewInFull() {
    if (m_currentAsset && m_actionHandlers.viewInFull)
        m_actionHandlers.viewInFull(*m_currentAsset);
}

void InspectorViewController::openInFileManager() {
    if (m_currentAsset)
        m_editActions->revealInFileManager(m_currentAsset->id);
}

} // namespace tarvel
