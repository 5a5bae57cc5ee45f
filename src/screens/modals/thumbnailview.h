#pragma once

#include "model/asset.h"
#include "platform/taskhandle.h"

#include <QImage>
#include <QWidget>

namespace tarvel {

class LibraryManager;
class ThumbnailLoader;

// One asset's small thumbnail, loaded in the background the first time the view is shown and drawn to
// fill its square (cut at the rounded corners); until then, or when there is none, a canvas-coloured
// square with a small spinner.
class ThumbnailView final : public QWidget {
    Q_OBJECT

public:
    ThumbnailView(LibraryManager &manager, ThumbnailLoader &loader, const Asset &asset, int side,
                  QWidget *parent = nullptr);
    ~ThumbnailView() override;

    bool hasThumbnail() const { return !m_thumbnail.isNull(); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QCoro::Task<void> loadThumbnail(CancellationToken token);

    LibraryManager &m_manager;
    ThumbnailLoader &m_loader;
    const Uuid m_assetID;
    QImage m_thumbnail;
    TaskHandle<void> m_loading;
    bool m_loadStarted = false;
    int m_spinnerTimer = 0;
    int m_spinnerStep = 0;
};

} // namespace tarvel
