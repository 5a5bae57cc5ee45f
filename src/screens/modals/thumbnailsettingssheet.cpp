// The thumbnail quality sheet: choosing a quality and regenerating the thumbnails at it.

#include "screens/modals/thumbnailsettingssheet.h"

#include "screens/modals/regenerationstatusview.h"
#include "screens/modals/sheeterrorline.h"
#include "screens/modals/thumbnailqualityrow.h"
#include "shell/modalsurface.h"
#include "design/fonts.h"
#include "design/tarvelbutton.h"
#include "library/librarymanager.h"
#include "library/soundplayer.h"
#include "platform/taskhandle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr int standardPadding = 16;
constexpr int thumbnailSheetRowSpacing = 8;
constexpr int contentSpacing = 16;
constexpr ThumbnailQuality qualities[] = {ThumbnailQuality::low, ThumbnailQuality::medium, ThumbnailQuality::high,
                                          ThumbnailQuality::ultra};

QWidget *divider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    return line;
}

// The regeneration, awaited on the main thread. Each report is applied in an event of its own, in order;
// one that arrives after the sheet is gone is dropped.
QCoro::Task<void> regenerate(QPointer<ThumbnailSettingsSheet> sheet, LibraryManager *manager,
                             std::function<void(ThumbnailSettingsSheet::Progress)> apply,
                             std::function<void(bool)> finish, Uuid libraryID) {
    // Built apart from the await: GCC 12 destroys the captures of a lambda made inside a co_await twice.
    LibraryManager::RegenerationProgress report = [sheet, apply](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(
            sheet.data(), [sheet, apply, done, total] {
                if (sheet)
                    apply({done, total});
            },
            Qt::QueuedConnection);
    };
    QCoro::Task<void> regeneration = manager->regenerateAllThumbnails(std::move(report));
    co_await std::move(regeneration);
    if (!sheet)
        co_return;
    // The finished sound only marks work done in the library it was started in.
    const std::optional<Library> open = manager->currentLibrary.get();
    finish(open && open->id == libraryID);
}

} // namespace

ThumbnailSettingsSheet::ThumbnailSettingsSheet(Dependencies dependencies, const LibrarySettings &settings,
                                               std::function<VoidResult(ThumbnailQuality)> onSave,
                                               std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_dependencies(dependencies)
    , m_onSave(std::move(onSave))
    , m_onDismiss(std::move(onDismiss))
    , m_selectedQuality(settings.thumbnailQuality)
    , m_savedQuality(settings.thumbnailQuality) {
    setFixedSize(sheetSize);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    m_dividers.append(divider(this));
    layout->addWidget(m_dividers.last());
    layout->addWidget(buildContent());
    layout->addStretch();
    m_dividers.append(divider(this));
    layout->addWidget(m_dividers.last());
    layout->addWidget(buildFooter());
    refresh();
}

QWidget *ThumbnailSettingsSheet::buildHeader() {
    auto *header = new QWidget(this);
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(standardPadding, standardPadding, standardPadding, standardPadding);
    layout->setSpacing(2);
    auto *title = new QLabel(tr("Thumbnail Quality"), header);
    title->setFont(fonts::system(14, QFont::DemiBold));
    auto *subtitle = new QLabel(tr("Quality for tall image thumbnails"), header);
    subtitle->setFont(fonts::system(11));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return header;
}

QWidget *ThumbnailSettingsSheet::buildContent() {
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(standardPadding, standardPadding, standardPadding, standardPadding);
    layout->setSpacing(contentSpacing);
    auto *list = new QVBoxLayout;
    list->setSpacing(thumbnailSheetRowSpacing);
    for (const ThumbnailQuality quality : qualities) {
        auto *row = new ThumbnailQualityRow(quality, content);
        connect(row, &ThumbnailQualityRow::clicked, this, [this, quality] { select(quality); });
        m_rows.append(row);
        list->addWidget(row);
    }
    layout->addLayout(list);
    m_status = new RegenerationStatusView(content);
    layout->addWidget(m_status);
    m_errorLine = new SheetErrorLine(content);
    layout->addWidget(m_errorLine);
    return content;
}

QWidget *ThumbnailSettingsSheet::buildFooter() {
    auto *footer = new QWidget(this);
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(standardPadding, standardPadding, standardPadding, standardPadding);
    // The window's own buttons, as on the other sheets. Esc, and Return unless a button has the focus,
    // belong to the sheet.
    m_cancelButton = new TarvelButton(tr("Cancel"), QString(), QString(), TarvelButtonVariant::ghost,
                                      TarvelButtonSize::large, false, footer);
    m_primaryButton = new TarvelButton(tr("Save"), QString(), QString(), TarvelButtonVariant::primary,
                                       TarvelButtonSize::large, false, footer);
    layout->addWidget(m_cancelButton);
    layout->addStretch();
    layout->addWidget(m_primaryButton);
    connect(m_cancelButton, &TarvelButton::clicked, this, &ThumbnailSettingsSheet::dismiss);
    connect(m_primaryButton, &TarvelButton::clicked, this, &ThumbnailSettingsSheet::save);
    return footer;
}

ThumbnailQualityRow *ThumbnailSettingsSheet::row(ThumbnailQuality quality) const {
    for (ThumbnailQualityRow *row : m_rows)
        if (row->quality() == quality)
            return row;
    return nullptr;
}

void ThumbnailSettingsSheet::refresh() {
    for (ThumbnailQualityRow *row : m_rows) {
        row->setSelected(row->quality() == m_selectedQuality);
        row->setCurrent(row->quality() == m_savedQuality);
        row->setEnabled(!m_isRegenerating);
    }
    m_primaryButton->setTitle(m_selectedQuality == m_savedQuality ? tr("Save") : tr("Save & Regenerate"));
    m_primaryButton->setEnabled(!m_isRegenerating);
    m_cancelButton->setEnabled(!m_isRegenerating);
    m_status->setRegenerating(m_isRegenerating);
    m_status->setProgress(m_progress.completed, m_progress.total);
}

void ThumbnailSettingsSheet::select(ThumbnailQuality quality) {
    if (m_isRegenerating)
        return;
    m_selectedQuality = quality;
    refresh();
}

QString ThumbnailSettingsSheet::errorMessage() const { return m_errorLine->message(); }

void ThumbnailSettingsSheet::save() {
    if (m_isRegenerating)
        return;
    const VoidResult saved = m_onSave ? m_onSave(m_selectedQuality) : success();
    // Thumbnails regenerated at a quality the settings file does not hold would not be the ones the library
    // asks for when it next opens, and the finished sound would report a change that did not stick.
    if (!saved) {
        m_errorLine->setMessage(tr("The thumbnail quality could not be saved: %1").arg(saved.error()));
        return;
    }
    m_errorLine->setMessage({});
    if (m_selectedQuality == m_savedQuality) {
        dismiss();
        return;
    }
    startRegeneration();
}

void ThumbnailSettingsSheet::startRegeneration() {
    LibraryManager &manager = m_dependencies.manager;
    const std::optional<Library> library = manager.currentLibrary.get();
    // Regenerating at a quality the settings do not hold would make the thumbnails at the old one: with no
    // library open (nothing was stored) there is nothing to regenerate and no success to report.
    if (!library || manager.librarySettings.get().thumbnailQuality != m_selectedQuality) {
        dismiss();
        return;
    }
    m_isRegenerating = true;
    m_progress = {0, qint64(manager.assets.get().size())};
    refresh();
    const QPointer<ThumbnailSettingsSheet> self(this);
    startTask(this, [self, manager = &manager, id = library->id] {
        return regenerate(
            self, manager, [self](Progress progress) { self->setProgress(progress); },
            [self](bool playSound) { self->finishRegeneration(playSound); }, id);
    });
}

void ThumbnailSettingsSheet::setProgress(Progress progress) {
    m_progress = progress;
    m_status->setProgress(progress.completed, progress.total);
}

void ThumbnailSettingsSheet::finishRegeneration(bool playSound) {
    m_savedQuality = m_selectedQuality;
    m_isRegenerating = false;
    refresh();
    if (playSound)
        m_dependencies.sounds.play(SoundEvent::processComplete);
    emit regenerationFinished();
    dismiss();
}

void ThumbnailSettingsSheet::dismiss() {
    if (m_onDismiss)
        m_onDismiss();
}

void ThumbnailSettingsSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintModalSurface(painter, rect());
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12);
    for (const QWidget *divider : m_dividers)
        painter.fillRect(divider->geometry(), line);
}

void ThumbnailSettingsSheet::keyPressEvent(QKeyEvent *event) {
    // While regenerating the buttons are disabled, and so are their keys.
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_cancelButton->isEnabled())
            dismiss();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_primaryButton->isEnabled())
            save();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int index = int(m_selectedQuality) + (event->key() == Qt::Key_Down ? 1 : -1);
        if (index < 0 || index >= m_rows.size())
            return;
        auto *focusedRow = qobject_cast<ThumbnailQualityRow *>(QApplication::focusWidget());
        const bool rowHadFocus = focusedRow && m_rows.contains(focusedRow);
        select(m_rows[index]->quality());
        // The focus follows the choice, as in a group of radio buttons.
        if (rowHadFocus)
            m_rows[index]->setFocus(event->key() == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace tarvel
