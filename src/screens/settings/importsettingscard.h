#pragma once

#include <QWidget>

class QLabel;

namespace tarvel {

class AppSettings;
class SettingsCard;
class SettingsPickerRow;
class SettingsToggleRow;
class TokenSlider;
class WorkingLibrarySettings;

// The content of the Library tab's card "Import": how images are prepared as they are imported. Resizing ("Resize large
// images" and, while on, "Max width") is an application setting that follows the user from library to
// library; recompression ("Auto-optimize images" and, while on, its quality from 60 to 100 % in steps of
// 5) belongs to the open library's settings.
class ImportSettingsCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr double minimumQuality = 0.6;
    static constexpr double maximumQuality = 1.0;
    static constexpr double qualityStep = 0.05;

    ImportSettingsCard(AppSettings &appSettings, WorkingLibrarySettings &librarySettings, QWidget *parent = nullptr);

    // The quality as a whole percentage, truncated ("85%"); a value that no percentage can show is clamped
    // into the slider's range first.
    static QString qualityText(double quality);
    // The slider's position nearest to `value`.
    static double snappedQuality(double value);

    SettingsToggleRow *resizeRow() const { return m_resize; }
    SettingsPickerRow *maxWidthRow() const { return m_maxWidth; }
    SettingsToggleRow *optimizeRow() const { return m_optimize; }
    QWidget *qualityRow() const { return m_qualityRow; }
    TokenSlider *qualitySlider() const { return m_qualitySlider; }
    QLabel *qualityValue() const { return m_qualityValue; }

private:
    // Shows the rows that their toggles call for, and the working copy's quality.
    void refresh();

    AppSettings &m_appSettings;
    WorkingLibrarySettings &m_librarySettings;
    SettingsToggleRow *m_resize = nullptr;
    SettingsPickerRow *m_maxWidth = nullptr;
    SettingsToggleRow *m_optimize = nullptr;
    QWidget *m_qualityRow = nullptr;
    TokenSlider *m_qualitySlider = nullptr;
    QLabel *m_qualityValue = nullptr;
};

} // namespace tarvel
