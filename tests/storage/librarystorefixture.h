/*
 * Gives the store tests a fixture with its own temporary root, from which the support folder, the
 * legacy folder and the library folders hang. The helpers write and read registry files directly,
 * without going through the store, so tests can prepare what it loads and check what it saved. The
 * clock and console are members that tests use themselves, and stores made by one test share its
 * folders and clock.
 */
#pragma once

#include "model/library.h"
#include "platform/consolecapture.h"
#include "platform/json.h"
#include "platform/manualclock.h"
#include "storage/folderurl.h"
#include "storage/librarystore.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tarvel::storagetest {

// A registry over temporary support folders, with a manual clock and the console lines collected.
class LibraryStoreTest : public ::testing::Test {
protected:
    // Ends the test early if no temporary folder could be made, as every path below depends on it.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    // Only names the folder. It is not created here, so tests can watch the store do it.
    QString supportFolder() const { return path(QStringLiteral("data/Tarvel")); }
    QString legacyFolder() const { return path(QStringLiteral("data/Quarn")); }
    QString supportFile(const QString &name) const { return QDir(supportFolder()).filePath(name); }

    std::unique_ptr<LibraryStore> makeStore() {
        return std::make_unique<LibraryStore>(LibraryStore::Folders{supportFolder(), legacyFolder()}, clock);
    }

    // A library whose folder exists, as the registry records one.
    Library libraryOnDisk(const QString &name, LibraryColor color = LibraryColor::blue) {
        const QString folder = path(QStringLiteral("libraries/") + name);
        EXPECT_TRUE(QDir().mkpath(folder));
        // Lies well before the clock's time, so an update of lastOpened is visible.
        const QDateTime created = clock.now().addDays(-30);
        return Library{.id = Uuid::create(),
                       .name = name,
                       .path = folderURL(folder),
                       .dateCreated = created,
                       .lastOpened = created,
                       .color = color};
    }

    // A failed assertion leaves only this function; the calling test goes on.
    static void writeFile(const QString &filePath, const QByteArray &content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(filePath).absolutePath()));
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << filePath.toStdString();
        ASSERT_EQ(file.write(content), content.size());
    }

    // A file that is missing or cannot be opened gives the same empty result as an empty one.
    static QByteArray contentOf(const QString &filePath) {
        QFile file(filePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray encodeList(const QList<Library> &libraries) {
        QJsonArray elements;
        for (const Library &library : libraries)
            elements.append(library.toJson());
        return json::encodeCompact(elements);
    }

    // The libraries a registry file holds, in file order.
    QList<Library> librariesInFile() const {
        const Result<QJsonArray> elements =
            json::parseArray(contentOf(supportFile(QStringLiteral("libraries.json"))));
        EXPECT_TRUE(elements) << elements.error().toStdString();
        QList<Library> libraries;
        // If parsing failed, the test is already marked as failed and an empty list is used, so
        // the missing value is never read.
        for (const QJsonValue &element : elements ? *elements : QJsonArray())
            libraries.append(Library::fromJson(json::ObjectReader(element.toObject())));
        return libraries;
    }

    static QStringList namesOf(const QList<Library> &libraries) {
        QStringList names;
        for (const Library &library : libraries)
            names.append(library.name);
        return names;
    }

    // Deleted together with the fixture object, which gtest makes anew for each test.
    QTemporaryDir m_root;
    ManualClock clock;
    ConsoleCapture console;
};

} // namespace tarvel::storagetest
