// The progress card of a thumbnail regeneration.

#include "shell/thumbnailprogresspanel.h"

#include "shell/modalsurface.h"
#include "design/design.h"
#include "design/tokenlabel.h"
#include "platform/clock.h"
#include "settings/appstate.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

namespace {

// In pixels. Of the card's 110 in height the padding takes 32 and the bar with its two gaps 30,
// which leaves 48 for the two text lines and the stretches.
constexpr int horizontalPadding = 20;
constexpr int verticalPadding = 16;
constexpr int titleToBar = 16;
constexpr int barToStatus = 8;
constexpr int barHeight = 6;

} // namespace

// A thin rounded track filled from the left by the done fraction, in the accent colour.
class ThumbnailProgressPanel::ProgressBar final : public QWidget {
public:
    explicit ProgressBar(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    double value() const { return m_value; }
    void setValue(double value) {
        // Clamping comes before the comparison, so a value past the end, 1.2 after 1.0 say, counts
        // as unchanged and repaints nothing. Most polls of a slow run can end here too.
        value = std::clamp(value, 0.0, 1.0);
        if (value == m_value)
            return;
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        const double radius = track.height() / 2;
        painter.setBrush(colors::surfaceMuted().resolve());
        painter.drawRoundedRect(track, radius, radius);
        // Without this return the minimum width below would draw a dot before anything is done.
        if (m_value <= 0)
            return;
        // Never narrower than the bar is tall, so the first few percent show as a dot and not a sliver.
        QRectF done = track;
        // At the preferred size the track is 340 wide and 6 tall: 1 % would be 3.4 and is drawn 6
        // wide, while 2 % is 6.8 and follows the fraction.
        done.setWidth(std::max(track.height(), track.width() * m_value));
        painter.setBrush(colors::actionsPrimaryDefault().resolve());
        painter.drawRoundedRect(done, radius, radius);
    }

private:
    double m_value = 0;
};

ThumbnailProgressPanel::ThumbnailProgressPanel(AppState &state, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_clock(clock)
    , m_titleLabel(new TokenLabel(tr("Regenerating Thumbnails"), fonts::system(16, QFont::DemiBold),
                                  colors::contentStrong(), this))
    , m_progressBar(new ProgressBar(this))
    , m_statusLabel(new TokenLabel(tr("Preparing..."), fonts::system(12), colors::contentSubtle(), this)) {
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    m_statusLabel->setAlignment(Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    layout->setSpacing(0);
    // The card is taller than its three lines: they sit in the middle, not against the top edge.
    layout->addStretch();
    layout->addWidget(m_titleLabel);
    layout->addSpacing(titleToBar);
    layout->addWidget(m_progressBar);
    layout->addSpacing(barToStatus);
    layout->addWidget(m_statusLabel);
    layout->addStretch();
    resize(preferredSize);

    // The first look comes one interval later, so until then the card shows "Preparing..." and an
    // empty bar, whatever the state holds.
    startPolling();
}

// The pending call captures `this` and touches the labels, so it is cancelled before any member
// goes.
ThumbnailProgressPanel::~ThumbnailProgressPanel() { m_pollTimer.cancel(); }

QString ThumbnailProgressPanel::title() const { return m_titleLabel->text(); }
QString ThumbnailProgressPanel::status() const { return m_statusLabel->text(); }
double ThumbnailProgressPanel::progress() const { return m_progressBar->value(); }

void ThumbnailProgressPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintModalSurface(painter, rect());
}

// Books a single look; pollProgress() books the next one, so no two are pending at once.
void ThumbnailProgressPanel::startPolling() {
    m_pollTimer = m_clock.callAfter(pollInterval, this, [this] { pollProgress(); });
}

// The bar and status are copied before the running flag is checked, so the look that ends the
// polling still shows the final values. Nothing starts it again after that: the regeneration has
// to have set its flag by the first look, 100 ms after construction, for the card to follow it.
void ThumbnailProgressPanel::pollProgress() {
    m_progressBar->setValue(m_state.regenerationProgress.get());
    m_statusLabel->setText(m_state.regenerationStatus.get());
    if (m_state.isRegeneratingThumbnails.get())
        startPolling();
}

} // namespace tarvel
