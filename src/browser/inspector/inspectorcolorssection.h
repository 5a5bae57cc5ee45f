#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;

namespace tarvel {

class DesktopServices;

// A "Colors" section for an asset's palette as a row of swatches; a click on a swatch copies its colour
// text and dims the swatch for a moment. It starts hidden and nothing in the inspector fills or shows it
// yet (the actions bar shows the palette). A swatch is a widget of the swatch row whose object name is
// the colour text to copy ("#1A2B3C") and whose clicks its filler passes to swatchClicked().
class InspectorColorsSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr int swatchSize = 24;
    static constexpr int swatchSpacing = 6;
    static constexpr int feedbackStepMs = 100;

    explicit InspectorColorsSection(DesktopServices &desktop, QWidget *parent = nullptr);

    const QStringList &colorPalette() const { return m_colorPalette; }
    QHBoxLayout &colorsStack() const { return *m_colorsStack; }

    // Copies the swatch's colour text and dims it to half opacity and back over 0.2 s; a swatch without
    // a colour text (no object name) is left alone.
    void swatchClicked(QWidget *swatch);

private:
    DesktopServices &m_desktop;
    QHBoxLayout *m_colorsStack;
    QStringList m_colorPalette;
};

} // namespace tarvel
