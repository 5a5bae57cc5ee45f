#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;

namespace tarvel {

// Keeps Tarvel to one running instance per user. The first instance listens on a local socket that only
// its user can reach; a later launch hands its links ("tarvel:" URLs, possibly none) to it and exits, and
// the running instance brings its window to the front.
//
// A main-thread object.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // The user's socket name; tests pass their own.
    static QString defaultName();

    explicit SingleInstance(QString name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // When an instance is already running, sends it `urls` and returns true (this process should then
    // exit). Otherwise starts listening and returns false.
    bool handOverOrListen(const QList<QUrl> &urls);
    bool isListening() const;

    // The links on a command line: each argument that parses as a URL with a scheme.
    static QList<QUrl> urlsFromArguments(const QStringList &arguments);

signals:
    // Another launch handed these over (an empty list for a plain second launch).
    void urlsReceived(const QList<QUrl> &urls);

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace tarvel
