// Where the unit sockets live.
#include "platform/unitwire.h"

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace plat::wire {

std::string UnitSocketDir() {
    if (const char* dir = std::getenv("VARDELIN_UNIT_DIR"); dir && *dir)
        return dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/vardelin";
    return "/tmp/vardelin-" + std::to_string(static_cast<unsigned long>(getuid()));
}

std::string UnitSocketName(int index) { return "edict" + std::to_string(index); }

bool SendAll(int fd, const void* data, std::size_t n) {
    const BYTE* p = static_cast<const BYTE*>(data);
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, std::size_t n) {
    BYTE* p = static_cast<BYTE*>(data);
    while (n > 0) {
        const ssize_t k = ::recv(fd, p, n, 0);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

} // namespace plat::wire
