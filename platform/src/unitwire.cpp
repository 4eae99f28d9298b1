// Where the unit sockets live, and whole-buffer transfers on them.
//
// A transfer with a deadline waits for the socket with poll() for no longer
// than the time left and then moves what is ready without blocking, so a peer
// that trickles one byte now and then cannot stretch it past the deadline (a
// receive time-out alone restarts with every byte that arrives).
#include "platform/unitwire.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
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

// Moves all n bytes in one direction; without a deadline each call blocks as
// the socket does, with one it waits only while time is left.
bool Transfer(int fd, BYTE* p, std::size_t n, bool send, const TDeadline* deadline) {
    const int flags = (send ? MSG_NOSIGNAL : 0) | (deadline ? MSG_DONTWAIT : 0);
    while (n > 0) {
        if (deadline && !WaitReady(fd, send ? POLLOUT : POLLIN, *deadline))
            return false;
        const ssize_t k = send ? ::send(fd, p, n, flags) : ::recv(fd, p, n, flags);
        if (k < 0 && (errno == EINTR || (deadline && (errno == EAGAIN || errno == EWOULDBLOCK))))
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

} // namespace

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
    return Transfer(fd, static_cast<BYTE*>(const_cast<void*>(data)), n, true, nullptr);
}

bool ReceiveAll(int fd, void* data, std::size_t n) {
    return Transfer(fd, static_cast<BYTE*>(data), n, false, nullptr);
}

bool SendAllBefore(int fd, const void* data, std::size_t n, TDeadline deadline) {
    return Transfer(fd, static_cast<BYTE*>(const_cast<void*>(data)), n, true, &deadline);
}

bool ReceiveAllBefore(int fd, void* data, std::size_t n, TDeadline deadline) {
    return Transfer(fd, static_cast<BYTE*>(data), n, false, &deadline);
}

} // namespace plat::wire
