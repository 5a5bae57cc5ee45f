#pragma once

#include "browser/inspector/inspectorsection.h"
#include "library/assetprocessingstate.h"
#include "model/asset.h"
#include "platform/uuid.h"

#include <QWidget>

#include <optional>

class QMenu;
class QVBoxLayout;

namespace tarvel {

class ActivitySpinner;
class AppIconButton;
class FlowLayoutView;
class LibraryManager;
class TokenLabel;

// The inspector's "AI Analysis" section: the vision analysis of the shown asset as its caption and
// read-only chips in three groups ("Classification", "Visual", "Components"), or "Queued" /
// "Processing..." with a turning spinner while the asset waits for or is under analysis, or "Not
// processed yet". The header's button queues the asset (or takes it out of the queue), its context menu
// offers "Refresh AI Analysis" and "Clear AI Data", and the title or the chevron collapses the section.
// It changes nothing itself: each request goes to its owner, which acts on the asset it shows.
class InspectorAITagsSection final : public QWidget, public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorAITagsSection(LibraryManager &library, QWidget *parent = nullptr);

    // Shows the asset in the analysis state the library has for it (idle when none): its analysis,
    // unless the asset is queued or under analysis (the chips then stay hidden as they were).
    void configure(const Asset &asset) override;
    // The shown asset's analysis state; a state for another asset than the one shown is a late report
    // and changes nothing. An asset that leaves the queue shows its analysis again as it was configured.
    void setProcessingState(const Uuid &assetID, const AssetProcessingState &state);
    const AssetProcessingState &processingState() const { return m_processingState; }

    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();
    // The context menu's items, for the section to show on a secondary click.
    QMenu *makeContextMenu(QWidget *parent);

    // What the section shows, for its owner's tests.
    const TokenLabel &statusLabel() const { return *m_statusLabel; }
    const TokenLabel &captionLabel() const { return *m_captionLabel; }
    const TokenLabel &modelBadgeLabel() const { return *m_modelBadgeLabel; }
    const ActivitySpinner &spinner() const { return *m_spinner; }
    AppIconButton &actionButton() const { return *m_actionButton; }
    AppIconButton &chevronButton() const { return *m_chevronButton; }
    QWidget &titleGroup() const { return *m_titleGroup; }
    QWidget &contentStack() const { return *m_contentStack; }
    QWidget &classificationSection() const { return *m_classification.group; }
    QWidget &visualSection() const { return *m_visual.group; }
    QWidget &componentsSection() const { return *m_components.group; }
    FlowLayoutView &classificationFlow() const { return *m_classification.flow; }
    FlowLayoutView &visualFlow() const { return *m_visual.flow; }
    FlowLayoutView &componentsFlow() const { return *m_components.flow; }

signals:
    void regenerateRequested();
    void cancelRequested();
    void clearDataRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ChipGroup {
        QWidget *group = nullptr;
        FlowLayoutView *flow = nullptr;
    };

    ChipGroup makeChipGroup(const QString &title, QVBoxLayout &into);
    void show(const Asset &asset, const AssetProcessingState &state);
    bool isInQueue() const;
    void updateProcessingUI();
    void showNotProcessed();
    void showResults(const Asset &asset);
    // Why the asset's last analysis failed for good: from its state during the run, kept with the asset after
    // it, until an analysis of it succeeds.
    static std::optional<QString> analysisFailure(const Asset &asset, const AssetProcessingState &state);
    void showFailure(const QString &reason);
    void setResultsVisible(bool visible);
    // The caption cut to three lines of the label's width (the whole caption then in its tooltip).
    void showCaption();
    void actionButtonClicked();

    LibraryManager &m_library;
    QWidget *m_titleGroup;
    ActivitySpinner *m_spinner;
    AppIconButton *m_actionButton;
    AppIconButton *m_chevronButton;
    QWidget *m_contentStack;
    TokenLabel *m_statusLabel;
    TokenLabel *m_captionLabel;
    TokenLabel *m_modelBadgeLabel;
    ChipGroup m_classification;
    ChipGroup m_visual;
    ChipGroup m_components;
    std::optional<Asset> m_asset;
    QString m_caption;
    AssetProcessingState m_processingState;
    bool m_expanded = true;
};

} // namespace tarvel
