/*
 * Builds the card's widgets once, in the constructor, from its own copy of the options: a header
 * column, a divider and a footer row. The children supply the content and the geometry, while the
 * card's paintEvent draws the background, the hairline, the divider and the box behind the
 * details. Clicks reach the presenter through the buttons' signals; Esc and Return reach it
 * through an event filter on the application, put on when the card shows and taken off when it
 * hides or dies. Either way the presenter's callback may delete the card, so neither path touches
 * a member once the callback has started.
 */
#include "design/confirmationmodal.h"

#include "design/appearance.h"
#include "design/breakabletext.h"
#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/keyboardfocusring.h"
#include "design/systemcolors.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

constexpr int headerPadding = 24;
constexpr int footerPaddingH = 24;
constexpr int footerPaddingV = 16;
constexpr int iconGap = 24;
constexpr int assetIconSize = 28;
constexpr int symbolIconSize = 20;
constexpr int titleGap = 6;
constexpr int buttonSpacing = 8;
constexpr int detailsGap = 16;
// About six entries: the card with its icon, title and buttons stays well inside the smallest window.
constexpr int detailsMaxHeight = 200;
constexpr int detailsInset = 10;
constexpr int detailsRadius = 8;
constexpr int hangingIndent = 12;
constexpr int lineGap = 4;
constexpr double detailsKnobAlpha = 0.3; // the overlay scrollers' resting knob

// An asset name wins over the symbol, so with both set this is false. Where it is true, the symbol
// is handled as a state-aware asset in its states, its names and its size.
bool isTrashSymbol(const ConfirmationModalOptions &options) {
    return options.iconAssetBaseName.isEmpty() && options.iconName == QLatin1String("trash");
}

// The preferred state comes first and the others stand in for a missing picture. With no variant,
// an asset given by name tries hover, then default, and leaves active out.
QList<IconState> statesToTry(const ConfirmationModalOptions &options) {
    if (options.iconAssetVariant) {
        switch (*options.iconAssetVariant) {
        case ConfirmationModalAssetIconVariant::active:
            return {IconState::active, IconState::hover, IconState::defaultState};
        case ConfirmationModalAssetIconVariant::hover:
            return {IconState::hover, IconState::active, IconState::defaultState};
        case ConfirmationModalAssetIconVariant::defaultState:
            // Leaves the switch for the return below it, so the default variant and no match share
            // one answer.
            break;
        }
        return {IconState::defaultState, IconState::hover, IconState::active};
    }
    if (isTrashSymbol(options))
        return {IconState::defaultState, IconState::hover, IconState::active};
    return {IconState::hover, IconState::defaultState};
}

// An explicit colour wins over the danger red, and that over the strong text colour. The result is
// still unresolved; the caller resolves it while painting.
DynamicColor iconTint(const ConfirmationModalOptions &options) {
    if (options.iconColor)
        return *options.iconColor;
    if (options.confirmVariant == TarvelButtonVariant::danger)
        return colors::actionsDangerDefault();
    return colors::contentStrong();
}

// The first candidate the library knows wins. The candidate list is empty exactly when there is no
// asset base name, and only then is the symbol looked up.
std::optional<Icon> findIcon(const ConfirmationModalOptions &options, IconTheme theme) {
    const IconLibrary &icons = IconLibrary::shared();
    const QStringList candidates = confirmationModalIconCandidates(options, theme);
    if (!candidates.isEmpty()) {
        for (const QString &name : candidates) {
            if (auto icon = icons.named(name))
                return icon;
        }
        return std::nullopt; // a missing asset icon shows nothing, never a symbol instead
    }
    if (!options.iconName.isEmpty())
        return icons.templateIcon(options.iconName);
    return std::nullopt;
}

} // namespace

// Each state adds two names, so a trash icon or an asset with a variant yields six and an asset
// without one yields four.
QStringList confirmationModalIconCandidates(const ConfirmationModalOptions &options, IconTheme theme) {
    const QString base = !options.iconAssetBaseName.isEmpty() ? options.iconAssetBaseName
                         : isTrashSymbol(options)             ? QStringLiteral("sidebar_trash")
                                                              : QString();
    if (base.isEmpty())
        return {};
    QStringList names;
    for (IconState state : statesToTry(options)) {
        names << base + QLatin1Char('_') + iconStateName(state);
        names << stateIconName(theme, base, state);
    }
    return names;
}

// The icon, resolved while painting so it follows the appearance; it keeps its space when missing.
class ConfirmationModal::IconView final : public QWidget {
public:
    explicit IconView(ConfirmationModal *modal)
        : QWidget(modal)
        , m_modal(modal) {
        // Taken from the options alone, not from whether the icon is found, so the header's height
        // is settled before the first paint.
        const bool asset = !modal->m_options.iconAssetBaseName.isEmpty() || isTrashSymbol(modal->m_options);
        setFixedHeight(asset ? assetIconSize : symbolIconSize);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto icon = m_modal->shownIcon();
        if (!icon)
            return;
        QPainter painter(this);
        // The icon is a square as high as the view, centred in whatever width the column gives it:
        // at 352 px wide and 28 high it starts at (352 − 28) / 2 = 162.
        const double side = height();
        IconLibrary::shared().paint(painter, QRectF((width() - side) / 2, 0, side, side), *icon,
                                    iconTint(m_modal->m_options).resolve());
    }

private:
    ConfirmationModal *m_modal;
};

// The details: plain lines on a muted box of bounded height, which the card paints with its focus ring
// under this transparent view. It scrolls by the wheel and, focused, by the arrow and page keys; Tab
// passes through it and Return stays the card's.
class ConfirmationModal::DetailsView final : public QTextEdit {
public:
    DetailsView(const QStringList &lines, QWidget *parent)
        : QTextEdit(parent) {
        setObjectName(QStringLiteral("details"));
        setReadOnly(true);
        setTabChangesFocus(true);
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The viewport would otherwise fill itself and hide the box and ring that the card has
        // painted beneath it.
        viewport()->setAutoFillBackground(false);
        setFont(fonts::system(12));
        document()->setDocumentMargin(detailsInset);
        // A name longer than the box breaks where it must rather than running past its edge.
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Each line becomes a block of its own. This replaces the document's whole content, so it
        // has to come before the block format is merged in below.
        setPlainText(lines.join(QLatin1Char('\n')));
        // A line that wraps hangs under its first word and the lines keep a little apart, so a wrapped
        // reason never reads as the next file.
        QTextBlockFormat hanging;
        // The negative indent cancels the margin for a block's first line: that one starts at 12 −
        // 12 = 0, the wrapped ones at 12.
        hanging.setLeftMargin(hangingIndent);
        hanging.setTextIndent(-hangingIndent);
        hanging.setBottomMargin(lineGap);
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        all.mergeBlockFormat(hanging);
        // The view has no layout width yet, so the document is given the one it will have in the
        // header, 400 − 2 × 24 = 352. Only then is its height known: 91.2 becomes 92, so that no
        // fraction is cut off, and 640 becomes 200 and scrolls.
        document()->setTextWidth(cardWidth - 2 * headerPadding);
        setFixedHeight(std::min(detailsMaxHeight, int(std::ceil(document()->size().height()))));
        // `parent` is the card here, and the card's paintEvent draws this ring through ring().
        m_ring = KeyboardFocusRing::paintedBy(this, parent);
        followLook();
        connect(&Appearance::shared(), &Appearance::changed, this, &DetailsView::followLook);
    }

    const KeyboardFocusRing &ring() const { return *m_ring; }

private:
    // The palette and the style sheet hold colours already resolved, so a repaint alone would keep
    // the old ones. It therefore runs once when the view is made and again whenever the appearance
    // changes.
    void followLook() {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Text, colors::contentSubtle().resolve());
        setPalette(palette);
        QColor knob = colors::contentStrong().resolve();
        knob.setAlphaF(float(detailsKnobAlpha));
        // HexArgb writes the alpha into the colour's name; the short form would drop it and show a
        // solid knob.
        verticalScrollBar()->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { width: 10px; background: transparent; margin: 4px 4px 4px 0; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                .arg(knob.name(QColor::HexArgb)));
    }

    KeyboardFocusRing *m_ring = nullptr;
};

// The build methods read m_options, so it is filled before they run. Nothing builds the children
// again later: another text or set of buttons takes a new card.
ConfirmationModal::ConfirmationModal(ConfirmationModalOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options)) {
    setFixedWidth(cardWidth);
    // Keeps the area outside the rounded corners clear, so what lies behind the card shows there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    // An empty widget that only holds one row of the layout open. paintEvent finds it by this
    // object name and fills its place.
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("divider"));
    column->addWidget(divider);
    column->addWidget(buildFooter());
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

// By the time the base class destructor hides a card that is still shown, this class's hideEvent
// can no longer run, so the filter comes off here.
ConfirmationModal::~ConfirmationModal() {
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

// The column's own spacing is zero and each gap is added by hand, so a part left out takes its gap
// with it.
QWidget *ConfirmationModal::buildHeader() {
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
    column->setSpacing(0);
    // Whether an icon was asked for, not whether it exists.
    const bool hasIcon = !m_options.iconAssetBaseName.isEmpty() || !m_options.iconName.isEmpty();
    if (hasIcon) {
        column->addWidget(new IconView(this));
        column->addSpacing(iconGap);
    }
    auto *title =
        new TokenLabel(m_options.title, fonts::system(14, QFont::Medium), colors::contentStrong(), header);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(titleGap);
    // A name or path longer than the card, shown whole, widened the message past the card's edges and cut
    // off the start and the end of every line of it.
    auto *message =
        new TokenLabel(breakableAnywhere(m_options.message), fonts::system(13), colors::contentSubtle(), header);
    message->setObjectName(QStringLiteral("message"));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    // A hidden label takes no room in the layout.
    message->setVisible(!m_options.message.isEmpty());
    column->addWidget(message);
    if (!m_options.details.isEmpty()) {
        // Without a message the 6 px under the title are already there, so 16 − 6 = 10 more make
        // the same gap of 16 that follows a message.
        column->addSpacing(m_options.message.isEmpty() ? detailsGap - titleGap : detailsGap);
        // Made with the card as parent so that its ring belongs to the card; adding it to the
        // column then moves it under the header.
        m_details = new DetailsView(m_options.details, this);
        column->addWidget(m_details);
    }
    return header;
}

// Both buttons have a stretch of 1 and so share the row evenly while their titles fit: (400 − 2 ×
// 24 − 8) / 2 = 172 each. A lone confirm button takes all 352.
QWidget *ConfirmationModal::buildFooter() {
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(footerPaddingH, footerPaddingV, footerPaddingH, footerPaddingV);
    row->setSpacing(buttonSpacing);
    if (m_options.showsCancel) {
        auto *cancel = new TarvelButton(tr("Cancel"), QString(), QString(), TarvelButtonVariant::ghost,
                                        TarvelButtonSize::large, true, footer);
        cancel->setObjectName(QStringLiteral("cancel"));
        // Captures a copy of the callback and not the card, because the callback may delete the
        // card while it runs.
        connect(cancel, &PaintedButton::clicked, this, [action = m_options.onCancel] {
            if (action)
                action();
        });
        row->addWidget(cancel, 1);
    }
    auto *confirm = new TarvelButton(m_options.confirmTitle, QString(), QString(), m_options.confirmVariant,
                                     TarvelButtonSize::large, true, footer);
    confirm->setObjectName(QStringLiteral("confirm"));
    connect(confirm, &PaintedButton::clicked, this, [action = m_options.onConfirm] {
        if (action)
            action();
    });
    row->addWidget(confirm, 1);
    // The card opens with the confirm button focused, so Return confirms until the user tabs elsewhere.
    setFocusProxy(confirm);
    return footer;
}

// Matters only for a card with an identifier. An empty function brings back the test for the
// active window.
void ConfirmationModal::setKeyTargetQuery(std::function<QString()> query) {
    m_keyTargetQuery = std::move(query);
}

// Looked up afresh on each call, with nothing kept, so a change of theme needs no notice here.
std::optional<Icon> ConfirmationModal::shownIcon() const {
    return findIcon(m_options, painting::currentIconTheme());
}

// Children paint after their parent, so all that is drawn here lies under the texts, the icon and
// the buttons.
void ConfirmationModal::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painting::fillRounded(painter, rect(), cornerRadius,
                          colors::token(QStringLiteral("surface.overlay"), DynamicColor([](const Look &look) {
                                            return systemcolors::windowBackground(look.isDark);
                                        }))
                              .resolve());
    // A hairline keeps the card apart from a page of nearly its own colour (the dark appearance).
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors::borderSubtle().resolve(), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen straddles its path, so half a pixel inward puts the line on whole pixels; the
    // radius shrinks by the same half to stay concentric with the fill.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                            cornerRadius - 0.5);
    if (const QWidget *divider = findChild<QWidget *>(QStringLiteral("divider")))
        painter.fillRect(divider->geometry(), colors::borderSubtle().resolve());
    if (m_details) {
        // The view sits inside the header, so its position is mapped to the card; geometry() would
        // be relative to the header.
        const QRectF box(m_details->mapTo(this, QPoint(0, 0)), m_details->size());
        painting::fillRounded(painter, box, detailsRadius, colors::surfaceMuted().resolve());
        m_details->ring().paint(painter, box, detailsRadius);
    }
}

void ConfirmationModal::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window system can send further show and hide events, as when a window is minimised and
    // restored. The flag pairs each installation with one removal.
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void ConfirmationModal::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
}

// With another modal on top, the query answers that one's identifier and this card leaves the keys
// to it.
bool ConfirmationModal::keysAreMine() const {
    if (m_options.modalIdentifier.isEmpty())
        return true;
    if (m_keyTargetQuery)
        return m_keyTargetQuery() == m_options.modalIdentifier;
    return QApplication::activeWindow() && QApplication::activeWindow() == window();
}

bool ConfirmationModal::eventFilter(QObject *watched, QEvent *event) {
    // A key press is also delivered to the window object, which is no widget; only the delivery to
    // a widget counts.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    // Every key press passes the application's filter once per receiver on its way up; act once.
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool escape = key->key() == Qt::Key_Escape;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // A held key acts on its first press alone; the repeats are not taken here. The presenter's
    // query comes last, so it is asked only for keys that matter.
    if ((!escape && !enter) || key->isAutoRepeat() || !keysAreMine())
        return QWidget::eventFilter(watched, event);
    // Return presses the focused button: Cancel when the user has moved there, else the confirm button.
    const QWidget *cancel = findChild<QWidget *>(QStringLiteral("cancel"));
    // `cancel` is null when the card has no Cancel button; Esc still cancels then. Return pressed
    // in the details box confirms.
    const bool cancels = escape || (cancel && cancel->hasFocus());
    // A copy: the action may close, and so delete, this modal.
    const std::function<void()> action = cancels ? m_options.onCancel : m_options.onConfirm;
    if (action)
        action();
    // The key is swallowed even when no callback is set. From the call above on, only locals may
    // be used.
    return true;
}

} // namespace tarvel
