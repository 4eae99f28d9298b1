// Where the unit sockets live, and transfers on them.
//
// A transfer with a deadline waits for the socket with poll() for no longer
// than the time left and moves what is ready without blocking, so a peer
// that trickles one byte now and then cannot stretch it past the deadline (a
// receive time-out alone restarts with every byte that arrives). It hands the
// parts of a frame to the socket in one call and tries before it waits where
// the bytes are usually ready: an exchange is a few short frames each way, and
// every call into the kernel is a good part of its cost.
#include "platform/unitwire.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace plat::wire {

namespace {

// Waits until the socket is ready for `events` (or has failed: the transfer
// then tells); false when the deadline passes first.
bool WaitReady(int fd, short events, TDeadline deadline) {
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (rc > 0)
            return true;
        if (rc < 0 && errno != EINTR)
            return false;
    }
}

// Moves all n bytes in one direction, each call blocking as the socket does.
bool Transfer(int fd, BYTE* p, std::size_t n, bool send) {
    while (n > 0) {
        const ssize_t k = send ? ::send(fd, p, n, MSG_NOSIGNAL) : ::recv(fd, p, n, 0);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// The parts as the socket calls take them, from byte `skip` of the first on; the count used.
int PartsToVec(const TPart* parts, int count, std::size_t skip, iovec* out, int room) {
    int n = 0;
    for (int i = 0; i < count && n < room; ++i) {
        if (skip >= parts[i].m_nBytes) {
            skip -= parts[i].m_nBytes;
            continue;
        }
        out[n].iov_base = static_cast<BYTE*>(parts[i].m_pData) + skip;
        out[n].iov_len = parts[i].m_nBytes - skip;
        skip = 0;
        if (out[n].iov_len)
            ++n;
    }
    return n;
}

constexpr int kMaxParts = 4;

} // namespace

bool SendPartsBefore(int fd, const TPart* parts, int count, TDeadline deadline) {
    std::size_t sent = 0;
    for (;;) {
        iovec vec[kMaxParts];
        msghdr msg{};
        msg.msg_iov = vec;
        msg.msg_iovlen = static_cast<std::size_t>(PartsToVec(parts, count, sent, vec, kMaxParts));
        if (msg.msg_iovlen == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false; // a peer that takes the bytes slowly holds no call past it
        // Tried before any wait: the socket almost always has room, and a wait costs a call.
        const ssize_t k = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            sent += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ||
            !WaitReady(fd, POLLOUT, deadline))
            return false;
    }
}

long ReceiveSomeBefore(int fd, const TPart* parts, int count, TDeadline deadline, bool wait) {
    iovec vec[kMaxParts];
    msghdr msg{};
    msg.msg_iov = vec;
    msg.msg_iovlen = static_cast<std::size_t>(PartsToVec(parts, count, 0, vec, kMaxParts));
    if (msg.msg_iovlen == 0)
        return -1;
    for (;; wait = true) {
        if (wait ? !WaitReady(fd, POLLIN, deadline) : std::chrono::steady_clock::now() >= deadline)
            return -1;
        const ssize_t k = ::recvmsg(fd, &msg, MSG_DONTWAIT);
        if (k >= 0)
            return static_cast<long>(k);
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
    }
}

std::string UnitSocketDir() {
    if (const char* dir = std::getenv("VARDELIN_UNIT_DIR"); dir && *dir)
        return dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/vardelin";
    return "/tmp/vardelin-" + std::to_string(static_cast<unsigned long>(getuid()));
}

std::string UnitSocketName(int index) {
    return "edict" + std::to_string(index);
}

bool SendAll(int fd, const void* data, std::size_t n) {
    return Transfer(fd, static_cast<BYTE*>(const_cast<void*>(data)), n, true);
}

bool ReceiveAll(int fd, void* data, std::size_t n) {
    return Transfer(fd, static_cast<BYTE*>(data), n, false);
}

} // namespace plat::wire
