// The import options of the Library tab.

#include "screens/settings/importsettingscard.h"

#include "design/design.h"
#include "design/tokenlabel.h"
#include "design/tokenslider.h"
#include "screens/settings/settingsbindings.h"
#include "screens/settings/settingsrowtitle.h"
#include "screens/settings/settingsrule.h"
#include "settings/appsettings.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tarvel {

namespace {

// Fixed, so the slider beside it keeps its length as the text goes from "60%" to "100%".
constexpr int valueWidth = 36;

// Any value other than w2048 reads as 1920px, so a further width needs its own case here.
QString maxWidthName(MaxImportWidth width) {
    return width == MaxImportWidth::w2048 ? QStringLiteral("2048px") : QStringLiteral("1920px");
}

} // namespace

// Both settings objects are kept by reference and must outlive the card. The rows are all created
// before the observers are connected and refresh() runs, because refresh() uses them unchecked.
ImportSettingsCard::ImportSettingsCard(AppSettings &appSettings, WorkingLibrarySettings &librarySettings,
                                       QWidget *parent)
    : QWidget(parent)
    , m_appSettings(appSettings)
    , m_librarySettings(librarySettings) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_resize = new SettingsToggleRow(tr("Resize large images"), appSettings, this);
    settingsbindings::bindToggle(*m_resize, appSettings.resizeOnImport);
    layout->addWidget(m_resize);
    m_maxWidth = settingsbindings::makePicker<MaxImportWidth>(tr("Max width"), appSettings.maxImportWidth,
                                                              {MaxImportWidth::w1920, MaxImportWidth::w2048},
                                                              maxWidthName, this);
    layout->addWidget(m_maxWidth);
    layout->addWidget(new SettingsRule(this));

    m_optimize = new SettingsToggleRow(tr("Auto-optimize images"), appSettings, this);
    // Unlike the resize toggle, this one is bound to a member of the library's settings, through
    // the working copy.
    settingsbindings::bindToggle(*m_optimize, librarySettings, &LibrarySettings::autoOptimizeOnImport);
    layout->addWidget(m_optimize);

    m_qualityRow = new QWidget(this);
    auto *qualityLayout = new QHBoxLayout(m_qualityRow);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    qualityLayout->setSpacing(12);
    qualityLayout->addWidget(makeSettingsRowTitle(tr("Quality"), m_qualityRow));
    m_qualitySlider = new TokenSlider(minimumQuality, maximumQuality, minimumQuality, m_qualityRow);
    m_qualitySlider->setAccessibleName(tr("Quality"));
    m_qualitySlider->setSingleStep(qualityStep);
    qualityLayout->addWidget(m_qualitySlider, 1);
    m_qualityValue = new TokenLabel(QString(), fonts::system(12), colors::contentSubtle(), m_qualityRow);
    m_qualityValue->setFixedWidth(valueWidth);
    m_qualityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    qualityLayout->addWidget(m_qualityValue);
    layout->addWidget(m_qualityRow);

    // Every position the slider passes is saved, as the user would expect of a live control.
    connect(m_qualitySlider, &TokenSlider::valueChanged, this, [this](double value) {
        // The snapped value is stored, not the raw position: a drag to 0.83 saves 0.85.
        const double quality = snappedQuality(value);
        m_librarySettings.edit([quality](LibrarySettings &settings) { settings.optimizationQuality = quality; });
    });
    appSettings.resizeOnImport.observe(this, [this](bool) { refresh(); });
    // The resize setting and the library settings change separately, so each has its own path to
    // refresh().
    connect(&librarySettings, &WorkingLibrarySettings::changed, this, &ImportSettingsCard::refresh);
    refresh();
}

// 0.856 gives "85%". A finite value outside the slider's range is shown as it is, so 0.5 reads
// "50%". Infinity is clamped to "100%" and NaN becomes the minimum, "60%". The 9e18 limit keeps
// the number within what qint64 can hold, as converting a larger one is undefined.
QString ImportSettingsCard::qualityText(double quality) {
    double percent = quality * 100;
    // Only a hand-edited settings file gets here with a value no whole percentage can show.
    if (!std::isfinite(percent) || std::abs(percent) >= 9e18)
        percent = std::clamp(std::isnan(quality) ? minimumQuality : quality, minimumQuality, maximumQuality) * 100;
    // A tiny allowance keeps 0.7 * 100 (69.999…) at 70.
    return QString::number(qint64(std::trunc(percent + 1e-9))) + QLatin1Char('%');
}

// Counts steps from the minimum, not from zero: 0.83 is 4.6 steps above 0.6, rounds to 5 and gives
// 0.85. A value below the range, such as 0.3, is clamped to 0.6 first.
double ImportSettingsCard::snappedQuality(double value) {
    const double steps = std::round((std::clamp(value, minimumQuality, maximumQuality) - minimumQuality) / qualityStep);
    // Rounded to whole hundredths, so a saved value reads back as 0.65, not 0.6500000000000001.
    return std::round((minimumQuality + steps * qualityStep) * 100) / 100;
}

void ImportSettingsCard::refresh() {
    // Hiding the row does not touch the stored width, which is there again once resizing is turned
    // back on.
    m_maxWidth->setVisible(m_appSettings.resizeOnImport.get());
    const LibrarySettings &settings = m_librarySettings.value();
    m_qualityRow->setVisible(settings.autoOptimizeOnImport);
    m_qualitySlider->setValue(settings.optimizationQuality);
    // The text comes from the stored quality, not from the slider, so it shows the saved value
    // even where the slider has no such position.
    m_qualityValue->setText(qualityText(settings.optimizationQuality));
}

} // namespace tarvel
