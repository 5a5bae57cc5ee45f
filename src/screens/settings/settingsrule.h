#pragma once

#include <QWidget>

namespace tarvel {

// The hairline between rows of a settings card: 1 pixel high across the card, in "border.subtle".
class SettingsRule final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tarvel
