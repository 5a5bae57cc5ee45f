// The Library tab of the settings screen: its cards, the thumbnail quality and the regeneration.

#include "screens/settings/librarysettingstab.h"

#include "browser/inspector/activityspinner.h"
#include "design/choicegroupfocus.h"
#include "design/design.h"
#include "design/tarvelbutton.h"
#include "design/tokenlabel.h"
#include "library/librarymanager.h"
#include "library/soundplayer.h"
#include "platform/taskhandle.h"
#include "screens/settings/importsettingscard.h"
#include "screens/settings/settingscard.h"
#include "screens/settings/settingsrule.h"
#include "screens/settings/thumbnailqualitysettingsrow.h"
#include "screens/settings/workinglibrarysettings.h"
#include "settings/appstate.h"
#include "shell/modalstack.h"
#include "storage/librarystore.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvel {

namespace {
// The row shows either the Regenerate button or the counter with its spinner; one fixed height
// keeps the card from resizing when they swap.
constexpr int regenerationRowHeight = 28;
constexpr int libraryListTopPadding = 12;
constexpr int libraryListBottomPadding = 6;
} // namespace

// The cards are built before anything is observed, because the handlers write into their widgets
// without null checks. The context and the three services in Dependencies are held by reference,
// so they must outlive the tab.
LibrarySettingsTab::LibrarySettingsTab(Dependencies dependencies, SettingsPageContext &context, QWidget *parent)
    : QWidget(parent)
    , m_dependencies(std::move(dependencies))
    , m_context(context) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(buildLibrariesCard());
    layout->addWidget(buildThumbnailsCard());
    // The plain card supplies the title and the frame; the import options inside it are a widget
    // of their own, kept in m_importCard for the accessor.
    auto *importCard = new SettingsCard(tr("Import"), {}, SettingsCard::defaultPadding, SettingsCard::defaultPadding, this);
    m_importCard = new ImportSettingsCard(context.appSettings, context.librarySettings, importCard);
    importCard->contentLayout()->addWidget(m_importCard);
    layout->addWidget(importCard);

    // The list passed in is ignored: refreshLibraryList reads the store again, so the first fill
    // below and later changes take the same path.
    m_dependencies.store.observeRecentLibraries(this, [this](const QList<Library> &) { refreshLibraryList(); });
    // A change of library moves the open mark in the list, and it also changes the asset total and
    // whether Regenerate can be pressed, hence both redraws.
    m_dependencies.manager.currentLibrary.observe(this, [this](const std::optional<Library> &) {
        renderLibraries();
        renderThumbnails();
    });
    connect(&context.librarySettings, &WorkingLibrarySettings::changed, this, &LibrarySettingsTab::renderThumbnails);
    // A regeneration the library runs without this tab (resumed as the library opened, or from the menu)
    // shows as one started here does.
    const AppState &state = m_dependencies.manager.applicationState();
    state.isRegeneratingThumbnails.observe(this, [this](bool) { renderThumbnails(); });
    state.regenerationProgress.observe(this, [this](double) { renderThumbnails(); });
    // Fills the list once by hand and starts the background counts for libraries whose number is
    // not known yet.
    refreshLibraryList();
    renderThumbnails();
}

// m_sheetStack is a QPointer, so a modal stack destroyed before the tab reads as null here and is
// not touched.
LibrarySettingsTab::~LibrarySettingsTab() {
    // The edit sheet belongs to the settings screen's tab: it does not stay behind when the tab goes.
    if (m_libraryToEdit && m_sheetStack)
        m_sheetStack->remove(editSheetIdentifier);
}

// Builds only the frame and the header buttons. The list itself is added by renderLibraries, which
// needs both m_librariesCard and m_importButton to exist.
SettingsCard *LibrarySettingsTab::buildLibrariesCard() {
    m_librariesCard = new SettingsCard(tr("Libraries"), {}, libraryListTopPadding, libraryListBottomPadding, this);
    auto *actions = new QWidget;
    auto *actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    m_newButton = new TarvelButton(tr("New"), QString(), QStringLiteral("createmenuItem"), TarvelButtonVariant::primary,
                                   TarvelButtonSize::small, false, actions);
    m_importButton = new TarvelButton(tr("Import"), QString(), QStringLiteral("openfolder"),
                                      TarvelButtonVariant::secondary, TarvelButtonSize::small, false, actions);
    actionsLayout->addWidget(m_newButton);
    actionsLayout->addWidget(m_importButton);
    m_librariesCard->setHeaderActions(actions);
    m_librariesCard->contentLayout()->setSpacing(0);
    // The request may be unset; the click then does nothing.
    connect(m_newButton, &TarvelButton::clicked, this, [this] {
        if (m_context.request.requestCreateLibrary)
            m_context.request.requestCreateLibrary();
    });
    // The chooser runs its own event loop: start it once the click has been handled.
    connect(m_importButton, &TarvelButton::clicked, this, &LibrarySettingsTab::importExistingLibrary,
            Qt::QueuedConnection);
    return m_librariesCard;
}

// Makes one row per quality and, below the rule, a single row holding both states of the
// regeneration. Nothing is selected or hidden here: renderThumbnails does that, so it has to run
// once after the build.
SettingsCard *LibrarySettingsTab::buildThumbnailsCard() {
    auto *card = new SettingsCard(tr("Thumbnails"), tr("Adjust thumbnail quality for big images"),
                                  SettingsCard::defaultPadding, SettingsCard::defaultPadding, this);
    QVBoxLayout *content = card->contentLayout();
    content->setSpacing(8);
    for (ThumbnailQuality quality :
         {ThumbnailQuality::low, ThumbnailQuality::medium, ThumbnailQuality::high, ThumbnailQuality::ultra}) {
        auto *row = new ThumbnailQualitySettingsRow(quality, card);
        // Only the choice is saved: thumbnails made from now on use it, the ones there stay.
        connect(row, &ThumbnailQualitySettingsRow::clicked, this, [this, quality] {
            // The click does not mark the row itself. renderThumbnails draws the selection from
            // the stored setting, so the rows cannot show a choice the settings do not hold.
            m_context.librarySettings.edit([quality](LibrarySettings &settings) { settings.thumbnailQuality = quality; });
        });
        content->addWidget(row);
        m_qualityRows.append(row);
    }
    // Made after the loop, since it is given the complete list of rows.
    m_qualityFocus = new ChoiceGroupFocus({m_qualityRows.begin(), m_qualityRows.end()});
    content->addSpacing(4);
    content->addWidget(new SettingsRule(card));
    content->addSpacing(4);

    auto *regeneration = new QWidget(card);
    regeneration->setFixedHeight(regenerationRowHeight);
    auto *row = new QHBoxLayout(regeneration);
    row->setContentsMargins(0, 0, 0, 0);
    m_regenerationStatus = new TokenLabel(QString(), fonts::system(12), colors::contentStrong(), regeneration);
    row->addWidget(m_regenerationStatus);
    row->addStretch();
    m_regenerateButton = new TarvelButton(tr("Regenerate"), QString(), QStringLiteral("reset"),
                                          TarvelButtonVariant::secondary, TarvelButtonSize::small, false, regeneration);
    connect(m_regenerateButton, &TarvelButton::clicked, this, &LibrarySettingsTab::regenerateThumbnails);
    row->addWidget(m_regenerateButton);
    // Counter and spinner share a box so that one setVisible call shows or hides both.
    m_regenerationProgressBox = new QWidget(regeneration);
    auto *progress = new QHBoxLayout(m_regenerationProgressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    m_regenerationCounter = new TokenLabel(QString(), fonts::system(12), colors::contentSubtle(), m_regenerationProgressBox);
    progress->addWidget(m_regenerationCounter);
    m_regenerationSpinner = new ActivitySpinner(m_regenerationProgressBox);
    progress->addWidget(m_regenerationSpinner);
    row->addWidget(m_regenerationProgressBox);
    content->addWidget(regeneration);
    return card;
}

// The tab's own flag is set in the click itself, before the library has reported anything; the
// manager's flag covers runs that were not started here. Either one is enough to block a second
// start.
bool LibrarySettingsTab::isRegenerating() const {
    return m_isRegenerating || m_dependencies.manager.applicationState().isRegeneratingThumbnails.get();
}

// Redraws the whole card from the current state and keeps nothing from the previous call, so the
// observers can call it in any order and as often as they like.
void LibrarySettingsTab::renderThumbnails() {
    const bool regenerating = isRegenerating();
    const ThumbnailQuality chosen = m_context.librarySettings.value().thumbnailQuality;
    for (ThumbnailQualitySettingsRow *row : std::as_const(m_qualityRows)) {
        // The chosen row is also handed to the focus group, so that Tab enters the qualities
        // there. Rows are disabled during a run, which keeps the quality from being changed in
        // this tab halfway through.
        row->setSelected(row->quality() == chosen);
        if (row->quality() == chosen)
            m_qualityFocus->setChosen(row);
        row->setEnabled(!regenerating);
    }
    m_regenerationStatus->setText(regenerating ? tr("Regenerating thumbnails") : tr("Thumbnails looking blurry?"));
    m_regenerateButton->setVisible(!regenerating);
    // Without an open library there are no thumbnails to make again.
    m_regenerateButton->setEnabled(m_dependencies.manager.currentLibrary.get().has_value());
    m_regenerationProgressBox->setVisible(regenerating);
    // A run started here counts as its reports come; one the library runs by itself, from its share done.
    std::pair<qint64, qint64> counter = m_regenerationProgress;
    // The manager reports a share from 0 to 1, which is turned into a count: 0.25 with 200 assets
    // gives 50/200. With no run at all the value is still worked out, but its box is hidden.
    if (!m_isRegenerating) {
        const qint64 total = openAssetCount();
        counter = {qRound64(m_dependencies.manager.applicationState().regenerationProgress.get() * double(total)),
                   total};
    }
    m_regenerationCounter->setText(QStringLiteral("%1/%2").arg(counter.first).arg(counter.second));
    if (regenerating)
        m_regenerationSpinner->start();
    else
        m_regenerationSpinner->stop();
}

// Marks the run in the tab, redraws, then starts the task on the main thread. Progress comes back
// through queued calls, the end through the coroutine.
void LibrarySettingsTab::regenerateThumbnails() {
    if (isRegenerating())
        return;
    // Set before the task starts, so a second click already finds isRegenerating() true. The
    // counter begins at 0 of the assets open now, until the first report replaces both numbers.
    m_isRegenerating = true;
    m_regenerationProgress = {0, openAssetCount()};
    renderThumbnails();
    // The regeneration belongs to the library: it goes on when the tab closes, and only a tab still shown
    // hears of its progress and its end.
    QPointer<LibrarySettingsTab> self(this);
    // Taken as plain pointers because the task may outlast the tab and must not reach them through
    // it. Manager and sound player therefore have to live until the run ends.
    LibraryManager *manager = &m_dependencies.manager;
    SoundPlayer *sounds = &m_dependencies.sounds;
    startMainThreadTask([self, manager, sounds]() -> QCoro::Task<void> {
        // Each report is applied in an update of its own, after the call that delivered it has returned.
        const LibraryManager::RegenerationProgress progress = [self](qint64 done, qint64 total) {
            if (!self)
                return;
            // The tab is the context object, so Qt drops a queued report when the tab is destroyed
            // first.
            QMetaObject::invokeMethod(
                self.data(),
                [self, done, total] {
                    // A report can still be in the queue when the run ends. By then the flag is
                    // off, and the late report is ignored instead of overwriting the finished
                    // state.
                    if (!self || !self->m_isRegenerating)
                        return;
                    self->m_regenerationProgress = {done, total};
                    self->renderThumbnails();
                },
                Qt::QueuedConnection);
        };
        co_await manager->regenerateAllThumbnails(progress);
        // Played before the check on the tab, so the end of a run is heard even after the settings
        // were closed.
        sounds->play(SoundEvent::processComplete);
        if (!self)
            co_return;
        // With the flag off, renderThumbnails goes back to the manager's own state for both the
        // button and the counter.
        self->m_isRegenerating = false;
        self->renderThumbnails();
    });
}

qsizetype LibrarySettingsTab::openAssetCount() const { return m_dependencies.manager.assets.get().size(); }

} // namespace tarvel
