#pragma once

#include "model/analysisfailure.h"
#include "model/filetype.h"
#include "model/optionaltext.h"
#include "model/optionalurl.h"
#include "model/scoredtag.h"
#include "platform/json.h"
#include "platform/uuid.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvel {

// One item of a library: a media file copied into the library's assets folder, with everything the
// user and the analysis record about it. A plain value: the library manager replaces whole values in
// its list, so equality and hashing cover every field and an edited copy differs from the original.
// Identity in lists and selections is `id`.
struct Asset {
    Uuid id;
    QString name;
    FileType fileType = FileType::image;
    QString filePath; // relative to the library's assets folder, e.g. "2025/03/Logo.png"
    QString fileHash; // MD5 as 32 lower-case hex digits; empty until the duplicate search computes it
    qint64 fileSize = 0;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<double> duration; // seconds
    QList<Uuid> folderIDs;
    QList<Uuid> tagIDs;
    bool isFavorite = false;
    bool isInTrash = false;
    QString notes;
    qint64 rating = 0;
    QStringList colorPalette; // "#RRGGBB", upper case
    QString aiLabels;
    QString ocrText;
    std::optional<QByteArray> embedding; // little-endian 32-bit floats
    OptionalText aiPlatform;
    OptionalText aiSurface;
    OptionalText aiScreenType;
    OptionalText aiContentSubtype;
    OptionalText aiColorScheme;
    OptionalText aiNavPattern;
    QStringList aiComponentsCore;
    QStringList aiComponentsFree;
    OptionalText aiCaption;
    OptionalText aiConfidence;
    OptionalText aiModelId;
    std::optional<QDateTime> aiProcessedAt;
    std::optional<double> aiProcessingTime; // held in memory only; the database has no column for it
    // Why the last analysis failed, until one succeeds; the JSON form leaves it out.
    std::optional<AnalysisFailure> analysisFailure;
    QString aiSummary;
    QList<ScoredTag> uiElementTags;
    QList<ScoredTag> highLevelTags;
    OptionalUrl sourceURL; // the page a capture came from
    OptionalText sourceTitle;
    QDateTime dateAdded;
    QDateTime dateModified;

    // "m:ss" from the whole seconds of `duration`, minutes unbounded (3600 s give "60:00"); none when
    // there is no duration or it is not a finite number of whole seconds that fits 64 bits.
    std::optional<QString> formattedDuration() const;
    // `name` without a trailing ".<extension>" when that extension is the one of `filePath`.
    QString nameWithoutExtension() const;

    QJsonObject toJson() const;
    // Required members must be present with a value of their type; a missing or null optional member
    // leaves the field absent; other members are ignored. Throws json::DecodeError naming the key.
    static Asset fromJson(const json::ObjectReader &reader);

    bool operator==(const Asset &) const = default;
};

size_t qHash(const Asset &asset, size_t seed = 0);

} // namespace tarvel

// Every member is a number, an id, a Qt value, a std::optional of one or of a struct of them, an
// OptionalText or an OptionalUrl, all of which may be moved in memory as bytes, so a list of 100,000 assets grows and
// shifts by moving its memory rather than one asset at a time.
Q_DECLARE_TYPEINFO(tarvel::Asset, Q_RELOCATABLE_TYPE);
