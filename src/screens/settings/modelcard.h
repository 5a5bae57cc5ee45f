#pragma once

#include "shell/confirmationprompt.h"

#include <QRectF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace tarvel {

class AppIconButton;
class KeyboardFocusRing;
struct EmbeddingModel;
struct VisionModel;

// What a model card shows of its model: name, description, the size capsule's total and the amount that a
// download progress stands for, and whether the card offers a choice between models (vision models do,
// the embedding model does not).
struct ModelCardDescription {
    QString name;
    QString description;
    QString totalText;
    std::function<QString(double progress)> amountText;
    bool selectable = false;
    int prefixSlotWidth = 0; // the width the downloaded amount takes in the capsule while it shows

    static ModelCardDescription vision(const VisionModel &model);
    static ModelCardDescription embedding(const EmbeddingModel &model);
};

// The state the card's owner computes from the inference service, replaced at each rebuild.
struct ModelCardInputs {
    bool isSelected = false;
    bool isDownloaded = false;
    bool isDownloading = false;
    double downloadProgress = 0; // nominally 0 to 1; the amount is held to that range, the bar is not
    bool operator==(const ModelCardInputs &) const = default;
};

// What the card asks of its owner; onSelect is unused on a card that is not selectable.
struct ModelCardActions {
    std::function<void()> onSelect;
    std::function<void()> onDownload;
    std::function<void()> onDelete; // only from the confirmation
    std::function<void()> onCancel;
};

// One catalogue model in the AI & Search tab: the selection marker, name and description, the size capsule
// and one trailing action (download, cancel the running download, or delete after a confirmation), with a
// progress bar while the model downloads. While a download runs the capsule shows the amount downloaded in
// front of the total ("0.95 GB / 1.9 GB"); that prefix fades in over 0.06 s when a download begins, and
// when it ends fades out while its slot closes 0.045 s later (a download that begins again meanwhile keeps
// the slot open).
//
// The card holds no model logic: it reports clicks through its actions and shows new state only when its
// owner hands it new inputs. Its confirmation is presented through `confirm` (the window's modal stack).
// A main-thread widget.
class ModelCard final : public QWidget {
    Q_OBJECT

public:
    static inline const QString deleteConfirmIdentifier = QStringLiteral("TarvelDeleteModelConfirm");
    static constexpr int padding = 10;
    static constexpr int rowSpacing = 10;
    static constexpr int progressInset = 26;
    static constexpr int prefixFadeMs = 60;
    static constexpr int prefixCollapseMs = 45;

    using ConfirmationPresenter = std::function<void(ConfirmationPrompt)>;

    ModelCard(ModelCardDescription description, ModelCardActions actions, ConfirmationPresenter confirm,
              QWidget *parent = nullptr);

    void setInputs(const ModelCardInputs &inputs);
    const ModelCardInputs &inputs() const { return m_inputs; }

    // What the capsule reads now: "0.95 GB / 1.9 GB" while the prefix shows, else the total.
    QString capsuleText() const;
    bool isPrefixReserved() const { return m_reservePrefix; }
    bool isPrefixShown() const { return m_showPrefix; }
    bool isHovered() const { return m_hovered; }
    AppIconButton *trailingButton() const { return m_trailing; }
    // Where a click selects or downloads; for tests that click like a user.
    QRectF markerRect() const { return m_geometry.marker; }
    QRectF textRect() const { return m_geometry.text; }
    QRectF capsuleRect() const { return m_geometry.capsule; }
    QRectF progressRect() const { return m_geometry.progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Geometry {
        QRectF marker;
        QRectF text;
        QRectF capsule;
        QRectF progress;
    };

    void layoutContent();
    void updateTrailingButton();
    void onTrailingClicked();
    // A click on the marker, or Space or Return on the card: selects a downloaded model, else downloads it.
    void pickFromMarker();
    void onDownloadingChanged();
    void presentDeleteConfirmation();
    double capsuleWidth() const;

    ModelCardDescription m_description;
    ModelCardActions m_actions;
    ConfirmationPresenter m_confirm;
    ModelCardInputs m_inputs;
    AppIconButton *m_trailing;
    Geometry m_geometry;
    bool m_hovered = false;
    KeyboardFocusRing *m_focusRing;
    bool m_reservePrefix = false;
    bool m_showPrefix = false;
    QVariantAnimation m_prefixFade; // the prefix's opacity
    QTimer m_collapse;              // closes the prefix slot after its fade-out began
};

} // namespace tarvel
