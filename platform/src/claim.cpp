// Claims on unit indexes: open-file-description locks on "claim-N" files.
//
// F_OFD_SETLK locks belong to the open file description, not to the process,
// so two descriptors opened separately conflict even inside one process, and
// the lock ends when the last descriptor of the description is closed (also
// when the process ends in any way). The files themselves are never removed:
// their presence means nothing, only the lock does.
#include "platform/claim.h"
#include "platform/unitwire.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

bool FolderIsSafe(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens claim-N without following links; the file must be a plain file of ours.
int OpenClaimFile(int index) {
    if (index < 0 || index >= kClaimIndexes)
        return -1;
    const std::string folder = ClaimFolder();
    if (folder.empty())
        return -1;
    const std::string path = folder + "/claim-" + std::to_string(index);
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

flock WholeFileWriteLock() {
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file
    lock.l_pid = 0; // required by open-file-description locks
    return lock;
}

} // namespace

std::string ClaimFolder() {
    const std::string folder = wire::UnitSocketDir();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return FolderIsSafe(folder) ? folder : std::string();
}

int ClaimUnitIndex(int index) {
    const int fd = OpenClaimFile(index);
    if (fd < 0)
        return -1;
    flock lock = WholeFileWriteLock();
    int rc;
    do
        rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    while (rc < 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void ReleaseUnitClaim(int token) {
    if (token >= 0)
        ::close(token);
}

bool IsUnitIndexClaimed(int index) {
    const int fd = OpenClaimFile(index);
    if (fd < 0)
        return false;
    flock lock = WholeFileWriteLock();
    const bool claimed = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return claimed;
}

namespace {

std::atomic<std::uint32_t> g_unitSession{0};

} // namespace

std::uint32_t UnitSessionNumber() {
    return g_unitSession.load();
}

void SetUnitSessionNumber(std::uint32_t number) {
    g_unitSession.store(number);
}

} // namespace plat
