// Claims on unit indexes between processes: one holder per index, a second
// process cannot take a held index, a crashed holder keeps no claim, and the
// claim folder must be the caller's own.
#include "platform/claim.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

// Each test gets a fresh folder under /tmp and points VARDELIN_UNIT_DIR at a units folder inside
// it that does not exist yet; TearDown removes the whole tree, so no claim file carries over to
// the next test.
class UnitClaim : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-claimtest-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_dir = m_root + "/units"; // made by the first claim
        ::setenv("VARDELIN_UNIT_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VARDELIN_UNIT_DIR");
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    // Runs body in a child process; returns its exit code.
    template <class F> static int InChild(F body) {
        // The child leaves through _exit with the body's result, so it never returns into the test
        // runner or runs its exit handlers; -1 means the child did not exit normally, for example
        // because a signal killed it.
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_root;
    std::string m_dir;
};

// The first claim makes the folder with mode 0700. A held index is refused even to the same
// process, a release frees it for a new claim, releasing -1 does no harm, and indexes below 0 or
// at kClaimIndexes are refused.
TEST_F(UnitClaim, OneHolderPerIndexUntilReleased) {
    const int token = ClaimUnitIndex(0);
    ASSERT_GE(token, 0);
    struct stat st {};
    ASSERT_EQ(::stat(m_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_TRUE(IsUnitIndexClaimed(0));
    EXPECT_FALSE(IsUnitIndexClaimed(1));
    EXPECT_EQ(ClaimUnitIndex(0), -1) << "a second token of one process cannot take it either";
    const int other = ClaimUnitIndex(7);
    EXPECT_GE(other, 0);

    ReleaseUnitClaim(token);
    EXPECT_FALSE(IsUnitIndexClaimed(0));
    const int again = ClaimUnitIndex(0);
    EXPECT_GE(again, 0);
    ReleaseUnitClaim(again);
    ReleaseUnitClaim(other);
    ReleaseUnitClaim(-1);

    EXPECT_EQ(ClaimUnitIndex(-1), -1);
    EXPECT_EQ(ClaimUnitIndex(kClaimIndexes), -1);
}

TEST_F(UnitClaim, SecondProcessCannotTakeAHeldIndex) {
    const int token = ClaimUnitIndex(2);
    ASSERT_GE(token, 0);
    // Claims are seen across processes: while the parent holds index 2, a child cannot take it but
    // can take 3.
    EXPECT_EQ(InChild([] { return ClaimUnitIndex(2) < 0 ? 0 : 1; }), 0);
    EXPECT_EQ(InChild([] { return ClaimUnitIndex(3) >= 0 ? 0 : 1; }), 0);
    ReleaseUnitClaim(token);
    EXPECT_EQ(InChild([] { return ClaimUnitIndex(2) >= 0 ? 0 : 1; }), 0);
}

TEST_F(UnitClaim, CrashedHolderKeepsNoClaim) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The pipe makes the parent wait until the child holds its claim before probing it; SIGKILL
    // leaves the child no chance to release, so the claim that succeeds afterwards shows the claim
    // ends with the holding process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const char ok = ClaimUnitIndex(1) >= 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause(); // holds the claim until killed
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(ClaimUnitIndex(1), -1);
    EXPECT_TRUE(IsUnitIndexClaimed(1));

    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const int token = ClaimUnitIndex(1);
    EXPECT_GE(token, 0);
    ReleaseUnitClaim(token);
}

TEST_F(UnitClaim, FolderOfAnotherKindOrOpenToOthersIsRefused) {
    // A folder the test makes itself with mode 0700 is accepted; once opened to 0777, both
    // ClaimFolder and ClaimUnitIndex refuse it.
    ASSERT_EQ(::mkdir(m_dir.c_str(), 0700), 0);
    EXPECT_EQ(ClaimFolder(), m_dir);

    ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
    EXPECT_EQ(ClaimFolder(), "");
    EXPECT_EQ(ClaimUnitIndex(0), -1);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0700), 0);

    // A claim file that is a link is not followed.
    ASSERT_EQ(::symlink((m_root + "/elsewhere").c_str(), (m_dir + "/claim-4").c_str()), 0);
    EXPECT_EQ(ClaimUnitIndex(4), -1);
    struct stat st {};
    EXPECT_NE(::stat((m_root + "/elsewhere").c_str(), &st), 0) << "nothing made through the link";

    ::setenv("VARDELIN_UNIT_DIR", (m_root + "/missing/deeper").c_str(), 1);
    // The folder now lies under a parent that does not exist, and the claim fails there.
    EXPECT_EQ(ClaimUnitIndex(0), -1);
}

} // namespace
