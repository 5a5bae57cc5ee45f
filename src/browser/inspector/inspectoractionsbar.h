#pragma once

#include "browser/inspector/inspectorsection.h"
#include "platform/scheduledcall.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QVariantAnimation;

namespace tarvel {

class AppButton;
class AppIconButton;
class Clock;
class PaletteSwatchView;

// The strip under the inspector's title: one wide primary button whose action depends on where the asset
// is looked at, a favourite toggle and a copy button, and up to five swatches of the asset's palette. The
// bar performs nothing itself: every click is reported, and the owner calls back to show the outcome (the
// favourite state through configure, a pulse of the heart, a short "copied" tick on the copy button).
class InspectorActionsBar final : public QWidget, public InspectorSection {
    Q_OBJECT

public:
    enum class PrimaryActionMode { exploreSimilar, openInFinder, viewInFull };

    static constexpr int barHeight = 82;
    static constexpr int maxSwatches = 5;

    // `clock` times the steps of the copy animation.
    explicit InspectorActionsBar(Clock &clock, QWidget *parent = nullptr);

    // The favourite state and the palette of `asset`.
    void configure(const Asset &asset) override;

    PrimaryActionMode primaryActionMode() const { return m_primaryActionMode; }
    // Retitles the primary button; the same mode again changes nothing.
    void setPrimaryActionMode(PrimaryActionMode mode);
    // The title of a mode's button: "Explore similar", "Open in File Manager", "View in full".
    static QString primaryActionTitle(PrimaryActionMode mode);

    // The tick replaces the copy icon for a moment (1.1 s in all); ignored while one is showing.
    void showCopySuccess();
    bool isShowingCopySuccess() const { return m_isShowingCopySuccess; }
    // The heart grows by a tenth and settles back over 0.3 s.
    void pulseFavoriteButton();

    AppButton &primaryButton() const { return *m_primaryButton; }
    AppIconButton &favoriteButton() const { return *m_favoriteButton; }
    AppIconButton &copyButton() const { return *m_copyButton; }
    const QList<PaletteSwatchView *> &swatchViews() const { return m_swatchViews; }
    bool isPaletteShown() const;

signals:
    void didTapFavorite();
    void didTapCopy();
    void didTapExploreSimilar();
    void didTapOpenInFinder();
    void didTapViewInFull();

private:
    void updateFavoriteState(bool isFavorite);
    void updateColorPalette(const QStringList &palette);
    void handlePrimaryAction();
    // Fades the copy button's icon from its present opacity to `opacity` over 0.15 s.
    void animateCopyIcon(double opacity, double scale, double offsetY);
    void scheduleCopyStep(int atMs, void (InspectorActionsBar::*step)());
    void showSuccessIcon();
    void hideCopySuccess();
    void showCopyIconAgain();
    void endCopySuccess();

    Clock &m_clock;
    AppButton *m_primaryButton;
    AppIconButton *m_favoriteButton;
    AppIconButton *m_copyButton;
    QWidget *m_paletteStack;
    QHBoxLayout *m_paletteLayout;
    QList<PaletteSwatchView *> m_swatchViews;
    PrimaryActionMode m_primaryActionMode = PrimaryActionMode::exploreSimilar;
    bool m_isShowingCopySuccess = false;
    QList<ScheduledCall> m_copySteps;
    QVariantAnimation *m_copyIconAnimation;
    QVariantAnimation *m_pulse;
};

} // namespace tarvel
