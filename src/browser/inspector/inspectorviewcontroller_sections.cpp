#include "browser/inspector/inspectoraitagssection.h"
#include "browser/inspector/inspectoreditactions.h"
#include "browser/inspector/inspectorfolderssection.h"
#include "browser/inspector/inspectorinfosection.h"
#include "browser/inspector/inspectornotessection.h"
#include "browser/inspector/inspectorpickers.h"
#include "browser/inspector/inspectortagssection.h"
#include "browser/inspector/inspectorviewcontroller.h"

// The sections below the actions bar and what the inspector does with their requests. Each edit names
// the shown asset by id and goes through the edit actions, which save the library's current copy.

namespace tarvel {

void InspectorViewController::setupContentSections() {
    LibraryManager &library = m_services.library;
    m_foldersSection = new InspectorFoldersSection(library);
    m_tagsSection = new InspectorTagsSection(library);
    m_notesSection = new InspectorNotesSection(m_services.clock);
    m_aiTagsSection = new InspectorAITagsSection(library);
    m_infoSection = new InspectorInfoSection(m_services.desktop);
    addSection(*m_foldersSection, *m_foldersSection, SectionGap::standard);
    addSection(*m_tagsSection, *m_tagsSection, SectionGap::divider);
    addSection(*m_notesSection, *m_notesSection, SectionGap::divider);
    addSection(*m_aiTagsSection, *m_aiTagsSection, SectionGap::divider);
    addSection(*m_infoSection, *m_infoSection, SectionGap::standard);

    m_pickers = new InspectorPickers(
        library, *m_editActions, *m_tagsSection, *m_foldersSection,
        [this]() -> std::optional<Uuid> { return m_currentAsset ? std::optional(m_currentAsset->id) : std::nullopt; },
        this);
    connect(m_pickers, &InspectorPickers::assetSaved, this, [this](const Asset &saved) {
        if (m_currentAsset && m_currentAsset->id == saved.id)
            m_currentAsset = saved;
    });
    // The notes name the asset they were typed for, which may no longer be the one shown.
    connect(m_notesSection, &InspectorNotesSection::notesChanged, this,
            [this](const Uuid &assetID, const QString &notes) { m_editActions->setNotes(assetID, notes); });
    connect(m_aiTagsSection, &InspectorAITagsSection::regenerateRequested, this,
            [this] { m_editActions->regenerateAnalysis(m_currentAsset); });
    connect(m_aiTagsSection, &InspectorAITagsSection::cancelRequested, this,
            [this] { m_editActions->cancelAnalysis(m_currentAsset); });
    connect(m_aiTagsSection, &InspectorAITagsSection::clearDataRequested, this, [this] {
        if (!m_currentAsset)
            return;
        if (const std::optional<Asset> saved = m_editActions->clearAnalysis(m_currentAsset->id)) {
            m_currentAsset = saved;
            m_aiTagsSection->configure(*saved);
        }
    });
}

} // namespace tarvel
