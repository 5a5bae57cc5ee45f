#pragma once

#include "platform/observable.h"

#include <QObject>
#include <QString>

namespace tarvel {

// Transient state of the application that belongs to no window: the progress of a regeneration of all
// thumbnails, which the progress panel shows. Each field publishes only a value that differs from the
// one it holds.
//
// A main-thread object. The application uses shared(); tests make their own.
class AppState final : public QObject {
    Q_OBJECT

public:
    // The application's state, created on first use on the main thread; never destroyed.
    static AppState &shared();

    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;

    Observable<bool> isRegeneratingThumbnails{false};
    Observable<double> regenerationProgress{0.0}; // the done fraction, 0 to 1
    Observable<QString> regenerationStatus;       // a line for the progress panel

    void setRegenerationStatus(const QString &status) { regenerationStatus.set(status); }
};

} // namespace tarvel
