#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace tarvel {

class TokenLabel;

// A titled card of the settings screen: the title (14, medium) with an optional one-line description under
// it and optional header actions at its right, then the content, on a rounded (12) fill of
// "actions.secondary.default" at half opacity, with no border and no shadow. Content is inset 16 at the
// sides; above and below it the card keeps the paddings it is given (16 on every card but the list of
// libraries).
//
// Pages fill contentLayout() (a vertical stack, 12 apart unless they set another spacing) and put their
// header controls in setHeaderActions().
class SettingsCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultPadding = 16;
    static constexpr int cornerRadius = 12;

    explicit SettingsCard(const QString &title, const QString &description = {}, int topPadding = defaultPadding,
                          int bottomPadding = defaultPadding, QWidget *parent = nullptr);

    QString title() const;
    QString description() const;
    QVBoxLayout *contentLayout() const { return m_content; }
    // Takes `actions` into the header's right end.
    void setHeaderActions(QWidget *actions);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TokenLabel *m_title = nullptr;
    TokenLabel *m_description = nullptr;
    QHBoxLayout *m_header = nullptr;
    QVBoxLayout *m_content = nullptr;
};

} // namespace tarvel
