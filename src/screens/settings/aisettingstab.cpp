/*
 * Builds the tab's three cards and keeps them in step with the two model controllers, the working
 * library settings and the library manager. Buttons call a controller or one of the public actions
 * near the end, and those actions redraw nothing themselves: the change comes back as a signal or
 * an observed value and runs a refresh method. Each refresh method reads the current state afresh,
 * so their order does not matter once the build methods have created the widgets. Loading from the
 * services waits for the first show event.
 */
#include "screens/settings/aisettingstab.h"

#include "library/librarymanager.h"
#include "library/librarynotification.h"
#include "platform/notificationcenter.h"
#include "screens/settings/analysiscounts.h"
#include "screens/settings/embeddingmodelcontroller.h"
#include "screens/settings/embeddingsrow.h"
#include "screens/settings/settingsbindings.h"
#include "screens/settings/settingscard.h"
#include "screens/settings/settingserrorline.h"
#include "screens/settings/settingsrule.h"
#include "screens/settings/settingstogglerow.h"
#include "screens/settings/taggingrow.h"
#include "screens/settings/visionmodelcontroller.h"
#include "screens/settings/visionserverstatusrow.h"
#include "screens/settings/workinglibrarysettings.h"
#include "services/embeddingmodel.h"
#include "services/llamacppservice.h"
#include "services/textembeddingservice.h"
#include "services/visionmodel.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int modelListSpacing = 2;
constexpr int footRowTopPadding = 12;

// Puts `row` into `layout` with the space the foot rows keep above them.
void addFootRow(QVBoxLayout *layout, QWidget *row) {
    // The layout adds its own spacing of 2 between the last card and the row, so the spacer
    // supplies only the rest: 12 - 2 = 10, and 10 + 2 gives the 12 wanted. Both lists that use
    // this must therefore have modelListSpacing set.
    layout->addSpacing(footRowTopPadding - modelListSpacing);
    layout->addWidget(row);
}

} // namespace

// Both controllers are built from references held in m_services, so that member has to stay
// declared before them. The cards are built before anything is connected or refreshed, because the
// refresh methods use the widget pointers without checking them.
AISettingsTab::AISettingsTab(AISettingsServices services, WorkingLibrarySettings &librarySettings, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_librarySettings(librarySettings)
    , m_vision(new VisionModelController(
          {m_services.vision, m_services.library, m_services.notifications, m_services.sounds}, this))
    , m_embedding(new EmbeddingModelController({m_services.embedding, m_services.sounds}, this)) {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(8);
    root->addWidget(buildTaggingCard());
    root->addWidget(buildModelCard());
    root->addWidget(buildSearchCard());
    root->addStretch();

    // The rows are refreshed as well as the cards, since the tagging row is shown only while some
    // vision model is downloaded. The embedding controller's handler below does the same for the
    // embeddings row.
    connect(m_vision, &VisionModelController::changed, this, [this] {
        refreshVision();
        refreshRows();
    });
    connect(m_embedding, &EmbeddingModelController::changed, this, [this] {
        refreshEmbedding();
        refreshRows();
    });
    connect(&m_librarySettings, &WorkingLibrarySettings::changed, this, &AISettingsTab::refreshCards);
    LibraryManager &library = m_services.library;
    // A generic lambda, so one handler serves observed values of different types; it ignores the
    // value passed and lets refreshRows read everything again.
    const auto rows = [this](const auto &) { refreshRows(); };
    library.assets.observe(this, rows);
    const VisionQueue &queue = library.visionQueue();
    queue.queueTotalAtStart().observe(this, rows);
    queue.queueProcessedCount().observe(this, rows);
    queue.isProcessingPaused().observe(this, rows);
    library.isEmbeddingInProgress.observe(this, rows);
    library.embeddingCompleted.observe(this, rows);
    library.embeddingTotal.observe(this, rows);
    // A failed embedding run shows in the search card's error line, which refreshEmbedding fills,
    // not in the rows.
    library.lastEmbeddingFailure.observe(this, [this](const auto &) { refreshEmbedding(); });

    // Gives the widgets their first content from whatever the controllers and the library hold
    // now; load() brings in the services' state later, when the tab is first shown.
    refreshCards();
    refreshVision();
    refreshEmbedding();
    refreshRows();
}

AISettingsTab::~AISettingsTab() = default;

void AISettingsTab::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The appear hook: the one refresh from the services, each time the tab comes on screen.
    if (event->spontaneous() || m_appeared)
        return;
    // The flag is not reset, so one instance loads once even if it is hidden and shown again.
    // Spontaneous show events, which come from the window system, for example when a minimised
    // window is restored, do not count as an appearance.
    m_appeared = true;
    m_vision->load();
    m_embedding->load();
}

// The first switch writes enableAITagging, which also decides through refreshCards whether the
// rest of the tab is visible. This card itself stays, so tagging can be turned on again.
SettingsCard *AISettingsTab::buildTaggingCard() {
    auto *card = new SettingsCard(tr("AI Tagging"), tr("Analyze screenshots for tags and summaries"),
                                  SettingsCard::defaultPadding, SettingsCard::defaultPadding, this);
    m_aiTagging = new SettingsToggleRow(tr("Enable AI Tagging"), m_services.appSettings, card);
    settingsbindings::bindToggle(*m_aiTagging, m_librarySettings, &LibrarySettings::enableAITagging);
    card->contentLayout()->addWidget(m_aiTagging);

    // The rule and the second switch share one container so that refreshCards can hide both with a
    // single call and leave no stray line behind.
    m_autoAnalyzeGroup = new QWidget(card);
    auto *group = new QVBoxLayout(m_autoAnalyzeGroup);
    group->setContentsMargins(0, 0, 0, 0);
    // The container has a layout of its own, so the card's spacing is copied to keep the rule and
    // switch spaced like direct children of the card.
    group->setSpacing(card->contentLayout()->spacing());
    group->addWidget(new SettingsRule(m_autoAnalyzeGroup));
    m_autoAnalyze = new SettingsToggleRow(tr("Auto-analyze on import"), m_services.appSettings, m_autoAnalyzeGroup);
    settingsbindings::bindToggle(*m_autoAnalyze, m_librarySettings, &LibrarySettings::autoProcessOnImport);
    group->addWidget(m_autoAnalyze);
    card->contentLayout()->addWidget(m_autoAnalyzeGroup);
    return card;
}

SettingsCard *AISettingsTab::buildModelCard() {
    m_modelCard = new SettingsCard(tr("AI Model"), tr("Download a model to analyse your assets"),
                                   SettingsCard::defaultPadding, SettingsCard::defaultPadding, this);
    QVBoxLayout *content = m_modelCard->contentLayout();
    content->setSpacing(modelListSpacing);
    // Dismissing the line clears the message in the controller, where refreshVision reads it;
    // hiding only the widget would let the next refresh bring it back.
    m_modelError = new SettingsErrorLine([this] { m_vision->setErrorMessage(std::nullopt); }, m_modelCard);
    content->addWidget(m_modelError);
    m_serverStatus = new VisionServerStatusRow([this] { m_vision->toggleServer(); }, m_modelCard);
    content->addWidget(m_serverStatus);
    for (const VisionModel &model : VisionModel::availableModels()) {
        // The lambdas outlive this loop pass, so they capture a copy of the id and not a reference
        // to the model.
        const QString id = model.id;
        // The four actions are positional: select, download, delete, cancel. Cancel takes no id,
        // as the controller follows one download at a time.
        auto *card = new ModelCard(ModelCardDescription::vision(model),
                                   {[this, id] { m_vision->selectModel(id); }, [this, id] { m_vision->downloadModel(id); },
                                    [this, id] { m_vision->deleteModel(id); }, [this] { m_vision->cancelDownload(); }},
                                   m_services.confirm, m_modelCard);
        // Cards are appended in the order of availableModels(), and refreshVision relies on that
        // to find a model's card by its index.
        m_visionCards.append(card);
        content->addWidget(card);
    }
    m_taggingRow = new TaggingRow({[this] { tagUntaggedAssets(); }, [this] { toggleQueuePause(); },
                                   [this] { stopQueue(); }},
                                  m_modelCard);
    addFootRow(content, m_taggingRow);
    return m_modelCard;
}

SettingsCard *AISettingsTab::buildSearchCard() {
    m_searchCard = new SettingsCard(tr("Smart Search"), tr("Find designs by describing what you're looking for"),
                                    SettingsCard::defaultPadding, SettingsCard::defaultPadding, this);
    QVBoxLayout *content = m_searchCard->contentLayout();
    content->setSpacing(modelListSpacing);
    // The line has two possible sources, so dismissing it clears both. With only the controller's
    // message cleared, refreshEmbedding would fall back to the library's last failure and the line
    // would stay.
    m_searchError = new SettingsErrorLine(
        [this] {
            m_embedding->setErrorMessage(std::nullopt);
            m_services.library.lastEmbeddingFailure.set(std::nullopt);
        },
        m_searchCard);
    content->addWidget(m_searchError);
    for (const EmbeddingModel &model : EmbeddingModel::availableModels()) {
        const QString id = model.id;
        // The select action is left empty because embedding models are not chosen here;
        // refreshEmbedding accordingly passes false as the selected mark.
        auto *card = new ModelCard(ModelCardDescription::embedding(model),
                                   {{}, [this, id] { m_embedding->downloadModel(id); },
                                    [this, id] { m_embedding->deleteModel(id); }, [this] { m_embedding->cancelDownload(); }},
                                   m_services.confirm, m_searchCard);
        m_embeddingCards.append(card);
        content->addWidget(card);
    }
    m_embeddingsRow = new EmbeddingsRow([this] { generateEmbeddings(); }, m_searchCard);
    addFootRow(content, m_embeddingsRow);
    return m_searchCard;
}

void AISettingsTab::refreshCards() {
    // Turning AI tagging off hides the model cards; a running server keeps running.
    const bool tagging = m_librarySettings.value().enableAITagging;
    m_autoAnalyzeGroup->setVisible(tagging);
    m_modelCard->setVisible(tagging);
    m_searchCard->setVisible(tagging);
}

// Copies the controller's state into the error line, the server row and the cards. Without an
// error the line is hidden and its text emptied, so no old message remains in it.
void AISettingsTab::refreshVision() {
    const VisionModelState &state = m_vision->state();
    m_modelError->setVisible(state.errorMessage.has_value());
    m_modelError->setMessage(state.errorMessage.value_or(QString()));
    m_serverStatus->setVisible(state.shouldShowServerStatus());
    m_serverStatus->show(state);
    const QList<VisionModel> &models = VisionModel::availableModels();
    // Card and model are matched by index alone, so availableModels() must give the same models in
    // the same order as when buildModelCard ran.
    for (qsizetype index = 0; index < models.size(); ++index) {
        const QString &id = models[index].id;
        m_visionCards[index]->setInputs({state.selectedModelId == id, state.downloadedModels.contains(id),
                                         state.downloadingModelId == id, state.progressOf(id)});
    }
}

void AISettingsTab::refreshEmbedding() {
    const EmbeddingModelState &state = m_embedding->state();
    // A download's error, else why the latest embedding failed.
    const std::optional<QString> error =
        state.errorMessage ? state.errorMessage : m_services.library.lastEmbeddingFailure.get();
    // The controller's own message wins while there is one; the library's failure reappears once
    // that message is cleared, unless it was dismissed too.
    m_searchError->setVisible(error.has_value());
    m_searchError->setMessage(error.value_or(QString()));
    const QList<EmbeddingModel> &models = EmbeddingModel::availableModels();
    for (qsizetype index = 0; index < models.size(); ++index) {
        const QString &id = models[index].id;
        m_embeddingCards[index]->setInputs(
            {false, state.downloadedModels.contains(id), state.downloadingModelId == id, state.progressOf(id)});
    }
}

// Counts the assets once and feeds both rows. With 10 assets of which 3 are in the trash, and 4 of
// the other 7 captioned, the tagging row gets 4 of 7, and the embeddings row measures its progress
// against those 4.
void AISettingsTab::refreshRows() {
    const LibraryManager &library = m_services.library;
    const AnalysisCounts counts = AnalysisCounts::of(library.assets.get());
    // The row needs a model to run and at least one asset outside the trash.
    m_taggingRow->setVisible(!m_vision->state().downloadedModels.isEmpty() && counts.active >= 1);
    const VisionQueue &queue = library.visionQueue();
    m_taggingRow->show({counts.tagged, counts.active, queue.queueTotalAtStart().get(),
                        queue.queueProcessedCount().get(), queue.isProcessingPaused().get()});
    // Here the condition is a tagged asset, not merely an active one, so the row stays hidden
    // until the first caption exists.
    m_embeddingsRow->setVisible(!m_embedding->state().downloadedModels.isEmpty() && counts.tagged >= 1);
    m_embeddingsRow->show({counts.embedded, counts.tagged, library.isEmbeddingInProgress.get(),
                           library.embeddingCompleted.get(), library.embeddingTotal.get()});
}

void AISettingsTab::tagUntaggedAssets() {
    LibraryManager &library = m_services.library;
    // A total of 1 or more means a run is already queued, so a second press must not queue the
    // assets again.
    if (library.visionQueue().queueTotalAtStart().get() >= 1)
        return;
    // The stored model when it is downloaded, else the first downloaded one, which becomes the choice.
    if (m_services.vision.resolveSelectedModelId()) {
        library.queueUntaggedAssets(true);
    } else if (m_services.showVisionModelRequired) {
        m_services.showVisionModelRequired();
    } else {
        // The last resort when no notice callback was supplied: the message goes through the
        // controller and so appears in the model card's error line.
        m_vision->setErrorMessage(tr("No vision model downloaded. Download one in Settings → AI."));
    }
}

// The two directions take different paths: resuming is a call on the library manager, while
// pausing sets the flag on the queue itself and then posts the state change from here for whoever
// listens to the notification centre.
void AISettingsTab::toggleQueuePause() {
    LibraryManager &library = m_services.library;
    if (library.visionQueue().isProcessingPaused().get()) {
        library.resumeVisionQueue();
        return;
    }
    library.visionQueue().setProcessingPaused(true);
    m_services.notifications.post(LibraryNotification::assetProcessingStateChanged);
}

void AISettingsTab::stopQueue() {
    m_services.library.stopVisionQueue(true);
}

void AISettingsTab::generateEmbeddings() {
    LibraryManager &library = m_services.library;
    // Keeps a second press from starting another run while one is in progress.
    if (library.isEmbeddingInProgress.get())
        return;
    // The manager picks the assets, keeps the run's counts (which the row follows) and ends the run.
    library.generateMissingEmbeddings();
}

} // namespace tarvel
