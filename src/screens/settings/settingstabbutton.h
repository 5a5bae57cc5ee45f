#pragma once

#include "design/paintedbutton.h"
#include "shell/settingstab.h"

#include <QStringList>

namespace tarvel {

// One button of the settings screen's tab bar: the tab's icon (16) and title on a rounded (10) fill in the
// accent-aware primary colour while selected, the secondary hover colour under the pointer, else nothing.
class SettingsTabButton final : public PaintedButton {
    Q_OBJECT

public:
    explicit SettingsTabButton(SettingsTab tab, QWidget *parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    QString title() const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The icon name of each tab: "config", "all", "ai", "extension", "speaker.wave.2", "about".
    static QString iconName(SettingsTab tab);
    // The state-aware icon names tried in order for the appearance and selection: the state's own, then
    // the hover and the default form ("dark_config_active", "dark_config_hover", "dark_config_default").
    static QStringList iconCandidates(SettingsTab tab, bool isDark, bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    double focusRingRadius() const override;

private:
    SettingsTab m_tab;
    bool m_selected = false;
};

} // namespace tarvel
