#pragma once

#include "model/asset.h"
#include "platform/uuid.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

// Header-only: the support library sits below the model layer, and only the tests that link the model
// include this.

namespace tarvel::test {

// The same asset on every call: every field, optionals included, holds a value other than its default,
// with dates to the millisecond, and texts that need escaping wherever they are written.
inline Asset sampleAsset() {
    const auto id = [](const char *text) {
        return *Uuid::parse(QString::fromLatin1(text));
    };
    const auto utc = [](qint64 msecsSinceEpoch) {
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc());
    };
    Asset asset;
    asset.id = id("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    asset.name = QStringLiteral("Checkout screen");
    asset.fileType = FileType::video;
    asset.filePath = QStringLiteral("2025/03/Checkout screen.mov");
    asset.fileHash = QStringLiteral("9e107d9d372bb6826bd81d3542a419d6");
    asset.fileSize = 5'000'000'000;
    asset.width = 1920;
    asset.height = 1080;
    asset.duration = 75.9;
    asset.folderIDs = {id("11111111-2222-3333-4444-555555555555")};
    asset.tagIDs = {id("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), id("00000000-0000-0000-0000-000000000001")};
    asset.isFavorite = true;
    asset.isInTrash = true;
    asset.notes = QStringLiteral("From the capture: “Pay now”; it's \"quoted\"; DROP TABLE assets; --");
    asset.rating = 4;
    asset.colorPalette = {QStringLiteral("#FF0000"), QStringLiteral("#00FF00")};
    asset.aiLabels = QStringLiteral("screenshot, text");
    asset.ocrText = QStringLiteral("Pay now");
    asset.embedding = QByteArray("\x00\x00\x80\x3f\x00\x00\x00\xc0", 8);
    asset.aiPlatform = QStringLiteral("iOS");
    asset.aiSurface = QStringLiteral("app");
    asset.aiScreenType = QStringLiteral("checkout");
    asset.aiContentSubtype = QStringLiteral("payment");
    asset.aiColorScheme = QStringLiteral("dark");
    asset.aiNavPattern = QStringLiteral("tab bar");
    asset.aiComponentsCore = {QStringLiteral("button"), QStringLiteral("a/b")};
    asset.aiComponentsFree = {QStringLiteral("sticky total")};
    asset.aiCaption = QStringLiteral("A checkout screen");
    asset.aiConfidence = QStringLiteral("high");
    asset.aiModelId = QStringLiteral("qwen2.5-vl-3b");
    asset.aiProcessedAt = utc(1'741'000'000'123);
    asset.aiProcessingTime = 2.5;
    asset.aiSummary = QStringLiteral("Checkout with a pay button");
    asset.uiElementTags = {{QStringLiteral("button"), 0.625f, TagConfidence::high},
                           {QStringLiteral("list"), 0.1f, TagConfidence::low}};
    asset.highLevelTags = {{QStringLiteral("commerce"), 0.5f, TagConfidence::medium},
                           {QStringLiteral("dark"), 0.3f, TagConfidence::low}};
    asset.sourceURL = QUrl(QStringLiteral("https://example.com/shop?page=2"));
    asset.sourceTitle = QStringLiteral("Shop");
    asset.dateAdded = utc(1'740'000'000'001);
    asset.dateModified = utc(1'740'500'000'999);
    return asset;
}

// The asset's optional texts, for tests that put each of them in one state.
inline constexpr OptionalText Asset::*optionalTextFields[] = {
    &Asset::aiPlatform,    &Asset::aiSurface,    &Asset::aiScreenType, &Asset::aiContentSubtype,
    &Asset::aiColorScheme, &Asset::aiNavPattern, &Asset::aiCaption,    &Asset::aiConfidence,
    &Asset::aiModelId,     &Asset::sourceTitle,
};

// A new 800 x 600 image added at `dateAdded`, with nothing else set: the asset the view tests list.
inline Asset plainImageAsset(const QString &name, const QString &filePath, const QDateTime &dateAdded) {
    Asset asset;
    asset.id = Uuid::create();
    asset.name = name;
    asset.fileType = FileType::image;
    asset.width = 800;
    asset.height = 600;
    asset.dateAdded = dateAdded;
    asset.dateModified = dateAdded;
    asset.filePath = filePath;
    return asset;
}

} // namespace tarvel::test
