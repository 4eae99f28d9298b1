// Test fixture of the transport: temp folders, emulated and scripted units.
#include "TetherFixture.h"

#include "platform/unitwire.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tether_test {

namespace {

// Frames a reply as a 4-byte length written by PutU32, followed by the n bytes, and sends it in
// one call. The copy is skipped when n is 0, so data may then be null. Returns false when the send
// fails.
bool SendReply(int fd, const BYTE* data, std::size_t n) {
    Bytes frame(4 + n);
    usb::PutU32(frame.data(), static_cast<DWORD>(n));
    if (n)
        std::memcpy(frame.data() + 4, data, n);
    return plat::wire::SendAll(fd, frame.data(), frame.size());
}

// A 4-byte value goes out as an ordinary framed reply of length 4, so the peer reads 8 bytes in
// all.
bool SendWord(int fd, DWORD v) {
    BYTE b[4];
    usb::PutU32(b, v);
    return SendReply(fd, b, 4);
}

// strncpy copies at most sizeof sun_path - 1 bytes, and the zero-initialised address keeps the
// terminator. A longer path is cut short without any error.
sockaddr_un Address(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

} // namespace

// ---------------------------------------------------------------- scripted unit

CScriptedUnit::CScriptedUnit(int index, THandler handler) : m_handler(std::move(handler)) {
    // This is the same folder and name the transport looks in for unit index, which is how a test
    // places this socket at that index.
    m_path = plat::wire::UnitSocketDir() + "/" + plat::wire::UnitSocketName(index);
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = Address(m_path);
    // A failed bind or listen only marks the test failed. The accept thread still starts, and
    // accept4 then fails, so the loop returns at once.
    if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 8) != 0)
        ADD_FAILURE() << "cannot listen on " << m_path << ": " << std::strerror(errno);
    m_thread = std::thread([this] { AcceptLoop(); });
}

CScriptedUnit::~CScriptedUnit() {
    // Wake the accept with a connection of our own after marking the end.
    {
        std::lock_guard lock(m_mutex);
        m_handler = nullptr;
    }
    const int poke = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::shutdown(m_listen, SHUT_RDWR);
    const sockaddr_un a = Address(m_path);
    ::connect(poke, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::close(poke);
    // The thread is joined before the listening socket is closed, so AcceptLoop never calls
    // accept4 on a closed descriptor.
    m_thread.join();
    ::close(m_listen);
    ::unlink(m_path.c_str());
}

// Serve copies the handler at each command block. A new handler therefore applies from the next
// command, even on a connection that is already open.
void CScriptedUnit::SetHandler(THandler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

// Returns a copy taken under the lock, so a test can inspect it while the unit thread keeps
// appending.
std::vector<TSeenExchange> CScriptedUnit::Seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

void CScriptedUnit::ClearSeen() {
    std::lock_guard lock(m_mutex);
    m_seen.clear();
}

// Serves accepted connections one after another on the unit thread. EINTR and ECONNABORTED retry
// the accept, and any other error ends the loop. A null handler at accept time closes that
// connection and ends the loop.
void CScriptedUnit::AcceptLoop() {
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            if (!m_handler) {
                ::close(fd);
                return;
            }
        }
        Serve(fd);
        ::close(fd);
    }
}

// Each request frame starts with a header whose byte 0 is the kind and bytes 1 to 4 the length.
// answer outlives the loop, so the write, read and status frames after a command are served by
// that command's answer.
void CScriptedUnit::Serve(int fd) {
    TScriptedAnswer answer;
    // SIZE_MAX means no command block has arrived yet on this connection, so record() ignores data
    // phases before the first command.
    std::size_t seen = SIZE_MAX; // index in m_seen of this connection's exchange
    auto record = [&](auto change) {
        std::lock_guard lock(m_mutex);
        if (seen < m_seen.size())
            change(m_seen[seen]);
    };
    for (;;) {
        BYTE header[plat::wire::kRequestHeaderBytes];
        if (!plat::wire::ReceiveAll(fd, header, sizeof header))
            return;
        const BYTE kind = header[0];
        const DWORD length = usb::GetU32(header + 1);
        // An oversized length ends the connection before any buffer is sized from it.
        if (length > plat::wire::kMaxFramePayload)
            return;
        Bytes payload;
        // Only command and write frames carry a payload. For read and status frames the length is
        // just the size asked for.
        if (kind == plat::wire::kWireCommand || kind == plat::wire::kWireWrite) {
            payload.resize(length);
            if (!plat::wire::ReceiveAll(fd, payload.data(), length))
                return;
        }
        switch (kind) {
        case plat::wire::kWireCommand: {
            THandler handler;
            {
                std::lock_guard lock(m_mutex);
                handler = m_handler;
                m_seen.push_back(TSeenExchange{payload, {}, {}, false});
                seen = m_seen.size() - 1;
            }
            // The handler runs only for a block of exactly kCmdBlockBytes. Otherwise answer keeps
            // the previous command's values, or the defaults on a connection's first command.
            if (payload.size() == usb::kCmdBlockBytes && handler)
                answer = handler(usb::UnpackCmdBlock(payload.data()));
            // A refusal answers 1 and keeps the connection open; an accepted command answers 0.
            if (answer.refuseCommand) {
                SendWord(fd, 1);
                break;
            }
            SendWord(fd, 0);
            if (answer.hangUpAfterCommand)
                return;
            break;
        }
        case plat::wire::kWireWrite: {
            record([&](TSeenExchange& s) {
                s.written.insert(s.written.end(), payload.begin(), payload.end());
            });
            // The reply is the count taken: the whole frame, or take when it is smaller.
            SendWord(fd, answer.take ? std::min(*answer.take, length) : length);
            break;
        }
        case plat::wire::kWireRead: {
            record([&](TSeenExchange& s) { s.readRequests.push_back(length); });
            if (answer.give) {
                // A scripted give shorter than the request is sent short. The reply's length
                // prefix tells the client how many bytes came.
                const std::size_t n = std::min<std::size_t>(answer.give->size(), length);
                SendReply(fd, answer.give->data(), n);
            } else {
                SendReply(fd, Bytes(length, 0).data(), length);
            }
            break;
        }
        case plat::wire::kWireStatus: {
            record([&](TSeenExchange& s) { s.statusAsked = true; });
            // Failing the status call means hanging up without a reply.
            if (answer.failStatusCall)
                return;
            const auto block = usb::PackStatusBlock({answer.status, answer.result});
            SendReply(fd, block.data(), block.size());
            break;
        }
        default:
            return;
        }
    }
}

// ---------------------------------------------------------------- fixture

void CTetherTest::SetUp() {
    // mkdtemp rewrites the XXXXXX in place, which is why pattern is a writable array and not a
    // literal pointer.
    char pattern[] = "/tmp/vardelin-tether-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
    m_sockets = m_root + "/sockets";
    m_image = m_root + "/image";
    ASSERT_EQ(::mkdir(m_sockets.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(m_image.c_str(), 0700), 0);
    // An e-dict folder inside the image holds the files that tests address as /e-dict/....
    ASSERT_EQ(::mkdir((m_image + "/e-dict").c_str(), 0700), 0);
    ::setenv("VARDELIN_UNIT_DIR", m_sockets.c_str(), 1);
    // 8 is the index these checks read as no unit claimed, the same value TearDown tests before
    // disconnecting.
    ASSERT_EQ(CurrentIndex(), 8) << "an earlier test left a unit claimed";
    ASSERT_EQ(LastError(), 0) << "an earlier test left an error latched";
}

void CTetherTest::TearDown() {
    // Give everything back while the units still listen, so that nothing
    // waits for a device that is gone.
    // (With no unit held, a release would only try to open a device path
    // that may be empty: nothing to give back then.)
    if (CurrentIndex() != 8)
        T().UsbDisconnectAll();
    if (LastError() != 0)
        T().UsbRelease();
    // Emulated and scripted units are destroyed only after the transport has given them back. A
    // scripted unit's destructor joins its thread.
    m_units.clear();
    m_scripted.clear();
    ::unsetenv("VARDELIN_UNIT_DIR");
    std::system(("rm -rf '" + m_root + "'").c_str());
}

// Root, index and socket folder in options are always overwritten. A failed Start records a
// non-fatal failure with the server's error, but the server is still returned.
unit::CUnitServer& CTetherTest::StartUnit(int index, unit::TUnitOptions options) {
    options.root = m_image;
    options.index = index;
    options.socketDir = m_sockets;
    m_units.push_back(std::make_unique<unit::CUnitServer>(options));
    EXPECT_TRUE(m_units.back()->Start()) << m_units.back()->LastError();
    return *m_units.back();
}

// The reference stays valid until TearDown clears m_scripted, because the unique_ptr owns the unit
// and not the vector slot.
CScriptedUnit& CTetherTest::StartScripted(int index, CScriptedUnit::THandler handler) {
    m_scripted.push_back(std::make_unique<CScriptedUnit>(index, std::move(handler)));
    return *m_scripted.back();
}

// The folders on the way to unitPath must already exist. A failed ASSERT here returns only from
// this helper.
void CTetherTest::PutImageFile(const std::string& unitPath, const Bytes& data) const {
    std::ofstream out(m_image + "/" + unitPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << unitPath;
}

// A missing or unreadable file yields an empty Bytes.
Bytes CTetherTest::ImageFile(const std::string& unitPath) const {
    std::ifstream in(m_image + "/" + unitPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Scan, version, then connect-unit, in the engine's order. A failed ASSERT stops only this helper,
// not the calling test.
void CTetherTest::Connect() {
    ASSERT_EQ(T().UsbConnectNext(), 0);
    char version[100] = {};
    ASSERT_GT(T().UsbGetUnitVersion(version, sizeof version), 0);
    ASSERT_EQ(T().UsbConnectUnit(), 0);
}

// Text up to the first space of each log line; a line without a space is taken whole.
std::vector<std::string> Opcodes(const unit::CUnitServer& u) {
    std::vector<std::string> out;
    for (const std::string& line : u.ExchangeLog())
        out.push_back(line.substr(0, line.find(' ')));
    return out;
}

// Adding i / 251 shifts each 251-byte run by one. With seed 0: byte 250 is 250, byte 251 is 1,
// byte 502 is (502 + 2) % 251 = 2.
Bytes Pattern(std::size_t n, unsigned seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<BYTE>((i + seed + i / 251) % 251);
    return out;
}

} // namespace tether_test
