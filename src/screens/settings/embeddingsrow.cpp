/*
 * Builds one line of widgets once and then sets it from a plain State value on each show() call.
 * The widgets all exist from the start and show() only changes their texts and visibility, so
 * nothing carries over from one call to the next. Spinner, button and check exclude one another: a
 * run in progress comes first, then missing embeddings, then the check. A click only calls the
 * callback given at construction, which must not be empty; the row changes when its owner calls
 * show() again.
 */
#include "screens/settings/embeddingsrow.h"

#include "browser/inspector/activityspinner.h"
#include "design/tarvelbutton.h"
#include "design/tokenicon.h"
#include "screens/settings/analysisrowparts.h"

#include <QBoxLayout>
#include <QLabel>

namespace tarvel {

EmbeddingsRow::EmbeddingsRow(std::function<void()> generate, QWidget *parent)
    : QWidget(parent)
    , m_count(analysisrowparts::makeCount(this))
    , m_progress(analysisrowparts::makeRunProgress(this))
    , m_spinner(new ActivitySpinner(this))
    , m_generate(new TarvelButton(tr("Generate All"), QString(), QString(), TarvelButtonVariant::secondary,
                                  TarvelButtonSize::small, false, this))
    , m_done(analysisrowparts::makeCheckmark(this)) {
    QBoxLayout *layout = analysisrowparts::lineLayout(this, m_count);
    auto *run = new QHBoxLayout;
    run->setSpacing(6);
    run->addWidget(m_progress);
    run->addWidget(m_spinner);
    layout->addLayout(run);
    layout->addWidget(m_generate);
    layout->addWidget(m_done);
    connect(m_generate, &TarvelButton::clicked, this, [generate = std::move(generate)] { generate(); });
}

void EmbeddingsRow::show(const State &state) {
    m_count->setText(tr("%1 / %2 embeddings generated").arg(state.embedded).arg(state.tagged));
    // A run whose total is still 0 shows the spinner alone.
    m_progress->setVisible(state.inProgress && state.total >= 1);
    m_progress->setText(analysisrowparts::runProgress(state.completed, state.total));
    m_spinner->setVisible(state.inProgress);
    if (state.inProgress)
        m_spinner->start();
    else
        m_spinner->stop();
    // With 2 of 5 embedded and no run, the button offers the remaining 5 - 2 = 3. With 0 of 0
    // nothing is missing, so the check shows.
    const bool missing = !state.inProgress && state.embedded < state.tagged;
    m_generate->setVisible(missing);
    m_generate->setTitle(state.embedded == 0
                             ? tr("Generate All")
                             : tr("Generate Remaining (%1)").arg(state.tagged - state.embedded));
    m_done->setVisible(!state.inProgress && !missing);
}

QString EmbeddingsRow::countText() const {
    return m_count->text();
}

QString EmbeddingsRow::progressText() const {
    // isHidden() tells what show() chose even while the window itself is not on screen, when
    // isVisible() would be false.
    return m_progress->isHidden() ? QString() : m_progress->text();
}

bool EmbeddingsRow::showsCheckmark() const {
    return !m_done->isHidden();
}

} // namespace tarvel
