// A path read from outside reaches, through a folder's handle, only what lies beneath the folder and is
// reached without a link, whether the kernel resolves it (openat2) or the walk does where the kernel
// cannot: the same paths succeed and fail both ways.

#include "platform/directoryhandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tarvel;

namespace {

using Failure = DirectoryHandle::Failure;
using Resolution = DirectoryHandle::Resolution;

// A folder path beneath "root", and what opening it gives: the folder (relative to the temporary folder) or
// the failure.
struct BeneathCase {
    const char *name;
    const char *path;
    const char *opens = nullptr;
    Failure failure = Failure::other;
};

void PrintTo(const BeneathCase &beneath, std::ostream *out) {
    *out << beneath.name;
}

FileIdentity identityOf(const QString &path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

void writeFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("kept") == 4) << path.toStdString();
}

class DirectoryHandleTest : public ::testing::Test {
protected:
    DirectoryHandleTest() {
        writeFile(path("root/a/b/file.txt"));
        writeFile(path("outside/secret.txt"));
        EXPECT_TRUE(QFile::link(path("outside"), path("root/a/link")));
        EXPECT_TRUE(QFile::link(QStringLiteral("../../outside"), path("root/a/relativelink")));
        EXPECT_TRUE(QFile::link(path("outside/secret.txt"), path("root/linkfile")));
        EXPECT_TRUE(QFile::link(QStringLiteral("a"), path("root/inside")));
    }

    QString path(const char *relative) const { return folder.filePath(QString::fromUtf8(relative)); }

    DirectoryHandle openRoot() const {
        Result<DirectoryHandle> root = DirectoryHandle::open(path("root"));
        EXPECT_TRUE(root) << root.error().toStdString();
        return root ? std::move(root).value() : DirectoryHandle();
    }

    QTemporaryDir folder;
};

class BeneathTest : public DirectoryHandleTest,
                    public ::testing::WithParamInterface<std::tuple<BeneathCase, Resolution>> {};

TEST_P(BeneathTest, reaches_only_folders_beneath_without_a_link) {
    const auto &[beneath, resolution] = GetParam();
    const DirectoryHandle root = openRoot();
    Failure failure = Failure::other;
    const Result<DirectoryHandle> opened = root.openBeneath(beneath.path, resolution, &failure);
    if (beneath.opens) {
        ASSERT_TRUE(opened) << opened.error().toStdString();
        EXPECT_EQ(opened->identity(), identityOf(path(beneath.opens)));
    } else {
        ASSERT_FALSE(opened) << "opened " << beneath.path;
        EXPECT_EQ(failure, beneath.failure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BeneathTest,
    ::testing::Combine(
        ::testing::Values(BeneathCase{"the_folder_itself", "", "root"},
                          BeneathCase{"a_dot", ".", "root"},
                          BeneathCase{"a_folder", "a/b", "root/a/b"},
                          BeneathCase{"doubled_slashes", "a//b", "root/a/b"},
                          BeneathCase{"dots_between", "./a/./b", "root/a/b"},
                          BeneathCase{"climbing_back_inside", "a/../a/b", "root/a/b"},
                          BeneathCase{"climbing_out", "..", nullptr, Failure::outside},
                          BeneathCase{"climbing_out_and_back", "../root/a", nullptr, Failure::outside},
                          BeneathCase{"climbing_out_further_down", "a/../../root", nullptr, Failure::outside},
                          BeneathCase{"an_absolute_path", "/tmp", nullptr, Failure::outside},
                          BeneathCase{"a_link_out", "a/link", nullptr, Failure::link},
                          BeneathCase{"a_relative_link_out", "a/relativelink", nullptr, Failure::link},
                          BeneathCase{"through_a_link_and_back", "a/link/..", nullptr, Failure::link},
                          BeneathCase{"a_link_inside", "inside/b", nullptr, Failure::link},
                          BeneathCase{"a_link_to_a_file", "linkfile", nullptr, Failure::link},
                          BeneathCase{"a_file", "a/b/file.txt", nullptr, Failure::notFolder},
                          BeneathCase{"a_missing_folder", "a/missing", nullptr, Failure::absent}),
        ::testing::Values(Resolution::kernel, Resolution::walk)),
    [](const ::testing::TestParamInfo<std::tuple<BeneathCase, Resolution>> &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Resolution::kernel ? "_by_the_kernel" : "_by_the_walk");
    });

TEST_F(DirectoryHandleTest, a_tree_goes_with_its_links_but_not_what_they_point_to) {
    writeFile(path("root/tree/x.txt"));
    writeFile(path("root/tree/sub/y.txt"));
    ASSERT_TRUE(QFile::link(path("outside"), path("root/tree/sub/out")));
    ASSERT_TRUE(QFile::link(path("outside/secret.txt"), path("root/tree/secret.txt")));
    const DirectoryHandle root = openRoot();

    ASSERT_TRUE(root.removeTree("tree"));
    EXPECT_FALSE(QFileInfo::exists(path("root/tree")));
    EXPECT_TRUE(QFileInfo::exists(path("outside/secret.txt")));
    EXPECT_TRUE(root.removeTree("tree")) << "a missing entry is removed already";

    // A link in the tree's own place goes itself.
    ASSERT_TRUE(QFile::link(path("outside"), path("root/tree")));
    ASSERT_TRUE(root.removeTree("tree"));
    EXPECT_FALSE(QFileInfo(path("root/tree")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path("outside/secret.txt")));
}

TEST_F(DirectoryHandleTest, an_entry_is_one_name_and_its_status_is_its_own) {
    const DirectoryHandle root = openRoot();
    EXPECT_FALSE(DirectoryHandle::componentName(QStringLiteral("a/b")));
    EXPECT_FALSE(DirectoryHandle::componentName(QStringLiteral("..")));
    EXPECT_FALSE(DirectoryHandle::componentName(QString()));
    EXPECT_FALSE(DirectoryHandle::componentName(QStringLiteral("a") + QChar(QChar::Null)));
    EXPECT_FALSE(root.removeEntry("a/b/file.txt"));
    EXPECT_TRUE(QFileInfo::exists(path("root/a/b/file.txt")));

    const Result<std::optional<DirectoryHandle::EntryStatus>> link = root.entryStatus("linkfile");
    ASSERT_TRUE(link && *link);
    EXPECT_EQ((*link)->kind, DirectoryHandle::EntryStatus::Kind::link);
    const Result<std::optional<DirectoryHandle::EntryStatus>> target = root.entryStatus("linkfile", true);
    ASSERT_TRUE(target && *target);
    EXPECT_EQ((*target)->identity, identityOf(path("outside/secret.txt")));
    ASSERT_TRUE(root.removeEntry("linkfile"));
    EXPECT_TRUE(QFileInfo::exists(path("outside/secret.txt")));
}

} // namespace
