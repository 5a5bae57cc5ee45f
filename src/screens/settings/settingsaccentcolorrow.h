#pragma once

#include "settings/appaccentcolor.h"

#include <QList>
#include <QWidget>

namespace tarvel {

// The settings row where the user picks the accent colour: the title at the left and, at the right, two
// rows of round 20-pixel swatches, the chosen one marked with a check. "Default" (the design system's own
// primary colour) always comes first and yellow is never offered. The row holds no setting: it shows the
// selection it is given and reports the swatch the user clicks. The swatches are one Tab stop, entered
// at the chosen one; the arrows move among them.
class ChoiceGroupFocus;

class SettingsAccentColorRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int swatchDiameter = 20;

    SettingsAccentColorRow(const QString &title, const QList<AppAccentColor> &options, QWidget *parent = nullptr);

    // The swatches shown for `options`: default first, then the options other than default and yellow.
    static QList<AppAccentColor> displayedOptions(const QList<AppAccentColor> &options);
    // The two rows of swatches, the first taking the extra one of an odd count.
    static QList<QList<AppAccentColor>> swatchRows(const QList<AppAccentColor> &displayed);
    // A swatch's colour in the dark or light appearance.
    static QColor swatchColor(AppAccentColor accent, bool isDark);

    AppAccentColor selection() const { return m_selection; }
    void setSelection(AppAccentColor accent);
    // The swatch buttons, in display order.
    QList<QWidget *> swatches() const { return m_swatches; }

signals:
    void chosen(AppAccentColor accent);

private:
    AppAccentColor m_selection = AppAccentColor::defaultColor;
    QList<QWidget *> m_swatches;
    ChoiceGroupFocus *m_swatchFocus = nullptr;
};

} // namespace tarvel
