// A tiny PC side for the unit tests: sends request frames over the unit socket
// exactly as the layer's device calls do, and a fixture that serves a
// temporary unit image with an in-process unit.
#pragma once

#include "unit/UnitCore.h"
#include "unit/UnitServer.h"

#include "UsbTether/UsbProtocol.h"
#include "platform/unitwire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace unittest {

using Bytes = std::vector<BYTE>;

/// One request frame as bytes.
inline Bytes Frame(BYTE kind, DWORD length, const Bytes& payload = {}) {
    Bytes f(5 + payload.size());
    f[0] = kind;
    usb::PutU32(&f[1], length);
    if (!payload.empty())
        std::memcpy(f.data() + 5, payload.data(), payload.size());
    return f;
}

inline Bytes CommandFrame(const usb::TUsbCmdBlock& b) {
    const auto raw = usb::PackCmdBlock(b);
    return Frame(plat::wire::kWireCommand, usb::kCmdBlockBytes, Bytes(raw.begin(), raw.end()));
}

/// A UTF-16 name with its terminator, as the wide commands send it.
inline Bytes WideName(const std::u16string& name) {
    Bytes b;
    for (char16_t u : name) {
        b.push_back(static_cast<BYTE>(u));
        b.push_back(static_cast<BYTE>(u >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

inline Bytes NarrowName(const std::string& name) {
    Bytes b(name.begin(), name.end());
    b.push_back(0);
    return b;
}

/// One connection to the unit socket.
class CWireConnection {
public:
    explicit CWireConnection(const std::string& path) {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~CWireConnection() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    bool Send(const Bytes& b) {
        return m_fd >= 0 && plat::wire::SendAll(m_fd, b.data(), b.size());
    }
    /// Reads one reply; false when the unit closed the connection or sent a short reply.
    bool Reply(Bytes& payload) {
        BYTE h[4];
        if (!ReadAll(h, 4))
            return false;
        payload.resize(usb::GetU32(h));
        return ReadAll(payload.data(), payload.size());
    }
    /// Sends a frame and reads its reply.
    bool Ask(const Bytes& frame, Bytes& payload) { return Send(frame) && Reply(payload); }

private:
    bool ReadAll(BYTE* p, std::size_t n) { return m_fd >= 0 && plat::wire::ReceiveAll(m_fd, p, n); }
    int m_fd = -1;
};

/// What one exchange gave back.
struct TExchangeResult {
    bool accepted = false; // the command frame was taken
    DWORD taken = 0;       // bytes the unit took of the write phase
    Bytes data;            // bytes of the read phase
    bool statusRead = false;
    DWORD status = 0xFFFFFFFF;
    DWORD result = 0xFFFFFFFF;
    std::int32_t Result() const { return static_cast<std::int32_t>(result); }
    bool Done() const { return accepted && statusRead && status == 0; }
};

/// One exchange as the transport makes it: command, optional write, optional read, status.
inline TExchangeResult Exchange(const std::string& path, const usb::TUsbCmdBlock& b, const Bytes& write = {},
                                DWORD readBytes = 0) {
    TExchangeResult r;
    CWireConnection c(path);
    Bytes reply;
    if (!c.Ask(CommandFrame(b), reply) || reply.size() != 4)
        return r;
    r.accepted = usb::GetU32(reply.data()) == 0;
    if (!r.accepted)
        return r;
    if (!write.empty()) {
        if (!c.Ask(Frame(plat::wire::kWireWrite, static_cast<DWORD>(write.size()), write), reply) || reply.size() != 4)
            return r;
        r.taken = usb::GetU32(reply.data());
    }
    if (readBytes) {
        if (!c.Ask(Frame(plat::wire::kWireRead, readBytes), r.data))
            return r;
    }
    if (!c.Ask(Frame(plat::wire::kWireStatus, 8), reply) || reply.size() != 8)
        return r;
    r.statusRead = true;
    r.status = usb::GetU32(reply.data());
    r.result = usb::GetU32(reply.data() + 4);
    return r;
}

inline usb::TUsbCmdBlock Block(BYTE opcode, BYTE direction, WORD word = 0, DWORD length = 0, DWORD p1 = 0,
                               DWORD p2 = 0) {
    return usb::TUsbCmdBlock{opcode, direction, word, length, p1, p2};
}

/// Opens the link as the PC does before any file command: the session claims the
/// unit with a keep-alive and connects (0x42). True when both were accepted.
inline bool Link(const std::string& path, DWORD session = 4242) {
    return Exchange(path, Block(usb::OP_KEEP_CONNECTION, 0, 0, session)).result == 0 &&
           Exchange(path, Block(usb::OP_CONNECT_UNIT, 0)).result == 0;
}

/// Serves a fresh temporary unit image; the test writes files under Root().
class CUnitFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vardelin-unit-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_tmp = tmpl;
        std::filesystem::create_directories(Root() + "/e-dict");
        std::filesystem::create_directories(Root() + "/mnt/sdcard/Download");
        std::filesystem::create_directories(Root() + "/data/data/com.malvorin.dict");
        mkdir((m_tmp + "/sock").c_str(), 0700);
        m_options.root = Root();
        m_options.socketDir = m_tmp + "/sock";
    }
    void TearDown() override {
        m_server.reset();
        std::filesystem::remove_all(m_tmp);
    }
    /// Starts the unit with the fixture's options.
    void Serve() {
        m_server = std::make_unique<unit::CUnitServer>(m_options);
        ASSERT_TRUE(m_server->Start()) << m_server->LastError();
    }
    std::string Root() const { return m_tmp + "/root"; }
    std::string Sock() const { return m_server->SocketPath(); }
    void Put(const std::string& rel, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(Root() + rel).parent_path());
        std::ofstream(Root() + rel, std::ios::binary) << content;
    }
    std::string Get(const std::string& rel) const {
        std::ifstream f(Root() + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // Narrow and wide helpers returning the unit's result.
    std::int32_t Open(const std::string& name, WORD flags) {
        const Bytes n = NarrowName(name);
        return Exchange(Sock(), Block(usb::OP_OPEN, 0x80, flags, static_cast<DWORD>(n.size())), n).Result();
    }
    std::int32_t Close(std::int32_t h) {
        return Exchange(Sock(), Block(usb::OP_CLOSE, 0x80, static_cast<WORD>(h))).Result();
    }
    TExchangeResult Wide(WORD sub, const std::u16string& path, DWORD p1 = 0, DWORD readBytes = 0) {
        const Bytes n = WideName(path);
        return Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, sub, static_cast<DWORD>(n.size()), p1), n, readBytes);
    }
    std::int32_t WideOpen(const std::u16string& path, DWORD mode) {
        return Wide(usb::WF_OPEN_FILE, path, mode).Result();
    }

    std::string m_tmp;
    unit::TUnitOptions m_options;
    std::unique_ptr<unit::CUnitServer> m_server;
};

} // namespace unittest
