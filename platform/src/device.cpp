// Device calls: the unit driver as a Unix-domain socket connection, and the
// recorded process priority class.
//
// Every device call is one request frame and one reply frame (unitwire.h).
// A reply that is longer than the call allows, a refused command or a closed
// socket fail the call and leave the connection broken, so every later call on
// that handle fails too; a vanished unit never raises SIGPIPE (MSG_NOSIGNAL).
//
// One connection is one exchange, and the exchange has one deadline on the
// monotonic clock, taken when the device is opened: the command, the data
// phase and the status together must be done by then, however the unit paces
// its bytes. A call that would run past it fails and breaks the connection.
#include "platform/device.h"
#include "platform/handle.h"
#include "platform/sync.h"
#include "platform/unitwire.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr DWORD kIoctlCommand = 0x222010;
constexpr DWORD kIoctlStatus = 0x222014;
constexpr DWORD kCommandBytes = 16;
constexpr DWORD kStatusBytes = 8;
// A unit that stops answering or trickles its replies fails the exchange after
// this long, as a driver's transfer time-out would, instead of holding the
// caller for ever.
constexpr DWORD kDefaultDeadlineMs = 30000;
std::atomic<DWORD> g_deadlineMs{kDefaultDeadlineMs};

void PutU32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
DWORD GetU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// One connection to a unit: one exchange, closed with the device handle.
class CDeviceConnection : public CKernelObject {
public:
    CDeviceConnection(int fd, wire::TDeadline deadline) : m_fd(fd), m_deadline(deadline) {}
    ~CDeviceConnection() override { CloseSocket(); }

    void OnClose() override {
        // Wake a call blocked on the socket first, then close it under the lock.
        const int fd = m_fd.load();
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        std::lock_guard lock(m_mutex);
        CloseSocket();
    }

    // Sends one request frame and receives its reply into reply; a reply length
    // outside [minReply, maxReply] breaks the connection (the stream can no
    // longer be trusted). The request goes out in one piece; a reply of a fixed
    // length is taken with its header as it arrives, any other after its header,
    // so no byte past the reply is ever taken from the stream.
    bool Request(BYTE kind, DWORD length, const void* payload, DWORD payloadBytes, DWORD minReply,
                 DWORD maxReply, void* reply, DWORD* replyLength) {
        BYTE header[wire::kRequestHeaderBytes];
        header[0] = kind;
        PutU32(header + 1, length);
        const wire::TPart request[] = {{header, sizeof header},
                                       {const_cast<void*>(payload), payloadBytes}};
        if (!wire::SendPartsBefore(m_fd.load(), request, 2, m_deadline))
            return Broken();
        BYTE head[wire::kReplyHeaderBytes];
        std::size_t want = sizeof head + (minReply == maxReply ? maxReply : 0);
        std::size_t got = 0;
        while (got < want) {
            const std::size_t inHead = std::min(got, sizeof head);
            const std::size_t inBody = got - inHead;
            const wire::TPart rest[] = {
                {head + inHead, sizeof head - inHead},
                {static_cast<BYTE*>(reply) + inBody, want - sizeof head - inBody}};
            // The first bytes need the unit's answer; the rest of a reply is usually here.
            const long k = wire::ReceiveSomeBefore(m_fd.load(), rest, 2, m_deadline, got == 0);
            if (k <= 0)
                return Broken();
            const bool hadHead = got >= sizeof head;
            got += static_cast<std::size_t>(k);
            if (!hadHead && got >= sizeof head) {
                const DWORD n = GetU32(head);
                if (n < minReply || n > maxReply || n > wire::kMaxFramePayload)
                    return Broken();
                want = sizeof head + n;
            }
        }
        *replyLength = static_cast<DWORD>(want - sizeof head);
        return true;
    }

    std::mutex& Mutex() { return m_mutex; }
    bool Usable() const { return m_fd.load() >= 0 && !m_broken; }

private:
    void CloseSocket() {
        const int fd = m_fd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
    }
    bool Broken() {
        m_broken = true;
        return false;
    }

    std::mutex m_mutex;
    std::atomic<int> m_fd;
    const wire::TDeadline m_deadline;
    bool m_broken = false;
};

// Index of a unit device path "\\.\edictN", -1 for any other path.
int DeviceIndex(const char* path) {
    static constexpr char kPrefix[] = "\\\\.\\edict";
    const std::size_t prefix = sizeof kPrefix - 1;
    if (!path || std::strncmp(path, kPrefix, prefix) != 0)
        return -1;
    const char* digits = path + prefix;
    if (!*digits)
        return -1;
    int index = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9' || p - digits >= 6)
            return -1;
        index = index * 10 + (*p - '0');
    }
    return index;
}

int ConnectUnitSocket(int index, DWORD deadlineMs) {
    const std::string path = wire::UnitSocketDir() + "/" + wire::UnitSocketName(index);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Bounds a connect to a unit whose queue of waiting connections is full.
    timeval timeout{static_cast<time_t>(deadlineMs / 1000),
                    static_cast<suseconds_t>(deadlineMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::atomic<DWORD> g_priorityClass{NORMAL_PRIORITY_CLASS};

HANDLE CurrentProcessPseudoHandle() {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

} // namespace

HANDLE CreateFileA(const char* path, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
    const int index = DeviceIndex(path);
    if (index < 0)
        return INVALID_HANDLE_VALUE;
    const DWORD deadlineMs = g_deadlineMs.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    const int fd = ConnectUnitSocket(index, deadlineMs);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    return RegisterHandle(std::make_shared<CDeviceConnection>(fd, deadline));
}

BOOL DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
                     DWORD outSize, DWORD* bytesReturned, void* overlapped) {
    if (bytesReturned)
        *bytesReturned = 0;
    auto connection = LookupHandleAs<CDeviceConnection>(device);
    if (!connection || overlapped)
        return 0;
    std::lock_guard lock(connection->Mutex());
    if (!connection->Usable())
        return 0;
    DWORD replyLength = 0;
    if (code == kIoctlCommand) {
        if (!in || inSize != kCommandBytes)
            return 0;
        BYTE reply[4];
        if (!connection->Request(wire::kWireCommand, kCommandBytes, in, kCommandBytes, 4, 4, reply,
                                 &replyLength))
            return 0;
        return GetU32(reply) == 0 ? 1 : 0;
    }
    if (code == kIoctlStatus) {
        if (!out || outSize < kStatusBytes)
            return 0;
        if (!connection->Request(wire::kWireStatus, kStatusBytes, nullptr, 0, kStatusBytes,
                                 kStatusBytes, out, &replyLength))
            return 0;
        if (bytesReturned)
            *bytesReturned = kStatusBytes;
        return 1;
    }
    return 0;
}

BOOL ReadFile(HANDLE device, void* buffer, DWORD n, DWORD* done, void* overlapped) {
    if (done)
        *done = 0;
    auto connection = LookupHandleAs<CDeviceConnection>(device);
    if (!connection || overlapped || (!buffer && n) || n > wire::kMaxFramePayload)
        return 0;
    std::lock_guard lock(connection->Mutex());
    if (!connection->Usable())
        return 0;
    DWORD replyLength = 0;
    if (!connection->Request(wire::kWireRead, n, nullptr, 0, 0, n, buffer, &replyLength))
        return 0;
    if (done)
        *done = replyLength;
    return 1;
}

BOOL WriteFile(HANDLE device, const void* buffer, DWORD n, DWORD* done, void* overlapped) {
    if (done)
        *done = 0;
    auto connection = LookupHandleAs<CDeviceConnection>(device);
    if (!connection || overlapped || (!buffer && n) || n > wire::kMaxFramePayload)
        return 0;
    std::lock_guard lock(connection->Mutex());
    if (!connection->Usable())
        return 0;
    DWORD replyLength = 0;
    BYTE reply[4];
    if (!connection->Request(wire::kWireWrite, n, buffer, n, 4, 4, reply, &replyLength))
        return 0;
    const DWORD taken = GetU32(reply);
    if (taken > n)
        return 0; // a unit cannot take more than it was given
    if (done)
        *done = taken;
    return 1;
}

DWORD GetDeviceDeadlineMs() {
    return g_deadlineMs.load();
}

DWORD SetDeviceDeadlineMs(DWORD ms) {
    return g_deadlineMs.exchange(ms ? ms : kDefaultDeadlineMs);
}

HANDLE GetCurrentProcess() {
    return CurrentProcessPseudoHandle();
}

DWORD GetPriorityClass(HANDLE process) {
    return process == CurrentProcessPseudoHandle() ? g_priorityClass.load() : 0;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    if (process != CurrentProcessPseudoHandle())
        return 0;
    switch (priorityClass) {
    case IDLE_PRIORITY_CLASS:
    case BELOW_NORMAL_PRIORITY_CLASS:
    case NORMAL_PRIORITY_CLASS:
    case ABOVE_NORMAL_PRIORITY_CLASS:
    case HIGH_PRIORITY_CLASS:
    case REALTIME_PRIORITY_CLASS:
        g_priorityClass = priorityClass;
        return 1;
    default:
        return 0;
    }
}

} // namespace plat
