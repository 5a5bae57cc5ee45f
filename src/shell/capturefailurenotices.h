#pragma once

#include <QObject>

namespace tarvel {

class ModalStack;
class NotificationCenter;

// Tells the user about each capture the inbox gave up: a notice on the window that names the page and says
// what went wrong, one for each capture, as the inbox announces it once. Notices of several captures stack,
// each closed by its own OK.
//
// A main-thread object; the inbox announces from its own thread.
class CaptureFailureNotices final : public QObject {
    Q_OBJECT

public:
    CaptureFailureNotices(NotificationCenter &notifications, ModalStack &modals);

    // The identifier of the n-th notice shown (from 1).
    static QString noticeIdentifier(int number);

private:
    void show(const QString &message);

    ModalStack &m_modals;
    int m_shown = 0;
};

} // namespace tarvel
