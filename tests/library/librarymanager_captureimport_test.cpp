/*
 * Sends browser captures through the library manager into a real library and checks the asset, its
 * files, its thumbnail, the sound played or the text of the refusal. Tests start from pngCapture's
 * valid payload and change the fields in question. They then block in importCapture or, where a
 * server, a pool or the clock plays a part meanwhile, call startImport and poll its outcome. The
 * fixture points TMPDIR into the test's own folder, which is what lets captureFolderEntries find
 * leftovers. A library has to be open for an import, or the capture is refused as unavailable; the
 * naming and Base64 tests call their helpers directly and need none.
 */
#include "importfixture.h"
#include "library/capturecontent.h"
#include "library/capturefilenaming.h"
#include "library/librarybuildthreads.h"
#include "library/searchindex.h"
#include "platform/apppaths.h"
#include "platform/blockingwait.h"
#include "services/loopbackfileserver.h"
#include "support/busyglobalpool.h"
#include "support/heldthreadpool.h"
#include "support/hostiledrawings.h"
#include "support/imagefixtures.h"
#include "support/sharedchunks.h"
#include "support/waituntil.h"
#include "support/wholecharacters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>

namespace tarvel::test {
namespace {

// Builds a complete payload that imports as it stands. Its picture is 64 pixels wide, a width that
// tests use to tell this content from other pictures. A test that wants the content read from
// mediaURL resets blobBase64 first, so that the address is the only source.
WebCapturePayload pngCapture(const QString &id) {
    WebCapturePayload payload;
    payload.captureID = id;
    payload.captureType = WebCaptureType::visibleScreenshot;
    payload.blobBase64 = QString::fromLatin1(encoded(flatImage({64, 48}, Qt::red), "png").toBase64());
    payload.capturedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 15), QTimeZone::utc());
    return payload;
}

// Both parameters are taken by value: the coroutine's frame then owns the task and a share of the
// outcome for as long as the import is suspended, even after the caller has returned.
QCoro::Task<void> recordImportOutcome(QCoro::Task<CaptureImportResult> importing,
                                std::shared_ptr<std::optional<CaptureImportResult>> outcome) {
    *outcome = co_await std::move(importing);
}

// The folders the captures' content waits in, in the temporary folder.
QStringList captureFolderEntries() {
    // The temporary folder is looked up anew at each call, so the fixture's TMPDIR applies. Only
    // directories count: a plain file with the same name is not listed. Names are matched by their
    // start, so a folder with more characters after the prefix is found too.
    QStringList folders;
    for (const QString &entry : QDir::temp().entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.startsWith(QStringLiteral("TarvelCaptureInbox")))
            folders.append(entry);
    }
    return folders;
}

class CaptureImportTest : public ImportTest {
protected:
    // Captures are written to the system's temporary folder, which test programs running side by side
    // share; each test gets its own, so it sees only its own capture folders.
    CaptureImportTest() : m_systemTemp(qgetenv("TMPDIR")) { qputenv("TMPDIR", folder.path().toLocal8Bit()); }
    // The earlier value is put back while the base class still holds the folder that TMPDIR points
    // into, so that a later test in the same process does not start from a folder already removed.
    ~CaptureImportTest() override { qputenv("TMPDIR", m_systemTemp); }

    // Blocks the test's thread for up to 20 seconds. A test that must act while the import is
    // under way, for example to release a server's answer, needs startImport instead.
    CaptureImportResult importCapture(const WebCapturePayload &payload) {
        return blockingWait(manager->importCapturePayload(payload), std::chrono::seconds(20));
    }

    // Starts the capture's import; its outcome lands in what this returns once it ends. Shared: an import
    // that outlives a failed test still has its place to write to.
    std::shared_ptr<std::optional<CaptureImportResult>> startImport(const WebCapturePayload &payload) {
        auto outcome = std::make_shared<std::optional<CaptureImportResult>>();
        // The returned task is dropped on purpose: the coroutine has already started and carries
        // on by itself, and its result is read through the shared outcome, which stays empty until
        // the import ends.
        recordImportOutcome(manager->importCapturePayload(payload), outcome);
        return outcome;
    }

private:
    // TMPDIR as it was, read in the initializer list and so before the constructor's body replaces
    // it.
    QByteArray m_systemTemp;
};

// The name is made in two steps: resolveExtension chooses an extension from the MIME type, the
// hint and the fallback, then makeFileName joins it to a cleaned hint, or to the capture's type
// and id when there is no usable hint.
TEST(CaptureFileNaming, names_and_extensions_from_the_browser) {
    struct Case {
        std::optional<QString> hint;
        std::optional<QString> mimeType;
        WebCaptureType type;
        const char *fallback;
        const char *expected;
    };
    // An image extension in the hint wins over the MIME type: "Shot.PNG" stays as it is although
    // the type says JPEG. An extension that is no media type stays as part of the name, so
    // "evil.exe" with image/png becomes "evil.exe.png". Parameters after the semicolon of a MIME
    // type are ignored. Slashes turn into dashes, so no hint can lead to another folder. The hint
    // ".." plus ".png" gives "...png".
    const QList<Case> cases{
        {std::nullopt, std::nullopt, WebCaptureType::visibleScreenshot, "png",
         "visible_screenshot-abc-1.png"},
        {QStringLiteral("Shot.PNG"), QStringLiteral("image/jpeg"), WebCaptureType::image, "png", "Shot.PNG"},
        {QStringLiteral("photo"), QStringLiteral("image/png; charset=binary"), WebCaptureType::image, "jpg",
         "photo.png"},
        {QStringLiteral("clip"), std::nullopt, WebCaptureType::video, "mp4", "clip.mp4"},
        {QStringLiteral("page"), QStringLiteral("image/webp"), WebCaptureType::image, "jpg", "page.webp"},
        {QStringLiteral("evil.exe"), QStringLiteral("image/png"), WebCaptureType::image, "jpg",
         "evil.exe.png"},
        {QStringLiteral("../../etc/passwd"), std::nullopt, WebCaptureType::image, "jpg",
         "..-..-etc-passwd.jpg"},
        {QStringLiteral("  "), std::nullopt, WebCaptureType::image, "png", "image-abc-1.png"},
        {QStringLiteral(".."), std::nullopt, WebCaptureType::image, "png", "...png"},
    };
    for (const Case &test : cases) {
        // The spaces and capitals are there to be cleaned: where the hint is absent or blank, the
        // name ends in "abc-1".
        WebCapturePayload payload = pngCapture(QStringLiteral(" ABC-1 "));
        payload.captureType = test.type;
        payload.fileNameHint = test.hint;
        payload.mimeType = test.mimeType;
        const QString extension =
            CaptureFileNaming::resolveExtension(test.mimeType, test.hint, QString::fromLatin1(test.fallback));
        EXPECT_EQ(CaptureFileNaming::makeFileName(payload, extension), QString::fromLatin1(test.expected))
            << test.hint.value_or(QStringLiteral("(none)")).toStdString();
    }
    const QString overlong = CaptureFileNaming::makeFileName(
        [] {
            WebCapturePayload payload = pngCapture(QStringLiteral("x"));
            payload.fileNameHint = QString(400, QLatin1Char('a'));
            return payload;
        }(),
        QStringLiteral("png"));
    // The hint has 400 letters; 104 leaves room for 100 characters and the four of ".png". The
    // extension has to survive the cut, so the name is shortened before it is added or around it.
    EXPECT_LE(overlong.size(), 104);
    EXPECT_TRUE(overlong.endsWith(QStringLiteral(".png")));
}

TEST_F(CaptureImportTest, a_capture_becomes_an_asset_with_its_page_and_caption) {
    openNewLibrary(QStringLiteral("Captures"));
    WebCapturePayload payload = pngCapture(QStringLiteral(" ABC-1 "));
    payload.pageURL = QStringLiteral("https://example.com/gallery?id=7");
    payload.pageTitle = QStringLiteral("Gallery");
    payload.caption = QStringLiteral("nice header");
    // The slash checks that the cleaned name reaches the asset: it is called "header-shot",
    // without an extension.
    payload.fileNameHint = QStringLiteral("header/shot");
    const CaptureImportResult result = importCapture(payload);
    ASSERT_TRUE(result.ok()) << result.errorMessage().toStdString();

    const Asset &asset = result.asset();
    EXPECT_EQ(asset.name, QStringLiteral("header-shot"));
    EXPECT_EQ(asset.sourceURL, QUrl(QStringLiteral("https://example.com/gallery?id=7")));
    EXPECT_EQ(asset.sourceTitle, QStringLiteral("Gallery"));
    EXPECT_EQ(asset.notes, QStringLiteral("nice header"));
    EXPECT_EQ(asset.width, 64);
    EXPECT_TRUE(QFile::exists(assetFile(asset)));
    EXPECT_EQ(manager->assets.get().size(), 1);
    // Comparing the whole list also fails when the sound is played twice for one capture.
    EXPECT_EQ(sounds.played, QList<SoundEvent>{SoundEvent::importComplete});
    // The log line keeps the id exactly as it was sent, spaces included, unlike the file name made
    // from it.
    EXPECT_TRUE(log.events().contains(QStringLiteral("✅ Imported capture payload  ABC-1 ")));
    EXPECT_TRUE(captureFolderEntries().isEmpty());
}

// A capture whose picture cannot be made is refused with its reader's reason, whether the browser sent a
// local file's address or the content itself: nothing of it stays in the library, and no sound says it came.
TEST_F(CaptureImportTest, a_capture_whose_picture_cannot_be_made_is_refused_with_the_reason) {
    openNewLibrary(QStringLiteral("Broken"));
    const QByteArray png = encoded(busyImage({200, 150}), "png");
    const QString cutShort = QStringLiteral("The picture cannot be read: the file ends before its picture does");
    struct Case {
        const char *what;
        QByteArray bytes;
        bool asLocalFile; // else as the capture's own Base64 content
        WebCaptureType type;
        QString refusal; // how the reason starts
    };
    // Half of the file still begins as a valid PNG, so the failure comes from reading the picture
    // and not from recognising its type. The second row stops right after the letters "IDAT", the
    // name of the chunk that holds the pixels, so the headers are whole and there is no pixel data
    // at all.
    const QList<Case> cases{
        {"a local file cut short", png.left(png.size() / 2), true, WebCaptureType::image, cutShort},
        {"content with no pixel data", png.left(png.indexOf("IDAT") + 4), false, WebCaptureType::image, cutShort},
        {"a video's content that is a text", "a text, not a film\n", false, WebCaptureType::video,
         QStringLiteral("The video cannot be opened: ")},
    };
    int index = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        WebCapturePayload payload = pngCapture(QStringLiteral("broken-%1").arg(index++));
        payload.captureType = test.type;
        if (test.asLocalFile) {
            // Without this the payload would still carry pngCapture's good picture beside the
            // broken file's address.
            payload.blobBase64.reset();
            payload.mediaURL =
                QUrl::fromLocalFile(writeSource(QStringLiteral("page-%1.png").arg(index), test.bytes)).toString();
        } else {
            payload.blobBase64 = QString::fromLatin1(test.bytes.toBase64());
            // Base64 content has no file name or address to tell its type here, so the video row
            // names one.
            if (test.type == WebCaptureType::video)
                payload.mimeType = QStringLiteral("video/mp4");
        }

        const CaptureImportResult result = importCapture(payload);

        ASSERT_FALSE(result.ok());
        // Unavailable would mean that the same capture may succeed later; a broken picture has to
        // be refused for good.
        EXPECT_FALSE(result.isLibraryUnavailable());
        // Only the start is compared, because the video's reason goes on with details after the
        // colon; the next check makes sure that something does follow it.
        EXPECT_TRUE(result.errorMessage().startsWith(test.refusal)) << result.errorMessage().toStdString();
        EXPECT_FALSE(result.errorMessage().endsWith(QStringLiteral(": "))) << "a reason after the colon";
        EXPECT_TRUE(manager->assets.get().isEmpty());
        // Checked in each round, so that a file left behind is reported under the case that left
        // it.
        expectEveryFileWithItsAsset();
    }
    EXPECT_TRUE(sounds.played.isEmpty());
    EXPECT_TRUE(captureFolderEntries().isEmpty());
}

// A capture arriving while a background build (the search index's, waiting for its turn) holds its copy of
// the library's list appends to the list's last chunk: the copy and every other chunk stay as they were,
// and the index made after the append holds the capture.
TEST_F(CaptureImportTest, a_capture_while_a_build_holds_the_list_copies_one_chunk_and_the_next_index_has_it) {
    openNewLibrary(QStringLiteral("Captures"));
    QList<Asset> many;
    // These assets exist in the manager's list alone, with no files or rows of their own, so
    // expectEveryFileWithItsAsset cannot be used in this test.
    for (int number = 0; number < 2'000; ++number) {
        Asset asset;
        asset.id = Uuid::create();
        asset.name = QStringLiteral("Screen %1").arg(number);
        many.append(asset);
    }
    manager->assets.set(std::move(many));
    // This copy shares its chunks with the manager's list; it serves below to count how many are
    // still shared after the import.
    const AssetList before = manager->assets.get();

    // The scope decides the order: the pool is held before the index is asked for, so its build
    // cannot finish early, and it is let go only when the import's result has been made.
    const CaptureImportResult result = [&] {
        const HeldThreadPool builds(searchIndexBuilds());
        (void)manager->searchIndex(); // its build waits for its turn with its copy of the list
        return importCapture(pngCapture(QStringLiteral("during-a-build")));
    }();
    ASSERT_TRUE(result.ok()) << result.errorMessage().toStdString();
    // Appending may copy the last chunk, which accounts for the one that is subtracted. If the
    // import rebuilt the list, hardly any chunk would still be shared.
    EXPECT_GE(sharedChunks(before, manager->assets.get()), before.chunkCount() - 1) << "one chunk copied at most";
    EXPECT_EQ(before.size(), 2'000) << "the copy taken before stays as it was";
    // Asked for again after the import, because the index requested above was to be built from the
    // list without the capture.
    const QFuture<std::shared_ptr<const SearchIndex>> index = manager->searchIndex();
    ASSERT_TRUE(waitUntil([&index] { return index.isFinished(); }));
    // The 2,000 assets and the capture make 2,001. Positions count from zero, so the appended
    // capture is at 2,000.
    ASSERT_EQ(index.result()->size(), 2'001);
    EXPECT_TRUE(index.result()->holdsSearchedFieldsOf(2'000, result.asset()));
}

TEST_F(CaptureImportTest, media_addresses_are_read_within_limits) {
    openNewLibrary(QStringLiteral("Media"));
    const QString png = writeFlatImage(QStringLiteral("page.png"), {20, 10}, Qt::blue);
    struct Case {
        QString mediaURL;
        // Empty when the import has to succeed, otherwise the whole text of the refusal.
        std::optional<QString> error;
    };
    // Three refusals are kept apart: content that cannot be fetched, content that arrives but does
    // not decode, and an address of a kind that is not read at all. The third row names the
    // "sources" folder itself. A blob address has meaning only inside the browser page that made
    // it, so it counts as content that cannot be fetched.
    const QList<Case> cases{
        {QStringLiteral("data:image/png;base64,") + QString::fromLatin1(readBytes(png).toBase64()),
         std::nullopt},
        {QUrl::fromLocalFile(png).toString(), std::nullopt},
        {QUrl::fromLocalFile(sourcePath(QString())).toString(),
         QStringLiteral("Failed to download capture media")},
        {QStringLiteral("file:///nonexistent/a.png"), QStringLiteral("Failed to download capture media")},
        {QStringLiteral("blob:https://example.com/1234"), QStringLiteral("Failed to download capture media")},
        {QStringLiteral("data:image/png;base64,!!!!"), QStringLiteral("Failed to decode capture content")},
        {QStringLiteral("ftp://example.com/a.png"), QStringLiteral("Invalid mediaURL")},
    };
    int index = 0;
    for (const Case &test : cases) {
        WebCapturePayload payload = pngCapture(QStringLiteral("media-%1").arg(index++));
        payload.blobBase64.reset();
        payload.mediaURL = test.mediaURL;
        const CaptureImportResult result = importCapture(payload);
        // Forty characters are enough to recognise the row; the data address would otherwise print
        // the whole picture.
        EXPECT_EQ(result.ok(), !test.error.has_value()) << test.mediaURL.left(40).toStdString();
        if (test.error) {
            EXPECT_EQ(result.errorMessage(), *test.error) << test.mediaURL.left(40).toStdString();
        }
    }
    // Refused and imported captures alike must have removed their temporary folder by now.
    EXPECT_TRUE(captureFolderEntries().isEmpty());
}

// Any local process can post to the bridge, so a file address must not become a way to read the user's
// or the application's files into the library.
TEST_F(CaptureImportTest, a_file_address_imports_only_a_plain_media_file_reached_without_links) {
    // Set before any application path is asked for, so that the settings file and the support
    // folder below lie in the test's own folder and not in the real user's.
    const AppPaths::ScopedOverride appFolders(folder.filePath(QStringLiteral("app")));
    openNewLibrary(QStringLiteral("Files"));
    const QByteArray png = encoded(flatImage({20, 10}, Qt::blue), "png");
    const QString image = writeSource(QStringLiteral("real/page.png"), png);
    const QString settings = AppPaths::userDefaultsFile();
    QDir().mkpath(QFileInfo(settings).path());
    ASSERT_TRUE(writeBytes(settings, "[webCapture]\nbridge\\token=secret-token\n"));
    const QString supportImage = QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("page.png"));
    QDir().mkpath(AppPaths::applicationSupport());
    // A perfectly good picture: it can be refused only for the place it lies in, not for its
    // content.
    ASSERT_TRUE(writeBytes(supportImage, png));
    // One link stands in the middle of a path and the next one at its end. Checking only the last
    // part of a path would miss the first kind.
    ASSERT_TRUE(QFile::link(sourcePath(QStringLiteral("real")), sourcePath(QStringLiteral("linked"))));
    ASSERT_TRUE(QFile::link(image, sourcePath(QStringLiteral("link.png"))));
    // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does here.
    // The import has to notice the kind of file without getting stuck in that open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(sourcePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    QDir().mkpath(sourcePath(QStringLiteral("folder.png")));
    // The test's own process id names a file that surely exists, and the path has no link in it,
    // unlike /proc/self, which is a link.
    const QString processStatus = QStringLiteral("/proc/%1/status").arg(QCoreApplication::applicationPid());

    struct Case {
        const char *what;
        QString path;
        bool imported;
    };
    // The last two rows succeed, which shows that file addresses are not simply refused
    // altogether. Content counts, not the name: a text called "notes.png" is refused and a PNG
    // called "picture" is imported. The detour leads to the same file as the last row and is
    // refused all the same, since the path has to be plain as it is given.
    const QList<Case> cases{
        {"a system file", writeSource(QStringLiteral("shadow"), "root:$6$salt$hash:19000:0:99999:7:::\n"),
         false},
        {"the settings file", settings, false},
        {"an image in the application's folder", supportImage, false},
        {"a /proc file that stat calls empty", processStatus, false},
        {"a /proc file through a link", QStringLiteral("/proc/self/status"), false},
        {"a file in a linked folder", sourcePath(QStringLiteral("linked/page.png")), false},
        {"a linked file", sourcePath(QStringLiteral("link.png")), false},
        {"a FIFO", sourcePath(QStringLiteral("pipe.png")), false},
        {"a folder", sourcePath(QStringLiteral("folder.png")), false},
        {"an empty file", writeSource(QStringLiteral("empty.png"), QByteArray()), false},
        {"a text named as an image", writeSource(QStringLiteral("notes.png"), "not an image at all\n"),
         false},
        {"a path with a detour", sourcePath(QStringLiteral("real/../real/page.png")), false},
        {"an image without an extension", writeSource(QStringLiteral("picture"), png), true},
        {"an image", image, true},
    };
    int index = 0;
    for (const Case &test : cases) {
        WebCapturePayload payload = pngCapture(QStringLiteral("file-%1").arg(index++));
        payload.blobBase64.reset();
        payload.mediaURL = QUrl::fromLocalFile(test.path).toString();
        // Taken anew in each round, because the rows that succeed add assets to the list.
        const qsizetype assetsBefore = manager->assets.get().size();
        const CaptureImportResult result = importCapture(payload);
        EXPECT_EQ(result.ok(), test.imported) << test.what;
        if (!test.imported) {
            // One text serves for all these refusals, the same one that a file that does not exist
            // gets, so the answer does not tell the sender what is on the disk.
            EXPECT_EQ(result.errorMessage(), QStringLiteral("Failed to download capture media")) << test.what;
            EXPECT_EQ(manager->assets.get().size(), assetsBefore) << test.what;
        } else if (result.ok()) {
            EXPECT_EQ(result.asset().width, 20) << test.what;
        }
    }
    EXPECT_TRUE(captureFolderEntries().isEmpty());
}

// A capture's content becomes its file off Qt's global pool: a large local file copied there held the
// window's own scaling and conversion of images, which Qt 6.4 runs in pieces on that pool and waits for.
TEST_F(CaptureImportTest, a_capture_is_imported_while_the_global_pool_is_taken) {
    openNewLibrary(QStringLiteral("Busy"));
    const QString page =
        writeSource(QStringLiteral("page.png"), encoded(flatImage({20, 10}, Qt::blue), "png"));
    struct Case {
        const char *what;
        std::optional<QString> mediaURL; // else the capture's own Base64 content
        int width;
    };
    // The widths differ, 20 against 64, so the check on the asset also proves which of the two
    // contents was imported.
    const QList<Case> cases{
        {"a local file's address", QUrl::fromLocalFile(page).toString(), 20},
        {"Base64 content", std::nullopt, 64},
    };
    int index = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        WebCapturePayload payload = pngCapture(QStringLiteral("busy-%1").arg(index++));
        if (test.mediaURL) {
            payload.blobBase64.reset();
            payload.mediaURL = test.mediaURL;
        }
        // Lives until the end of the round, so the pool is taken before the import starts and
        // stays taken until its outcome has been checked.
        const BusyGlobalPool busyPool(0);
        const std::shared_ptr<std::optional<CaptureImportResult>> outcome = startImport(payload);

        // Polled rather than awaited in importCapture, so that an import stuck behind the pool
        // fails here with a message that names the cause.
        ASSERT_TRUE(waitUntil([&outcome] { return outcome->has_value(); }))
            << "the import waited for the global pool";
        ASSERT_TRUE((*outcome)->ok()) << (*outcome)->errorMessage().toStdString();
        EXPECT_EQ((*outcome)->asset().width, test.width);
    }
}

// Extensions name a capture after its page's title, which in many scripts takes three or four bytes a
// character: the name is shortened to what a file name holds, whole characters kept.
TEST_F(CaptureImportTest, a_long_name_in_any_script_is_shortened_to_a_file_name) {
    openNewLibrary(QStringLiteral("Names"));
    // Four ways in which one visible character is more than one UTF-16 unit: an emoji is a
    // surrogate pair, the flag two such pairs, the family three emoji joined by two U+200D, and
    // the accented letter an "e" followed by a combining mark.
    const QString emoji = QString::fromUcs4(U"\U0001F3A8");
    const QString flag = QString::fromUcs4(U"\U0001F1EB\U0001F1F7");
    const QString family = QString::fromUcs4(U"\U0001F469\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QString::fromUcs4(U"e\u0301");
    struct Case {
        const char *what;
        std::optional<QString> hint;
        QString captureID;
        QString namePrefix;
    };
    // A flag takes 8 bytes in UTF-8, so "a" and 18 flags make 145 bytes and a nineteenth would
    // make 153. A family takes 18 bytes: eight make 145 with the "a", nine would make 163. An
    // accented letter takes two UTF-16 units: 49 of them and the "a" make 99, a fiftieth would
    // make 101. The leading "a" shifts the pairs to odd positions, so a cut at an even count would
    // fall inside one.
    const QList<Case> cases{
        {"a title in Japanese", QString(200, QChar(0x65E5)) + QStringLiteral(".png"), QStringLiteral("cjk"),
         QString(20, QChar(0x65E5))},
        {"a title of emoji after a letter", QStringLiteral("a") + emoji.repeated(150), QStringLiteral("emoji"),
         QStringLiteral("a") + emoji.repeated(20)},
        // Characters of several code points are kept whole or left out whole, cut by bytes or by count.
        {"a title of flags", QStringLiteral("a") + flag.repeated(40), QStringLiteral("flags"),
         QStringLiteral("a") + flag.repeated(18) + QStringLiteral(".png")},
        {"a title of joined emoji", QStringLiteral("a") + family.repeated(20), QStringLiteral("family"),
         QStringLiteral("a") + family.repeated(8) + QStringLiteral(".png")},
        {"a title of accented letters", QStringLiteral("a") + accented.repeated(100), QStringLiteral("accents"),
         QStringLiteral("a") + accented.repeated(49) + QStringLiteral(".png")},
        {"an id in Chinese without a hint", std::nullopt, QString(300, QChar(0x4E2D)),
         QStringLiteral("visible_screenshot-") + QString(20, QChar(0x4E2D))},
    };
    for (const Case &test : cases) {
        WebCapturePayload payload = pngCapture(test.captureID);
        payload.fileNameHint = test.hint;
        const CaptureImportResult result = importCapture(payload);
        EXPECT_TRUE(result.ok()) << test.what << ": " << result.errorMessage().toStdString();
        if (!result.ok())
            continue;
        // The name is taken from the file in the library, so whatever the import itself does to
        // the name is tested as well.
        const QString fileName = QFileInfo(assetFile(result.asset())).fileName();
        EXPECT_TRUE(fileName.startsWith(test.namePrefix)) << test.what;
        EXPECT_TRUE(fileName.endsWith(QStringLiteral(".png"))) << test.what;
        // Linux file systems commonly limit a name to 255 bytes, not characters; 200 Japanese
        // characters at three bytes each would need 600.
        EXPECT_LE(QFile::encodeName(fileName).size(), 255) << test.what;
        EXPECT_TRUE(fileName.isValidUtf16()) << test.what << ": no character cut in half";
        // Rebuilds the full name before shortening, since a capture without a hint is named after
        // its type and id.
        const QString source = test.hint.value_or(QStringLiteral("visible_screenshot-") + test.captureID);
        // Dropping the four characters of ".png" leaves the shortened part, which must be a
        // beginning of the full name that ends between two characters. This catches a flag cut
        // into halves, which is still valid UTF-16.
        EXPECT_TRUE(test::isWholeCharacterStart(source, fileName.chopped(4))) << test.what;
    }
    EXPECT_TRUE(captureFolderEntries().isEmpty());
}

// The temporary folder is shared by every user of the machine: a capture's content waits there in a folder
// of the user's alone, made under a name no one could take beforehand.
TEST_F(CaptureImportTest, a_capture_waits_in_a_folder_no_other_user_can_reach) {
    openNewLibrary(QStringLiteral("Private"));
    // What another user could have left under the name a fixed folder would have.
    ASSERT_TRUE(writeBytes(QDir::temp().filePath(QStringLiteral("TarvelCaptureInbox")), "someone else's"));
    const CaptureImportResult blocked = importCapture(pngCapture(QStringLiteral("in-the-way")));
    EXPECT_TRUE(blocked.ok()) << blocked.errorMessage().toStdString();
    ASSERT_TRUE(QFile::remove(QDir::temp().filePath(QStringLiteral("TarvelCaptureInbox"))));

    LoopbackFileServer server;
    // The server holds its answer back, which keeps the import waiting and its folder in place
    // long enough to be looked at.
    server.serveWhenReleased(QStringLiteral("/page.png"), encoded(flatImage({20, 10}, Qt::blue), "png"));
    WebCapturePayload payload = pngCapture(QStringLiteral("on-its-way"));
    payload.blobBase64.reset();
    payload.mediaURL = server.base().resolved(QUrl(QStringLiteral("page.png"))).toString();
    const auto result = startImport(payload);
    // Once the server holds the request the download is under way, so the folder must already
    // exist; looking earlier could find none.
    ASSERT_TRUE(test::waitUntil([&server] { return server.isHolding(); }));
    const QStringList folders = captureFolderEntries();
    ASSERT_EQ(folders.size(), 1);
    struct stat status {};
    // lstat does not follow links, so a link to a directory would fail the check below instead of
    // passing as the directory it points to.
    ASSERT_EQ(::lstat(QFile::encodeName(QDir::temp().filePath(folders.first())).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask drops the file type and keeps the permission bits: 0700 lets the owner in and
    // nobody else.
    EXPECT_EQ(status.st_mode & 0777, 0700u) << std::oct << (status.st_mode & 0777);
    // Has to come before the wait below, since the import cannot end while the answer is held.
    server.release();
    ASSERT_TRUE(test::waitUntil([&result] { return result->has_value(); }));
    EXPECT_TRUE((*result)->ok()) << (*result)->errorMessage().toStdString();
    EXPECT_TRUE(captureFolderEntries().isEmpty());
}

// A server that keeps sending a byte now and then never lets a download stall, so only a limit on the whole
// download ends it; without one the inbox, which imports one capture at a time, waited behind it for good.
TEST_F(CaptureImportTest, a_download_that_never_ends_is_given_up_at_its_deadline) {
    openNewLibrary(QStringLiteral("Downloads"));
    LoopbackFileServer server;
    // A megabyte sent in trickles keeps the connection busy, so a limit on silence between bytes
    // would not end this download.
    server.serveTrickling(QStringLiteral("/endless.png"), QByteArray(1 << 20, 'x'));
    WebCapturePayload payload = pngCapture(QStringLiteral("endless"));
    payload.blobBase64.reset();
    payload.mediaURL = server.base().resolved(QUrl(QStringLiteral("endless.png"))).toString();

    const auto result = startImport(payload);
    // The clock may move only once the download has begun; a deadline that is set afterwards would
    // count from the later time and not run out.
    ASSERT_TRUE(test::waitUntil([&server] { return !server.requested().isEmpty(); }));
    // The manual clock makes the deadline pass at once. Its length is read from the limits
    // themselves, so the test still holds when that value changes.
    clock.advance(CaptureContent::Limits{}.downloadDeadline);

    ASSERT_TRUE(test::waitUntil([&result] { return result->has_value(); })) << "the download goes on";
    EXPECT_EQ((*result)->errorMessage(), QStringLiteral("Failed to download capture media"));
    EXPECT_TRUE(manager->assets.get().isEmpty());
    EXPECT_TRUE(captureFolderEntries().isEmpty());
}

// A drawing from a web page can name any image file on this machine for its pictures; its thumbnail must not
// show one. Pictures it carries inside itself are drawn as before.
TEST_F(CaptureImportTest, a_captured_drawing_shows_no_file_of_this_machine) {
    openNewLibrary(QStringLiteral("Drawings"));
    // Three colours tell what was drawn: red is the private file, blue the picture carried inside,
    // and green the drawing's own background.
    const QString privateImage = writeFlatImage(QStringLiteral("private/holiday.png"), {40, 30}, Qt::red);
    const QByteArray carried = encoded(flatImage({40, 30}, Qt::blue), "png").toBase64();
    // The picture covers the whole green rectangle, so if it is drawn at all, its colour is the
    // one at the centre.
    const auto drawing = [](const QByteArray &picture) {
        return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
               "width='400' height='300'><rect width='400' height='300' fill='#00ff00'/>"
               "<image x='0' y='0' width='400' height='300' xlink:href='" +
               picture + "'/></svg>";
    };
    struct Case {
        const char *what;
        QByteArray svg;
        const char *fileName;
        QColor shown; // at the thumbnail's centre; invalid: no thumbnail at all
    };
    // The private file is named both as a bare path and as a file address, and the gzipped rows
    // repeat the checks for compressed drawings, whose content cannot be judged without unpacking
    // it. The carried rows make sure that pictures are not simply left out of every drawing.
    const QList<Case> cases{
        {"a picture named by its path", drawing(QFile::encodeName(privateImage)), "named.svg", QColor()},
        {"a picture named by its address", drawing(QUrl::fromLocalFile(privateImage).toEncoded()), "address.svg",
         QColor()},
        {"a compressed drawing naming a picture", gzipped(drawing(QFile::encodeName(privateImage))),
         "named.svgz", QColor()},
        {"a picture carried inside", drawing("data:image/png;base64," + carried), "carried.svg",
         QColor(Qt::blue)},
        {"a compressed drawing carrying its picture", gzipped(drawing("data:image/png;base64," + carried)),
         "carried.svgz", QColor(Qt::blue)},
    };
    int index = 0;
    for (const Case &test : cases) {
        WebCapturePayload payload = pngCapture(QStringLiteral("drawing-%1").arg(index++));
        payload.blobBase64 = QString::fromLatin1(test.svg.toBase64());
        payload.fileNameHint = QString::fromLatin1(test.fileName);
        const CaptureImportResult result = importCapture(payload);
        // The drawing is imported in every case; what it may not show concerns the thumbnail
        // alone.
        EXPECT_TRUE(result.ok()) << test.what << ": " << result.errorMessage().toStdString();
        if (!result.ok())
            continue;
        const QImage thumbnail(
            QDir(thumbnailsFolder()).filePath(result.asset().id.toString() + QStringLiteral(".jpg")));
        // A missing thumbnail passes, and so does one whose centre is not the private picture's
        // red. The green background, with red 0 and green 255, passes; a centre near red 255 and
        // green 0 fails.
        if (!test.shown.isValid()) {
            // A null image has no pixels to read, so it is given an invalid colour instead.
            const QColor centre = thumbnail.isNull() ? QColor() : thumbnail.pixelColor(thumbnail.rect().center());
            EXPECT_FALSE(centre.isValid() && centre.red() > 200 && centre.green() < 60) << test.what;
            continue;
        }
        ASSERT_FALSE(thumbnail.isNull()) << test.what;
        const QColor centre = thumbnail.pixelColor(thumbnail.rect().center());
        // The two differences are added up and may reach 39, which leaves room for JPEG's small
        // shifts. If only the green background were drawn, blue alone would be off by 255.
        EXPECT_LT(std::abs(centre.blue() - test.shown.blue()) + std::abs(centre.red() - test.shown.red()), 40)
            << test.what;
    }
}

TEST_F(CaptureImportTest, errors_of_the_capture_road) {
    WebCapturePayload payload = pngCapture(QStringLiteral("cap-1"));
    // Comes before any library is opened, which is the state this first check needs.
    const CaptureImportResult closed = importCapture(payload);
    EXPECT_TRUE(closed.isLibraryUnavailable());
    EXPECT_EQ(closed.errorMessage(), QStringLiteral("No library is currently open"));

    openNewLibrary(QStringLiteral("Errors"));
    // Each faulty payload is a fresh copy of the good one with a single field changed, so the
    // refusal can only be due to that field.
    WebCapturePayload wrongVersion = payload;
    wrongVersion.version = 3;
    EXPECT_EQ(importCapture(wrongVersion).errorMessage(), QStringLiteral("Unsupported payload version 3"));
    WebCapturePayload undecodable = payload;
    undecodable.blobBase64 = QStringLiteral("***");
    const CaptureImportResult failed = importCapture(undecodable);
    // Content that does not decode will not get better by waiting, so it must not be reported like
    // a library that is closed.
    EXPECT_FALSE(failed.isLibraryUnavailable());
    EXPECT_EQ(failed.errorMessage(), QStringLiteral("Failed to decode capture content"));
    EXPECT_TRUE(manager->assets.get().isEmpty());
}

// A capture that arrives while the library opens is refused as unavailable, before anything is written: the
// inbox keeps it and hands it over again once the library is ready, and then it is imported once.
TEST_F(CaptureImportTest, a_capture_while_the_library_loads_is_refused_as_unavailable) {
    const Library library = openNewLibrary(QStringLiteral("Loading"));
    manager->createFolder(QStringLiteral("Boards")); // read after the rows: its arrival marks the point
    close();

    std::optional<CaptureImportResult> duringLoad;
    QObject whileOpening;
    // Observed only after the library was closed, so creating the folder above does not trigger
    // it. Empty lists are passed over, because they do not show that loading has come this far,
    // and the check on duringLoad keeps a second change of the folders from importing again.
    manager->folders.observe(&whileOpening, [&](const QList<Folder> &loaded) {
        if (!loaded.isEmpty() && !duringLoad)
            duringLoad = importCapture(pngCapture(QStringLiteral("cap-load")));
    });
    ASSERT_TRUE(open(library));

    // Fails if the folder never arrived during the opening, in which case the checks below would
    // have tested nothing.
    ASSERT_TRUE(duringLoad);
    EXPECT_TRUE(duringLoad->isLibraryUnavailable());
    EXPECT_TRUE(manager->assets.get().isEmpty());
    // The same id as before: the refused attempt must leave nothing behind that makes this one
    // count as a duplicate.
    const CaptureImportResult ready = importCapture(pngCapture(QStringLiteral("cap-load")));
    ASSERT_TRUE(ready.ok()) << ready.errorMessage().toStdString();
    EXPECT_EQ(manager->assets.get().size(), 1);
    expectEveryFileWithItsAsset();
}

TEST_F(CaptureImportTest, base64_with_line_breaks_decodes_as_without) {
    const QByteArray bytes = encoded(flatImage({8, 8}, Qt::green), "png");
    QByteArray wrapped;
    const QByteArray text = bytes.toBase64();
    // Cuts the text into lines of 76 characters. The last one may be shorter, as mid() stops at
    // the end, and it gets a line break as well, so a break at the very end is covered too.
    for (qsizetype i = 0; i < text.size(); i += 76)
        wrapped += text.mid(i, 76) + "\r\n";
    EXPECT_EQ(CaptureContent::decodeBase64(wrapped), std::optional<QByteArray>(bytes));
    // Empty text counts as a failure to decode, not as content of zero bytes.
    EXPECT_FALSE(CaptureContent::decodeBase64("").has_value());
}

} // namespace
} // namespace tarvel::test
