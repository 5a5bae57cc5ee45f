#pragma once

#include "settings/settingcodec.h"

#include <QString>
#include <QStringView>

namespace tarvel {

// The widest an image may be after an import that resizes (AppSettings::resizeOnImport).
enum class MaxImportWidth { w1920, w2048 };

// "1920" or "2048", the stored text.
QString rawValue(MaxImportWidth width);
// Exactly "2048" is w2048; any other text, none included, is w1920.
MaxImportWidth maxImportWidthFromRawValue(QStringView text);
// The limit in pixels.
int pixelWidth(MaxImportWidth width);

template <> struct SettingCodec<MaxImportWidth> {
    static QString stored(MaxImportWidth value) { return rawValue(value); }
    static MaxImportWidth read(const UserDefaults &defaults, const QString &key) {
        return maxImportWidthFromRawValue(defaults.string(key).value_or(QString()));
    }
};

} // namespace tarvel
