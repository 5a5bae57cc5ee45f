// A path read from outside reaches, through a folder's handle, only what lies beneath the folder and is
// reached without a link, whether the kernel resolves it (openat2) or the walk does where the kernel
// cannot: the same paths succeed and fail both ways.

#include "platform/directoryhandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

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

const BeneathCase beneathCases[] = {
    {"the_folder_itself", "", "root"},
    {"a_dot", ".", "root"},
    {"a_folder", "a/b", "root/a/b"},
    {"doubled_slashes", "a//b", "root/a/b"},
    {"dots_between", "./a/./b", "root/a/b"},
    {"climbing_back_inside", "a/../a/b", "root/a/b"},
    {"climbing_out", "..", nullptr, Failure::outside},
    {"climbing_out_and_back", "../root/a", nullptr, Failure::outside},
    {"climbing_out_further_down", "a/../../root", nullptr, Failure::outside},
    {"an_absolute_path", "/tmp", nullptr, Failure::outside},
    {"a_link_out", "a/link", nullptr, Failure::link},
    {"a_relative_link_out", "a/relativelink", nullptr, Failure::link},
    {"through_a_link_and_back", "a/link/..", nullptr, Failure::link},
    {"a_link_inside", "inside/b", nullptr, Failure::link},
    {"a_link_to_a_file", "linkfile", nullptr, Failure::link},
    {"a_file", "a/b/file.txt", nullptr, Failure::notFolder},
    {"a_missing_folder", "a/missing", nullptr, Failure::absent},
};

INSTANTIATE_TEST_SUITE_P(
    Paths, BeneathTest,
    ::testing::Combine(::testing::ValuesIn(beneathCases), ::testing::Values(Resolution::kernel, Resolution::walk)),
    [](const ::testing::TestParamInfo<std::tuple<BeneathCase, Resolution>> &info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Resolution::kernel ? "_by_the_kernel" : "_by_the_walk");
    });

// Makes every openat2 of this process fail with `error`, as a sandbox that does not know the call answers
// (seccomp, as container runtimes and browsers' sandboxes filter calls). For good: run it in a child.
bool refuseOpenat2(int error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (quint32(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

class SandboxTest : public DirectoryHandleTest, public ::testing::WithParamInterface<int> {};

// In a child whose openat2 answers as such a sandbox does, the kernel's resolution of every path of the table
// gives what it gives where openat2 works: the walk stands in for it. The child's exit code counts the paths
// that went otherwise (100: the sandbox could not be made).
TEST_P(SandboxTest, a_sandbox_that_refuses_openat2_gets_the_walk_for_every_path) {
    const DirectoryHandle root = openRoot();
    const auto resolveEveryPath = [&] {
        if (!refuseOpenat2(GetParam()))
            std::_Exit(100);
        int wrong = 0;
        for (const BeneathCase &beneath : beneathCases) {
            Failure failure = Failure::other;
            const Result<DirectoryHandle> opened = root.openBeneath(beneath.path, Resolution::kernel, &failure);
            const bool expected = beneath.opens ? opened && opened->identity() == identityOf(path(beneath.opens))
                                                : !opened && failure == beneath.failure;
            wrong += expected ? 0 : 1;
        }
        std::_Exit(wrong);
    };
    EXPECT_EXIT(resolveEveryPath(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Refusals, SandboxTest, ::testing::Values(ENOSYS, EPERM),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == ENOSYS ? "ENOSYS" : "EPERM");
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

// A file removed by its identity goes only while its name still leads to it: a file another program moved
// onto the name meanwhile stays, and the one asked for is told absent.
TEST_F(DirectoryHandleTest, a_file_goes_by_its_identity_and_never_another_that_took_its_name) {
    writeFile(path("root/copy.txt"));
    const FileIdentity written = identityOf(path("root/copy.txt"));
    // Made while the first still is, so that it cannot be given the first's inode.
    writeFile(path("root/other.txt"));
    ASSERT_TRUE(QFile::remove(path("root/copy.txt")));
    ASSERT_TRUE(QFile::rename(path("root/other.txt"), path("root/copy.txt")));
    const DirectoryHandle root = openRoot();

    Failure failure = Failure::other;
    EXPECT_FALSE(root.removeFile("copy.txt", written, &failure));
    EXPECT_EQ(failure, Failure::absent);
    EXPECT_TRUE(QFileInfo::exists(path("root/copy.txt")));
    EXPECT_TRUE(root.removeFile("copy.txt", identityOf(path("root/copy.txt"))));
    EXPECT_FALSE(QFileInfo::exists(path("root/copy.txt")));
}

} // namespace
