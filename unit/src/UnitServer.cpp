// The unit on a Unix-domain socket: binds "edict<index>" in the unit socket
// folder and serves each connection on its own thread (connections are short,
// one exchange each). The unit state lives in CUnitCore under its one mutex.
#include "unit/UnitServer.h"

#include "unit/UnitCore.h"

#include "platform/unitwire.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace unit {

namespace {

// Caps the live connection threads. At the cap, AcceptLoop stops accepting and checks the wake
// pipe every 10 ms until Reap frees a slot.
constexpr std::size_t kMaxConnections = 64;

// Creates the socket folder (0700) when it is missing, never a chain of missing
// parents (a mistyped path fails instead of growing folders), and checks that
// only this user can reach it.
bool EnsureSocketDir(const std::string& dir, std::string& error) {
    if (dir.empty()) {
        error = "no socket folder";
        return false;
    }
    // EEXIST is accepted so that an existing folder still goes through the checks below; a missing
    // parent makes mkdir fail with ENOENT.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the socket folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at the folder path is refused instead of
    // trusted as its target.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "the socket folder " + dir + " is not a folder";
        return false;
    }
    if (st.st_uid != geteuid()) {
        error = "the socket folder " + dir + " belongs to another user";
        return false;
    }
    // Only write bits for group and others are refused; read and search bits are not checked.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        error = "the socket folder " + dir + " is writable by others";
        return false;
    }
    return true;
}

} // namespace

// The wake pipe is how Stop reaches AcceptLoop: one byte on wake[1] makes wake[0] readable.
// socketInode identifies the socket this server bound, so Stop removes only its own.
struct CUnitServer::TImpl {
    // Serve clears fd and sets done under connMutex; Reap then joins the thread and frees the
    // record.
    struct TConnection {
        std::thread thread;
        int fd = -1;
        std::atomic<bool> done{false};
    };

    TUnitOptions options;
    std::unique_ptr<CUnitCore> core;
    std::string socketPath;
    std::string error;
    ino_t socketInode = 0;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    bool running = false;
    std::thread acceptThread;
    std::mutex connMutex;
    std::list<std::unique_ptr<TConnection>> connections;

    void AcceptLoop();
    void Serve(TConnection* c);
    void Reap(bool all);
};

// Each recv appends up to 64 KiB to in, and the parser is fed the whole buffer; replies in out are
// sent before the next read. The loop ends on EOF, a read error, a failed send, or Feed returning
// false, when the write side is shut so the peer sees EOF after the last reply.
void CUnitServer::TImpl::Serve(TConnection* c) {
    CFrameParser parser(*core);
    std::vector<BYTE> in, out;
    std::vector<BYTE> buf(65536);
    for (;;) {
        const ssize_t n = recv(c->fd, buf.data(), buf.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        in.insert(in.end(), buf.begin(), buf.begin() + n);
        out.clear();
        const bool keep = parser.Feed(in, out);
        if (!out.empty() && !plat::wire::SendAll(c->fd, out.data(), out.size()))
            break;
        if (!keep) {
            shutdown(c->fd, SHUT_WR);
            break;
        }
    }
    parser.Closed();
    // The fd is closed under the same lock Stop holds while calling shutdown, so Stop never shuts
    // down a closed or reused descriptor.
    std::lock_guard lock(connMutex);
    close(c->fd);
    c->fd = -1;
    c->done = true;
}

// Joins finished connection threads (all of them when stopping).
void CUnitServer::TImpl::Reap(bool all) {
    // Threads are joined outside the lock because each Serve takes connMutex as it finishes;
    // joining under it would deadlock.
    std::list<std::unique_ptr<TConnection>> finished;
    {
        std::lock_guard lock(connMutex);
        for (auto it = connections.begin(); it != connections.end();) {
            // With all set, running connections are taken too; Stop has already shut their sockets
            // so their recv returns and the join ends.
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        c->thread.join();
}

void CUnitServer::TImpl::AcceptLoop() {
    for (;;) {
        // At the connection cap no new connection is taken until one ends: callers wait in
        // the listen queue instead of being cut off while finished threads are not yet reaped.
        Reap(false);
        bool full = false;
        {
            std::lock_guard lock(connMutex);
            full = connections.size() >= kMaxConnections;
        }
        if (full) {
            pollfd w{wake[0], POLLIN, 0};
            // poll returns above zero only when the wake pipe has data, that is, when Stop was
            // called.
            if (poll(&w, 1, 10) > 0)
                break;
            continue;
        }
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Any event on the wake pipe ends the loop, even while a connection is also waiting.
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The lock is held until thread is assigned: Serve's final lock waits for it, so Reap can
        // never see done on a connection whose thread member is still empty.
        std::lock_guard lock(connMutex);
        auto c = std::make_unique<TConnection>();
        c->fd = fd;
        TConnection* raw = c.get();
        connections.push_back(std::move(c));
        raw->thread = std::thread([this, raw] { Serve(raw); });
    }
}

CUnitServer::CUnitServer(TUnitOptions options) : m_impl(std::make_unique<TImpl>()) {
    m_impl->options = std::move(options);
    const std::string dir =
        m_impl->options.socketDir.empty() ? plat::wire::UnitSocketDir() : m_impl->options.socketDir;
    m_impl->socketPath = dir + "/" + plat::wire::UnitSocketName(m_impl->options.index);
}

CUnitServer::~CUnitServer() {
    Stop();
}

bool CUnitServer::Start() {
    TImpl& m = *m_impl;
    if (m.running)
        return true;
    m.error.clear();
    m.core = std::make_unique<CUnitCore>(m.options);
    if (!m.core->Init(m.error))
        return false;
    // The folder is everything before the last slash, e.g. "/d/edict3" gives "/d".
    const std::string dir = m.socketPath.substr(0, m.socketPath.rfind('/'));
    if (!EnsureSocketDir(dir, m.error))
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence the >= test.
    if (m.socketPath.size() >= sizeof addr.sun_path) {
        m.error = "the socket path " + m.socketPath + " is too long";
        return false;
    }
    std::memcpy(addr.sun_path, m.socketPath.c_str(), m.socketPath.size() + 1);

    // A socket left behind by a unit that is gone is removed; a live one, or
    // anything that is not a socket, is left alone.
    struct stat st {};
    if (lstat(m.socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            m.error = m.socketPath + " exists and is not a socket";
            return false;
        }
        // A successful connect means some process still listens; a refusal means the socket file
        // is stale and may be unlinked.
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live =
            probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            close(probe);
        if (live) {
            m.error = "another unit already serves " + m.socketPath;
            return false;
        }
        unlink(m.socketPath.c_str());
    }

    m.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m.listenFd < 0 || bind(m.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m.listenFd, 64) != 0 || pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m.error = "cannot serve " + m.socketPath + ": " + std::strerror(errno);
        if (m.listenFd >= 0)
            close(m.listenFd);
        m.listenFd = -1;
        return false;
    }
    // Access is limited twice: the socket is 0600 and its folder 0700.
    chmod(m.socketPath.c_str(), 0600);
    m.socketInode = lstat(m.socketPath.c_str(), &st) == 0 ? st.st_ino : 0;
    m.running = true;
    m.acceptThread = std::thread([&m] { m.AcceptLoop(); });
    return true;
}

void CUnitServer::Stop() {
    TImpl& m = *m_impl;
    if (!m.running)
        return;
    const char w = 1;
    // The pipe is non-blocking, so this write cannot hang; it is retried only when a signal
    // interrupts it.
    while (write(m.wake[1], &w, 1) < 0 && errno == EINTR) {
    }
    m.acceptThread.join();
    close(m.listenFd);
    m.listenFd = -1;
    {
        std::lock_guard lock(m.connMutex);
        // shutdown makes a blocked recv in each Serve return 0, letting Reap(true) join every
        // thread.
        for (auto& c : m.connections)
            if (c->fd >= 0)
                shutdown(c->fd, SHUT_RDWR);
    }
    m.Reap(true);
    struct stat st {};
    // The socket is unlinked only if it is still the inode bound in Start; a socket bound later by
    // another unit at the same path is left.
    if (lstat(m.socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m.socketInode)
        unlink(m.socketPath.c_str());
    close(m.wake[0]);
    close(m.wake[1]);
    m.wake[0] = m.wake[1] = -1;
    m.running = false;
}

std::string CUnitServer::SocketPath() const {
    return m_impl->socketPath;
}

std::vector<std::string> CUnitServer::ExchangeLog() const {
    // Before the first Start there is no core, so an empty log and a count of 0 are reported.
    return m_impl->core ? m_impl->core->ExchangeLog() : std::vector<std::string>{};
}

void CUnitServer::ClearLog() {
    if (m_impl->core)
        m_impl->core->ClearLog();
}

int CUnitServer::ExchangeCount() const {
    return m_impl->core ? m_impl->core->ExchangeCount() : 0;
}

std::string CUnitServer::LastError() const {
    return m_impl->error;
}

} // namespace unit
