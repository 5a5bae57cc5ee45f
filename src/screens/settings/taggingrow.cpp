/*
 * Shows how far the tagging of the library has come and offers the one action that fits. The
 * constructor lays out the controls for all situations side by side, and show() then picks which
 * are visible from the state it is given, without keeping that state. Clicks go straight to the
 * caller's actions and change nothing here: the row follows only with the next show().
 */
#include "screens/settings/taggingrow.h"

#include "design/appiconbutton.h"
#include "design/tarvelbutton.h"
#include "design/tokenicon.h"
#include "screens/settings/analysisrowparts.h"

#include <QBoxLayout>
#include <QLabel>

namespace tarvel {

TaggingRow::TaggingRow(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_count(analysisrowparts::makeCount(this))
    , m_queue(analysisrowparts::makeRunProgress(this))
    , m_pause(new AppIconButton(QStringLiteral("pause.fill"), QString(), AppIconButtonVariant::secondary,
                                AppIconButtonSize::small, this))
    , m_stop(new AppIconButton(QStringLiteral("stop.fill"), QString(), AppIconButtonVariant::secondary,
                               AppIconButtonSize::small, this))
    , m_tag(new TarvelButton(tr("Tag All"), QString(), QString(), TarvelButtonVariant::secondary,
                             TarvelButtonSize::small, false, this))
    , m_done(analysisrowparts::makeCheckmark(this)) {
    QBoxLayout *layout = analysisrowparts::lineLayout(this, m_count);
    auto *queue = new QHBoxLayout;
    queue->setSpacing(4);
    queue->addWidget(m_queue);
    queue->addWidget(m_pause);
    queue->addWidget(m_stop);
    layout->addLayout(queue);
    layout->addWidget(m_tag);
    layout->addWidget(m_done);
    m_stop->setToolTip(tr("Stop queue"));
    // Each connection holds its own copy of its action, so the row stores none. The actions are
    // called unchecked: an empty std::function would throw on the click, so all three must be set.
    connect(m_tag, &TarvelButton::clicked, this, [action = actions.tagUntagged] { action(); });
    connect(m_pause, &AppIconButton::clicked, this, [action = actions.togglePause] { action(); });
    connect(m_stop, &AppIconButton::clicked, this, [action = actions.stop] { action(); });
}

void TaggingRow::show(const State &state) {
    m_count->setText(tr("%1 / %2 assets tagged").arg(state.tagged).arg(state.active));
    const bool running = state.queueTotal >= 1;
    // A run wins over the counts. With no run, 12 of 40 gives the button, while 40 of 40 gives the
    // check, and so does 0 of 0.
    const bool untagged = !running && state.tagged < state.active;
    // Must come before the visibility changes below, while the control about to hide still has the
    // focus.
    keepFocusInRow(running ? static_cast<QWidget *>(m_pause) : untagged ? m_tag : nullptr);
    m_queue->setVisible(running);
    m_pause->setVisible(running);
    m_stop->setVisible(running);
    m_queue->setText(running ? analysisrowparts::runProgress(state.queueProcessed, state.queueTotal) : QString());
    m_pause->setSymbolName(state.isPaused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    m_pause->setToolTip(state.isPaused ? tr("Resume queue") : tr("Pause queue"));
    m_tag->setVisible(untagged);
    m_tag->setTitle(state.tagged == 0 ? tr("Tag All") : tr("Tag Remaining"));
    m_done->setVisible(!running && !untagged);
}

void TaggingRow::keepFocusInRow(QWidget *successor) {
    // A focused control that hides passes the focus along the tab chain: from Tag All, pressed by Space, to
    // the search model's delete button below, where the next Space asked to delete the model. The control
    // that takes its place takes the focus first.
    const bool focusHides = (m_tag->hasFocus() && successor != m_tag) ||
                            ((m_pause->hasFocus() || m_stop->hasFocus()) && successor != m_pause);
    if (!focusHides || !successor)
        return;
    // Qt gives a hidden widget the focus only once it is shown, so the successor is shown first.
    successor->setVisible(true);
    successor->setFocus(Qt::TabFocusReason);
}

QString TaggingRow::countText() const {
    return m_count->text();
}

QString TaggingRow::queueText() const {
    // isHidden() tells the label's own flag, so the answer also holds while the window itself is
    // not on screen.
    return m_queue->isHidden() ? QString() : m_queue->text();
}

bool TaggingRow::showsCheckmark() const {
    return !m_done->isHidden();
}

} // namespace tarvel
