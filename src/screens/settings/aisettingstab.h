#pragma once

#include "screens/settings/modelcard.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace tarvel {

class AppSettings;
class EmbeddingModelController;
class EmbeddingsRow;
class LibraryManager;
class LlamaCppService;
class NotificationCenter;
class SettingsCard;
class SettingsErrorLine;
class SettingsToggleRow;
class SoundPlayer;
class TaggingRow;
class TextEmbeddingService;
class VisionModelController;
class VisionServerStatusRow;
class WorkingLibrarySettings;

// What the AI & Search tab works with. All of it outlives the tab.
struct AISettingsServices {
    LlamaCppService &vision;
    TextEmbeddingService &embedding;
    LibraryManager &library;
    NotificationCenter &notifications; // where the library manager posts
    SoundPlayer &sounds;
    AppSettings &appSettings; // the switches' accent
    // Presents a model's delete confirmation over the window.
    ModelCard::ConfirmationPresenter confirm;
    // Shows the window's "Model not downloaded" notice; none: the "AI Model" card says it instead.
    std::function<void()> showVisionModelRequired;
};

// The "AI & Search" tab of the settings: the "AI Tagging" card with its two switches (bound to the working
// copy of the open library's settings), and while AI tagging is on, the "AI Model" card (its error line,
// the vision server's status row, a card per vision model, the tagging row) and the "Smart Search" card
// (its error line, a card per embedding model, the embeddings row).
//
// The models and the server are VisionModelController's and EmbeddingModelController's, loaded each time
// the tab comes on screen; the rows follow the library manager's queue and embedding run as they change.
// Downloads belong to the services, so closing the tab or the panel leaves them running.
class AISettingsTab final : public QWidget {
    Q_OBJECT

public:
    AISettingsTab(AISettingsServices services, WorkingLibrarySettings &librarySettings, QWidget *parent = nullptr);
    ~AISettingsTab() override;

    VisionModelController &visionModels() const { return *m_vision; }
    EmbeddingModelController &embeddingModels() const { return *m_embedding; }
    SettingsToggleRow *aiTaggingSwitch() const { return m_aiTagging; }
    SettingsToggleRow *autoAnalyzeSwitch() const { return m_autoAnalyze; }
    SettingsCard *modelCard() const { return m_modelCard; }
    SettingsCard *searchCard() const { return m_searchCard; }
    SettingsErrorLine *modelErrorLine() const { return m_modelError; }
    SettingsErrorLine *searchErrorLine() const { return m_searchError; }
    VisionServerStatusRow *serverStatusRow() const { return m_serverStatus; }
    const QList<ModelCard *> &visionCards() const { return m_visionCards; }
    const QList<ModelCard *> &embeddingCards() const { return m_embeddingCards; }
    TaggingRow *taggingRow() const { return m_taggingRow; }
    EmbeddingsRow *embeddingsRow() const { return m_embeddingsRow; }

    // The rows' actions, as their buttons run them.
    void tagUntaggedAssets();
    void toggleQueuePause();
    void stopQueue();
    void generateEmbeddings();

protected:
    void showEvent(QShowEvent *event) override;

private:
    SettingsCard *buildTaggingCard();
    SettingsCard *buildModelCard();
    SettingsCard *buildSearchCard();
    void refreshCards();
    void refreshVision();
    void refreshEmbedding();
    void refreshRows();

    AISettingsServices m_services;
    WorkingLibrarySettings &m_librarySettings;
    VisionModelController *m_vision;
    EmbeddingModelController *m_embedding;
    bool m_appeared = false;

    SettingsToggleRow *m_aiTagging = nullptr;
    QWidget *m_autoAnalyzeGroup = nullptr;
    SettingsToggleRow *m_autoAnalyze = nullptr;
    SettingsCard *m_modelCard = nullptr;
    SettingsCard *m_searchCard = nullptr;
    SettingsErrorLine *m_modelError = nullptr;
    SettingsErrorLine *m_searchError = nullptr;
    VisionServerStatusRow *m_serverStatus = nullptr;
    QList<ModelCard *> m_visionCards;
    QList<ModelCard *> m_embeddingCards;
    TaggingRow *m_taggingRow = nullptr;
    EmbeddingsRow *m_embeddingsRow = nullptr;
};

} // namespace tarvel
