#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace tarvel {

class ActivitySpinner;
class TarvelButton;
class TokenIcon;

// The foot of the "Smart Search" card: how many tagged assets have an embedding ("2 / 5 embeddings
// generated") and, at the right, the run's progress with a spinner while embeddings are generated, the
// button that generates the missing ones ("Generate All", "Generate Remaining (3)"), or a green check.
class EmbeddingsRow final : public QWidget {
    Q_OBJECT

public:
    struct State {
        qint64 embedded = 0;
        qint64 tagged = 0;
        bool inProgress = false;
        qint64 completed = 0;
        qint64 total = 0;
    };

    explicit EmbeddingsRow(std::function<void()> generate, QWidget *parent = nullptr);

    void show(const State &state);

    QString countText() const;
    QString progressText() const; // empty while none shows
    TarvelButton *generateButton() const { return m_generate; }
    bool showsCheckmark() const;

private:
    QLabel *m_count;
    QLabel *m_progress;
    ActivitySpinner *m_spinner;
    TarvelButton *m_generate;
    TokenIcon *m_done;
};

} // namespace tarvel
