// The uninstall library's folder removal.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "SetupTestSupport.h"
#include "setup/Uninstall.h"

using setuptest::Exists;
using setuptest::ScratchDir;

namespace {

void MakeTree(const std::string& root) {
    mkdir(root.c_str(), 0755);
    mkdir((root + "/sub").c_str(), 0755);
    mkdir((root + "/sub/deeper").c_str(), 0755);
    setuptest::WriteText(root + "/a", "1");
    setuptest::WriteText(root + "/sub/b", "2");
    setuptest::WriteText(root + "/sub/deeper/c", "3");
}

// Runs DeleteDirectory with `answers` on standard input.
int WithStdin(const std::string& answers, const std::string& folder, int confirm) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    if (write(fds[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
        return -1;
    close(fds[1]);
    const int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    std::clearerr(stdin);
    const int rc = DeleteDirectory(folder.c_str(), confirm);
    dup2(saved, 0);
    close(saved);
    std::clearerr(stdin);
    return rc;
}

} // namespace

TEST(DeleteDirectory, RemovesTreesWithOrWithoutTrailingSlash) {
    ScratchDir dir;
    for (const std::string suffix : {"", "/"}) {
        MakeTree(dir / "tree");
        EXPECT_NE(DeleteDirectory((dir / "tree" + suffix).c_str(), 0), 0) << suffix;
        EXPECT_FALSE(Exists(dir / "tree"));
    }
    EXPECT_EQ(DeleteDirectory((dir / "missing").c_str(), 0), 0);
    EXPECT_EQ(DeleteDirectory("", 0), 0);
    EXPECT_EQ(DeleteDirectory(nullptr, 0), 0);
    EXPECT_EQ(DeleteDirectory("/", 0), 0);
}

TEST(DeleteDirectory, NeverFollowsLinks) {
    ScratchDir dir;
    MakeTree(dir / "outside");
    MakeTree(dir / "tree");
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/link-to-dir").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside/a").c_str(), (dir / "tree/link-to-file").c_str()), 0);
    EXPECT_NE(DeleteDirectory((dir / "tree").c_str(), 0), 0);
    EXPECT_FALSE(Exists(dir / "tree"));
    EXPECT_EQ(setuptest::ReadText(dir / "outside/sub/deeper/c"), "3");
    EXPECT_EQ(setuptest::ReadText(dir / "outside/a"), "1");
    // A link given as the folder itself, with or without '/', is not followed.
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(DeleteDirectory((dir / "link").c_str(), 0), 0);
    EXPECT_EQ(DeleteDirectory((dir / "link/").c_str(), 0), 0);
    EXPECT_EQ(setuptest::ReadText(dir / "outside/a"), "1");
}

TEST(DeleteDirectory, ConfirmationPerFolder) {
    ScratchDir dir;
    MakeTree(dir / "tree");
    EXPECT_EQ(WithStdin("c\n", dir / "tree", 1), UNINSTALL_IDCANCEL);
    EXPECT_EQ(setuptest::ReadText(dir / "tree/sub/deeper/c"), "3");
    EXPECT_EQ(setuptest::ReadText(dir / "tree/a"), "1");
    EXPECT_NE(WithStdin("o\no\no\n", dir / "tree", 1), 0); // one answer per folder
    EXPECT_FALSE(Exists(dir / "tree"));
}

TEST(DeleteDirectory, CancelInASubFolderKeepsOnlyThatFolder) {
    ScratchDir dir;
    MakeTree(dir / "tree");
    // Files that the walk may meet after the sub-folder, whatever order the folder lists in.
    for (int i = 0; i < 12; ++i)
        setuptest::WriteText(dir / ("tree/f" + std::to_string(i)), "x");
    // OK for the folder, Cancel for "sub": "sub" keeps everything, the other files go, and the
    // folder itself, not empty, stays (the result of its removal: 0).
    EXPECT_EQ(WithStdin("o\nc\n", dir / "tree", 1), 0);
    EXPECT_EQ(setuptest::ReadText(dir / "tree/sub/b"), "2");
    EXPECT_EQ(setuptest::ReadText(dir / "tree/sub/deeper/c"), "3");
    EXPECT_FALSE(Exists(dir / "tree/a"));
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(Exists(dir / ("tree/f" + std::to_string(i)))) << i;
}
