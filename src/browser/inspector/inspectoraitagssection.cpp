/*
 * Shows what an analysis found for one asset: a caption cut to three lines and up to three groups
 * of chips, with a status line when there is nothing to show yet, work is waiting or it failed.
 * configure looks up the asset's state in the vision queue and passes both to show, which stores
 * them and rebuilds the content; setProcessingState handles later changes for the same asset.
 * While the asset is queued or processing, the results are hidden and not rebuilt. The action
 * button and the menu emit signals and leave the analysis itself to the owner.
 */
#include "browser/inspector/inspectoraitagssection.h"

#include "browser/inspector/activityspinner.h"
#include "browser/inspector/flowlayoutview.h"
#include "browser/inspector/sectionchevron.h"
#include "browser/inspector/simpletagchipview.h"
#include "design/appiconbutton.h"
#include "design/contextmenukeys.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"
#include "library/librarymanager.h"
#include "model/asset.h"
#include "platform/console.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int titleRowHeight = 24;
constexpr int captionMaxLines = 3;
constexpr int chipSpacing = 4;
// Matched exactly against the stored analysis value, so it must not be passed through tr.
const QString unknownValue = QStringLiteral("Unknown");

QFont smallFont(const QString &weight = QStringLiteral("font-weight.default")) {
    return fonts::token(QStringLiteral("font-size.xs"), 12, weight);
}

TokenLabel *plainLabel(const QString &text, const QFont &font, const DynamicColor &color) {
    auto *label = new TokenLabel(text, font, color);
    label->setTextFormat(Qt::PlainText); // analysis texts are shown as written, never as markup
    return label;
}

// The value of an optional analysis field, unless it is absent or one of the placeholders to leave out.
std::optional<QString> shownValue(const std::optional<QString> &field, const QStringList &placeholders) {
    if (!field || placeholders.contains(*field))
        return std::nullopt;
    return field;
}

// `text` as it fits into `lines` lines of `width` pixels, the last line ending in "…" when it is cut.
QString elidedToLines(const QString &text, const QFont &font, int width, int lines) {
    // Without a width there is nothing to break lines at; the whole text is returned, and
    // showCaption cuts it on a later resize.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    for (int line = 0; line < lines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        const QString part = text.mid(textLine.textStart(), textLine.textLength());
        // With three lines, 130 characters breaking after 40 and 80 leave a third line covering 80
        // to 119; 120 is less than 130, so everything from 80 on is elided to one line. With 100
        // characters the third line ends at 100 and is added as it is.
        if (line == lines - 1 && textLine.textStart() + textLine.textLength() < text.size()) {
            shown += QFontMetrics(font).elidedText(text.mid(textLine.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        // The parts follow one another without gaps, so a text that fits comes back unchanged;
        // showCaption relies on that to tell whether it was cut.
        shown += part;
    }
    layout.endLayout();
    return shown;
}

} // namespace

InspectorAITagsSection::InspectorAITagsSection(LibraryManager &library, QWidget *parent)
    : QWidget(parent)
    , m_library(library) {
    enableContextMenuKeys();
    // Title row: the title and the spinner (a click there collapses), the queue button, the chevron.
    m_titleGroup = new QWidget;
    auto *titleLayout = new QHBoxLayout(m_titleGroup);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    titleLayout->addWidget(new TokenLabel(tr("AI Analysis"),
                                          fonts::token(QStringLiteral("font-size.s"), 13, QStringLiteral("font-weight.medium")),
                                          colors::contentStrong()));
    m_spinner = new ActivitySpinner;
    m_spinner->hide();
    titleLayout->addWidget(m_spinner);
    titleLayout->addStretch();
    onClick(*m_titleGroup, [this] { toggleExpanded(); });

    m_actionButton = new AppIconButton(QString(), QStringLiteral("reset"), AppIconButtonVariant::ghost,
                                       AppIconButtonSize::small);
    m_actionButton->setToolTip(tr("Regenerate AI analysis"));
    connect(m_actionButton, &AppIconButton::clicked, this, &InspectorAITagsSection::actionButtonClicked);
    m_chevronButton = makeSectionChevron();
    connect(m_chevronButton, &AppIconButton::clicked, this, &InspectorAITagsSection::toggleExpanded);

    auto *titleRow = new QWidget;
    titleRow->setFixedHeight(titleRowHeight);
    auto *titleRowLayout = new QHBoxLayout(titleRow);
    titleRowLayout->setContentsMargins(0, 0, 0, 0);
    titleRowLayout->setSpacing(4);
    // The group takes the spare width, so the whole title area toggles. The two buttons stay
    // outside it, so a click on them does not toggle through the group as well.
    titleRowLayout->addWidget(m_titleGroup, 1);
    titleRowLayout->addWidget(m_actionButton);
    titleRowLayout->addWidget(m_chevronButton);

    // Content: the status line, the caption, the model badge and the three chip groups.
    m_contentStack = new QWidget;
    auto *content = new QVBoxLayout(m_contentStack);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    m_statusLabel = plainLabel(tr("Not processed yet"), smallFont(), colors::contentMuted());
    m_statusLabel->setWordWrap(true); // a failure's reason is a sentence of the server's
    m_statusLabel->hide();
    content->addWidget(m_statusLabel);
    m_captionLabel = plainLabel(QString(), smallFont(), colors::contentSubtle());
    m_captionLabel->setWordWrap(true);
    m_captionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most three lines: the label is as high as three lines and shows the start of a longer caption.
    m_captionLabel->setMaximumHeight(captionMaxLines * QFontMetrics(m_captionLabel->font()).lineSpacing());
    m_captionLabel->hide();
    content->addWidget(m_captionLabel);
    // Kept for the model's name and time, but not shown: the caption and chips say enough.
    m_modelBadgeLabel = plainLabel(QString(), smallFont(), colors::contentStrong());
    m_modelBadgeLabel->hide();
    content->addWidget(m_modelBadgeLabel, 0, Qt::AlignLeft);
    m_classification = makeChipGroup(tr("Classification"), *content);
    m_visual = makeChipGroup(tr("Visual"), *content);
    m_components = makeChipGroup(tr("Components"), *content);

    auto *container = new QVBoxLayout(this);
    container->setContentsMargins(0, 0, 0, 0);
    container->setSpacing(4);
    container->addWidget(titleRow);
    container->addWidget(m_contentStack);
}

// The layout passed in is already installed on m_contentStack, so addWidget hands the group to
// that widget; the returned struct holds plain pointers that own nothing.
InspectorAITagsSection::ChipGroup InspectorAITagsSection::makeChipGroup(const QString &title, QVBoxLayout &into) {
    ChipGroup chips;
    chips.group = new QWidget;
    auto *layout = new QVBoxLayout(chips.group);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(plainLabel(title, smallFont(QStringLiteral("font-weight.medium")), colors::contentSubtle()));
    chips.flow = new FlowLayoutView;
    chips.flow->setSpacing(chipSpacing);
    layout->addWidget(chips.flow);
    into.addWidget(chips.group);
    return chips;
}

void InspectorAITagsSection::configure(const Asset &asset) {
    // An asset the queue has no entry for counts as idle.
    show(asset, m_library.visionQueue().processingStates().get().value(asset.id, AssetProcessingState::idle()));
}

void InspectorAITagsSection::show(const Asset &asset, const AssetProcessingState &state) {
    // The stored copy lets setProcessingState show the asset again without being given it.
    m_asset = asset;
    m_processingState = state;
    updateProcessingUI();
    // updateProcessingUI has already hidden the groups. Chips of an earlier asset may remain in
    // them unseen; they are cleared when show next gets past this point.
    if (isInQueue())
        return;
    // Without this, showResults would append to the chips of the previous call.
    for (const ChipGroup *group : {&m_classification, &m_visual, &m_components})
        group->flow->removeAllArrangedSubviews();
    // Screen type and caption decide: an asset with neither counts as not processed even if other
    // fields are set.
    if (!asset.aiScreenType && !asset.aiCaption)
        showNotProcessed();
    else
        showResults(asset);
    // A failed new analysis says so above what an earlier one found, if anything.
    if (const std::optional<QString> failure = analysisFailure(asset, state))
        showFailure(*failure);
}

// The state passed in is asked first; the failure recorded on the asset counts only when that
// state is not failed.
std::optional<QString> InspectorAITagsSection::analysisFailure(const Asset &asset,
                                                               const AssetProcessingState &state) {
    if (state.kind() == AssetProcessingState::Kind::failed)
        return state.failureReason();
    if (asset.analysisFailure)
        return asset.analysisFailure->reason;
    return std::nullopt;
}

// Must run after showResults or showNotProcessed, since the first hides the status line and the
// second writes its own text there.
void InspectorAITagsSection::showFailure(const QString &reason) {
    // The inference service's reasons begin by saying that the analysis failed; the sentence says it once.
    const QString repeated = QStringLiteral("Analysis failed: ");
    // "Analysis failed: timeout" becomes "timeout" and is shown in brackets; a reason that is
    // empty once trimmed gives the sentence without brackets.
    const QString why = (reason.startsWith(repeated) ? reason.mid(repeated.size()) : reason).trimmed();
    m_statusLabel->setText(why.isEmpty() ? tr("Could not analyze this asset.")
                                         : tr("Could not analyze this asset (%1).").arg(why));
    m_statusLabel->show();
}

// Changes for other assets, or before the first show, are dropped. Moving from queued to
// processing just changes the texts; leaving the queue rebuilds from the stored asset, so new
// findings appear when configure or show is given the updated asset.
void InspectorAITagsSection::setProcessingState(const Uuid &assetID, const AssetProcessingState &state) {
    if (!m_asset || m_asset->id != assetID)
        return;
    // Read before the new state is stored, since isInQueue looks at m_processingState.
    const bool wasInQueue = isInQueue();
    m_processingState = state;
    updateProcessingUI();
    // Withdrawn or failed, the asset shows what it had again instead of a stale "Processing...".
    if (wasInQueue && !isInQueue())
        show(*m_asset, state);
}

bool InspectorAITagsSection::isInQueue() const {
    return m_processingState.kind() == AssetProcessingState::Kind::queued ||
           m_processingState.kind() == AssetProcessingState::Kind::processing;
}

void InspectorAITagsSection::updateProcessingUI() {
    const bool processing = m_processingState.kind() == AssetProcessingState::Kind::processing;
    if (isInQueue()) {
        m_spinner->show();
        m_spinner->start();
        m_statusLabel->setText(processing ? tr("Processing...") : tr("Queued"));
        m_statusLabel->show();
        m_captionLabel->hide();
        m_modelBadgeLabel->hide();
        setResultsVisible(false);
        m_actionButton->setPdfIconName(QStringLiteral("close"));
        m_actionButton->setToolTip(processing ? tr("Cancel processing") : tr("Remove from queue"));
    } else {
        // This branch restores the spinner and the button alone; the status line, caption and
        // chips are left to show.
        m_spinner->stop();
        m_spinner->hide();
        m_actionButton->setPdfIconName(QStringLiteral("reset"));
        m_actionButton->setToolTip(tr("Add to processing queue"));
    }
}

void InspectorAITagsSection::showNotProcessed() {
    m_statusLabel->setText(tr("Not processed yet"));
    m_statusLabel->show();
    m_captionLabel->hide();
    m_modelBadgeLabel->hide();
    setResultsVisible(false);
}

void InspectorAITagsSection::showResults(const Asset &asset) {
    m_statusLabel->hide();
    const bool hasCaption = asset.aiCaption && !asset.aiCaption->isEmpty();
    // The uncut caption is kept so that a resize can break it anew from the full text.
    m_caption = hasCaption ? *asset.aiCaption : QString();
    showCaption();
    m_captionLabel->setVisible(hasCaption);
    m_modelBadgeLabel->hide();

    const auto add = [](FlowLayoutView &flow, const std::optional<QString> &value, const QString &category) {
        if (value)
            flow.addArrangedSubview(new SimpleTagChipView(*value, category));
    };
    FlowLayoutView &classification = *m_classification.flow;
    add(classification, asset.aiScreenType, tr("Screen Type"));
    add(classification, asset.aiContentSubtype && !asset.aiContentSubtype->isEmpty() ? asset.aiContentSubtype : std::nullopt,
        tr("Content"));
    add(classification, shownValue(asset.aiPlatform, {unknownValue}), tr("Platform"));
    add(classification, shownValue(asset.aiSurface, {unknownValue}), tr("Surface"));
    add(*m_visual.flow, shownValue(asset.aiColorScheme, {unknownValue}), tr("Color Scheme"));
    // Navigation is the one field here where "None" is left out too; a color scheme of "None"
    // would get a chip.
    add(*m_visual.flow, shownValue(asset.aiNavPattern, {unknownValue, QStringLiteral("None")}), tr("Navigation"));
    for (const QString &component : asset.aiComponentsCore)
        add(*m_components.flow, component, tr("Core"));
    for (const QString &component : asset.aiComponentsFree)
        add(*m_components.flow, component, tr("Pattern"));
    // Comes after the chips are added, because it shows a group by whether its flow has chips and
    // sets the flow's height from them.
    setResultsVisible(true);
}

void InspectorAITagsSection::showCaption() {
    const QString shown = elidedToLines(m_caption, m_captionLabel->font(), m_captionLabel->width(), captionMaxLines);
    m_captionLabel->setText(shown);
    m_captionLabel->setToolTip(shown == m_caption ? QString() : Qt::convertFromPlainText(m_caption));
}

void InspectorAITagsSection::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    showCaption(); // the lines break anew at the new width
}

// A group without chips stays hidden, so its title does not stand alone. The layout also runs when
// hiding, which keeps the flow heights in step with their lists.
void InspectorAITagsSection::setResultsVisible(bool visible) {
    for (const ChipGroup *group : {&m_classification, &m_visual, &m_components}) {
        group->group->setVisible(visible && !group->flow->arrangedSubviews().isEmpty());
        group->flow->layoutArrangedSubviews();
    }
}

// Uses the same test as updateProcessingUI, so the signal matches the icon and tooltip that method
// put on the button.
void InspectorAITagsSection::actionButtonClicked() {
    if (isInQueue()) {
        Console::print(QStringLiteral("🔘 AI Analysis X button clicked - cancelling"));
        emit cancelRequested();
    } else {
        Console::print(QStringLiteral("🔘 AI Analysis refresh button clicked - adding to queue"));
        emit regenerateRequested();
    }
}

// Hides the whole stack and leaves its children's own visibility alone, so results updated while
// collapsed appear on reopening.
void InspectorAITagsSection::toggleExpanded() {
    m_expanded = !m_expanded;
    showSectionChevronState(*m_chevronButton, m_expanded);
    m_contentStack->setVisible(m_expanded);
}

// Both items emit signals; the refresh uses the same one as the button, but without asking whether
// the asset is in the queue.
QMenu *InspectorAITagsSection::makeContextMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    connect(menu->addAction(tr("Refresh AI Analysis")), &QAction::triggered, this,
            &InspectorAITagsSection::regenerateRequested);
    menu->addSeparator();
    connect(menu->addAction(tr("Clear AI Data")), &QAction::triggered, this, &InspectorAITagsSection::clearDataRequested);
    return menu;
}

void InspectorAITagsSection::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = makeContextMenu(this);
    // Freed on closing; otherwise closed menus would stay behind as children until the section is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    popUpContextMenu(*menu, *event);
}

} // namespace tarvel
