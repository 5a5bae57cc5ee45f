#pragma once

#include "model/librarysettings.h"
#include "model/thumbnailquality.h"
#include "platform/result.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace tarvel {

class LibraryManager;
class RegenerationStatusView;
class SheetErrorLine;
class SoundPlayer;
class TarvelButton;
class ThumbnailQualityRow;

// The sheet that sets the open library's thumbnail quality. It lists the four qualities with the one the
// thumbnails have marked "Current"; Save stores the choice, and when the choice differs from the current
// one ("Save & Regenerate") it then regenerates every thumbnail, shows the count and a bar, plays the
// finished sound and closes. While it regenerates nothing can be chosen or closed. Esc is Cancel and
// Return the primary button while they are enabled.
//
// The regeneration starts only once the library's settings hold the new quality, and only while a library
// is open: without one the sheet closes after Save, silently. When the settings file cannot be written the
// sheet says so under the status block and stays open: no regeneration, no finished sound.
//
// The shell presents it through RootSplitViewActions::Screens::thumbnailSettings:
//   [&](const LibrarySettings &settings, auto save, auto dismiss) {
//       return new ThumbnailSettingsSheet({manager, SoundManager::shared()}, settings, save, dismiss); }
//
// A main-thread widget, 480 by 520 pixels.
class ThumbnailSettingsSheet final : public QWidget {
    Q_OBJECT

public:
    struct Dependencies {
        LibraryManager &manager;
        SoundPlayer &sounds;
    };
    struct Progress {
        qint64 completed = 0;
        qint64 total = 0;
        bool operator==(const Progress &) const = default;
    };

    static constexpr QSize sheetSize{480, 520};

    ThumbnailSettingsSheet(Dependencies dependencies, const LibrarySettings &settings,
                           std::function<VoidResult(ThumbnailQuality)> onSave, std::function<void()> onDismiss,
                           QWidget *parent = nullptr);

    ThumbnailQuality selectedQuality() const { return m_selectedQuality; }
    ThumbnailQuality savedQuality() const { return m_savedQuality; }
    bool isRegenerating() const { return m_isRegenerating; }
    Progress progress() const { return m_progress; }

    ThumbnailQualityRow *row(ThumbnailQuality quality) const;
    TarvelButton *primaryButton() const { return m_primaryButton; }
    TarvelButton *cancelButton() const { return m_cancelButton; }
    RegenerationStatusView *statusView() const { return m_status; }
    // Why the last Save failed; empty when it did not.
    QString errorMessage() const;

    void select(ThumbnailQuality quality);
    // The primary button: stores the choice; closes when it is unchanged, else regenerates. A choice that
    // could not be stored is reported instead.
    void save();
    void dismiss();

signals:
    // The regeneration has ended (the sheet is closing).
    void regenerationFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildContent();
    QWidget *buildFooter();
    void refresh();
    void startRegeneration();
    void setProgress(Progress progress);
    void finishRegeneration(bool playSound);

    Dependencies m_dependencies;
    std::function<VoidResult(ThumbnailQuality)> m_onSave;
    std::function<void()> m_onDismiss;
    ThumbnailQuality m_selectedQuality;
    ThumbnailQuality m_savedQuality;
    bool m_isRegenerating = false;
    Progress m_progress;

    QList<ThumbnailQualityRow *> m_rows; // in the order of the qualities
    RegenerationStatusView *m_status = nullptr;
    SheetErrorLine *m_errorLine = nullptr;
    TarvelButton *m_cancelButton = nullptr;
    TarvelButton *m_primaryButton = nullptr;
    QList<QWidget *> m_dividers;
};

} // namespace tarvel
