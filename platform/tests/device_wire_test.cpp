// Device calls against a scripted fake unit: the frames they send, the replies
// they accept, and how they fail on refusals, hostile replies and a vanished
// unit, and the one deadline of an exchange against a slow or trickling unit.
// Also the recorded process priority and the thread timers.
#include "platform/device.h"
#include "platform/sync.h"
#include "platform/timer.h"
#include "platform/unitwire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace plat;

namespace {

using Bytes = std::vector<BYTE>;

// Little-endian 32-bit fields, lowest byte first; GetU32 widens the top byte to DWORD before
// shifting so it never shifts into an int's sign bit.
void PutU32(Bytes& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
DWORD GetU32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (DWORD(p[3]) << 24);
}

// Reads exactly n bytes; false on end of stream or any error, with no retry on EINTR.
bool ReadAll(int fd, void* data, std::size_t n) {
    auto* p = static_cast<BYTE*>(data);
    while (n) {
        const ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// A request as the fake unit parsed it: kind from the header's first byte and length from the next
// four. Only command and write frames carry a payload; for read and status frames the length is
// the byte count asked for.
struct TFrame {
    BYTE kind = 0;
    DWORD length = 0;
    Bytes payload; // the data bytes of a write or the command block
};

// How a fake unit paces its replies: a wait before each reply, and a wait
// before each byte of it (a unit that trickles).
struct TPace {
    int delayMs = 0;
    int byteGapMs = 0;
};

// A unit socket that serves one connection with a script: for every request
// frame the script returns the raw reply bytes (or nothing to hang up).
class CFakeUnit {
public:
    using TScript = std::function<bool(const TFrame&, Bytes& reply)>;

    // The socket is bound and listening before the serving thread starts, so a later Open can
    // connect even before accept runs.
    CFakeUnit(const std::string& dir, int index, TScript script, TPace pace = {})
        : m_script(std::move(script)), m_pace(pace) {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir + "/" + wire::UnitSocketName(index);
        std::strcpy(address.sun_path, path.c_str());
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listen, 4), 0);
        m_thread = std::thread([this] { Serve(); });
    }
    // The join comes first, so the serving thread must already be ending: the test closes its
    // handle, or the script hangs up, before the unit goes out of scope.
    ~CFakeUnit() {
        m_thread.join();
        ::close(m_listen);
    }
    // Waits for the connection to end and returns every recorded frame; the empty thread left
    // behind keeps the destructor's join, and any later Frames call, valid.
    std::vector<TFrame> Frames() {
        m_thread.join();
        m_thread = std::thread([] {});
        return m_frames;
    }

private:
    // Serves one connection and then closes it; each frame is recorded before the script sees it,
    // so a request the unit hangs up on still shows in Frames.
    void Serve() {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        while (m_script) { // no script: hang up at once
            BYTE header[wire::kRequestHeaderBytes];
            if (!ReadAll(fd, header, sizeof header))
                break;
            TFrame frame{header[0], GetU32(header + 1), {}};
            if (frame.kind == wire::kWireCommand || frame.kind == wire::kWireWrite) {
                frame.payload.resize(frame.length);
                if (!ReadAll(fd, frame.payload.data(), frame.length))
                    break;
            }
            m_frames.push_back(frame);
            Bytes reply;
            if (!m_script(frame, reply))
                break;
            if (!SendPaced(fd, reply))
                break;
        }
        ::close(fd);
    }

    // The delay comes once, before the reply. With no byte gap the reply goes out in one send;
    // otherwise each byte waits its gap and is sent alone, and a failed send ends the serving.
    bool SendPaced(int fd, const Bytes& reply) const {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pace.delayMs));
        if (m_pace.byteGapMs == 0)
            return ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) >= 0;
        for (BYTE b : reply) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pace.byteGapMs));
            if (::send(fd, &b, 1, MSG_NOSIGNAL) != 1)
                return false; // the PC gave up
        }
        return true;
    }

    TScript m_script;
    TPace m_pace;
    int m_listen = -1;
    std::thread m_thread;
    std::vector<TFrame> m_frames;
};

// A reply is a 4-byte little-endian length followed by that many payload bytes; ReplyU32(5) is 04
// 00 00 00 05 00 00 00.
Bytes Reply(const Bytes& payload) {
    Bytes out;
    out.reserve(4 + payload.size());
    PutU32(out, static_cast<DWORD>(payload.size()));
    for (BYTE b : payload)
        out.push_back(b);
    return out;
}
Bytes ReplyU32(DWORD v) {
    Bytes payload;
    PutU32(payload, v);
    return Reply(payload);
}

// A script that accepts the command, takes every written byte, gives `read`
// to a read and ends with status 0 and the result `result`.
CFakeUnit::TScript ScriptAnswering(Bytes read, BYTE result) {
    // Command gets the value 0 and write gets back the length it was sent. Any other kind, status
    // among them, gets an 8-byte block whose byte 4 is result.
    return [read, result](const TFrame& f, Bytes& reply) {
        switch (f.kind) {
        case wire::kWireCommand:
            reply = ReplyU32(0);
            break;
        case wire::kWireWrite:
            reply = ReplyU32(f.length);
            break;
        case wire::kWireRead:
            reply = Reply(read);
            break;
        default:
            reply = Reply({0, 0, 0, 0, result, 0, 0, 0});
            break;
        }
        return true;
    };
}

class DeviceWire : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-devtest-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ::setenv("VARDELIN_UNIT_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VARDELIN_UNIT_DIR");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // Once the C++ escapes are removed the path reads \\.\edictN, which CreateFileA opens as the
    // unit socket of index N.
    static HANDLE Open(int index) {
        const std::string path = "\\\\.\\edict" + std::to_string(index);
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }
    std::string m_dir;
};

// Sent unchanged; the first test compares it byte for byte with the payload the unit received.
const BYTE kBlock[16] = {0x26, 0x00, 3, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// One frame per call, in call order: the command block, the four written bytes, a read asking 5
// bytes that gets only 3, and a status query of 8 bytes whose byte 4 carries the script's 42.
TEST_F(DeviceWire, OneExchangeSendsTheDocumentedFrames) {
    CFakeUnit unit(m_dir, 3, ScriptAnswering({'h', 'e', 'l'}, 42)); // a read gives fewer than asked
    const HANDLE h = Open(3);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 99;
    EXPECT_TRUE(DeviceIoControl(h, 0x222010, kBlock, 16, nullptr, 0, &n, nullptr));
    EXPECT_TRUE(WriteFile(h, "abcd", 4, &n, nullptr));
    EXPECT_EQ(n, 4u);
    char buffer[8] = {};
    EXPECT_TRUE(ReadFile(h, buffer, 5, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    BYTE status[8] = {};
    EXPECT_TRUE(DeviceIoControl(h, 0x222014, nullptr, 0, status, 8, &n, nullptr));
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(status[4], 42);
    EXPECT_TRUE(CloseHandle(h));

    const auto frames = unit.Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].kind, wire::kWireCommand);
    EXPECT_EQ(frames[0].payload, Bytes(kBlock, kBlock + 16));
    EXPECT_EQ(frames[1].kind, wire::kWireWrite);
    EXPECT_EQ(frames[1].payload, (Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(frames[2].kind, wire::kWireRead);
    EXPECT_EQ(frames[2].length, 5u);
    EXPECT_EQ(frames[3].kind, wire::kWireStatus);
    EXPECT_EQ(frames[3].length, 8u);
}

TEST_F(DeviceWire, RefusedCommandFailsTheCall) {
    // Answering a command with 1 instead of 0 is a refusal, so the call returns false.
    CFakeUnit unit(m_dir, 0, [](const TFrame&, Bytes& reply) {
        reply = ReplyU32(1);
        return true;
    });
    const HANDLE h = Open(0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_FALSE(DeviceIoControl(h, 0x222010, kBlock, 16, nullptr, 0, &n, nullptr));
    CloseHandle(h);
}

TEST_F(DeviceWire, HostileRepliesFailAndBreakTheConnection) {
    struct TCase {
        const char* what;
        BYTE kind;
        Bytes reply;
    };
    // Each reply breaks the exchange: more data than the read asked for, a write count above the 4
    // bytes sent, a status block short of 8 bytes, an 8-byte command value, and a length of
    // 0x7FFFFFFF with nothing after it.
    const TCase cases[] = {
        {"read reply longer than asked", wire::kWireRead, Reply(Bytes(9, 'x'))},
        {"write reply takes more than given", wire::kWireWrite, ReplyU32(5)},
        {"status reply of 4 bytes", wire::kWireStatus, Reply({0, 0, 0, 0})},
        {"command reply of 8 bytes", wire::kWireCommand, Reply(Bytes(8, 0))},
        {"huge length field", wire::kWireRead, Bytes{0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const TCase& c : cases) {
        CFakeUnit unit(m_dir, 1, [&](const TFrame&, Bytes& reply) {
            reply = c.reply;
            return true;
        });
        const HANDLE h = Open(1);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.what;
        DWORD n = 0;
        BYTE buffer[8] = {};
        BOOL ok = 1;
        switch (c.kind) {
        case wire::kWireRead:
            ok = ReadFile(h, buffer, 8, &n, nullptr);
            break;
        case wire::kWireWrite:
            ok = WriteFile(h, "abcd", 4, &n, nullptr);
            break;
        case wire::kWireStatus:
            ok = DeviceIoControl(h, 0x222014, nullptr, 0, buffer, 8, &n, nullptr);
            break;
        case wire::kWireCommand:
            ok = DeviceIoControl(h, 0x222010, kBlock, 16, nullptr, 0, &n, nullptr);
            break;
        }
        EXPECT_FALSE(ok) << c.what;
        // A failed call leaves the byte count at 0 and takes no part of the bad reply.
        EXPECT_EQ(n, 0u) << c.what;
        CloseHandle(h);
        // Waits for the connection to close before the socket file is removed; binding a path that
        // already exists fails, and the next case binds the same index.
        unit.Frames();
        ::unlink((m_dir + "/edict1").c_str());
    }
}

// The unit hangs up once it has the command block, so the command fails and the handle keeps
// failing afterwards.
TEST_F(DeviceWire, VanishedUnitFailsEveryCallWithoutKillingTheProcess) {
    {
        // The unit hangs up after the command block, before it answers.
        CFakeUnit unit(m_dir, 2, [](const TFrame&, Bytes&) { return false; });
        const HANDLE h = Open(2);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        EXPECT_FALSE(DeviceIoControl(h, 0x222010, kBlock, 16, nullptr, 0, &n, nullptr));
        BYTE out[8];
        EXPECT_FALSE(ReadFile(h, out, 8, &n, nullptr)) << "the connection stays broken";
        CloseHandle(h);
        unit.Frames();
        ::unlink((m_dir + "/edict2").c_str());
    }
    // The unit is gone before the first call: writing to it must not raise SIGPIPE.
    CFakeUnit unit(m_dir, 2, nullptr);
    // Open still succeeds because the listening socket accepts; Frames then waits until the unit,
    // which has no script, has closed its end.
    const HANDLE h = Open(2);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    unit.Frames();
    // Static, so the 100000 bytes are not on the stack. A write to a peer that has closed can
    // raise SIGPIPE, so the test reaching its end shows none was raised.
    static BYTE big[100000];
    DWORD n = 0;
    EXPECT_FALSE(WriteFile(h, big, sizeof big, &n, nullptr));
    EXPECT_FALSE(DeviceIoControl(h, 0x222010, kBlock, 16, nullptr, 0, &n, nullptr));
    CloseHandle(h);
}

TEST_F(DeviceWire, BadPathsSizesAndHandlesFailWithoutTraffic) {
    EXPECT_EQ(Open(5), INVALID_HANDLE_VALUE); // nobody listens
    // Index 5 has no listener; the path list holds no number, a non-digit, a long number, a plain
    // file path, an empty string and null.
    for (const char* path : {"\\\\.\\edict", "\\\\.\\edictx", "\\\\.\\edict1234567", "C:\\a.txt",
                             "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << (path ? path : "null");

    CFakeUnit unit(m_dir, 4, [](const TFrame&, Bytes& reply) {
        reply = ReplyU32(0);
        return true;
    });
    const HANDLE h = Open(4);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    BYTE out[8];
    // A command block of 15 bytes, a status buffer of 7 bytes and the unknown code 0x222018 all
    // fail before any frame is sent.
    EXPECT_FALSE(DeviceIoControl(h, 0x222010, kBlock, 15, nullptr, 0, &n, nullptr));
    EXPECT_FALSE(DeviceIoControl(h, 0x222014, nullptr, 0, out, 7, &n, nullptr));
    EXPECT_FALSE(DeviceIoControl(h, 0x222018, kBlock, 16, nullptr, 0, &n, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    // Calls on the closed handle fail too; the empty frame list shows nothing crossed the
    // connection at any point.
    EXPECT_FALSE(DeviceIoControl(h, 0x222010, kBlock, 16, nullptr, 0, &n, nullptr));
    EXPECT_FALSE(ReadFile(h, out, 1, &n, nullptr));
    EXPECT_TRUE(unit.Frames().empty());

    const HANDLE event = CreateEventW(nullptr, 1, 0, nullptr);
    // An event handle is valid but of another kind, and ReadFile refuses it.
    EXPECT_FALSE(ReadFile(event, out, 1, &n, nullptr));
    CloseHandle(event);
}

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Restores the default exchange deadline when a test ends.
class DeviceDeadline : public DeviceWire {
protected:
    // Setting 0 restores the default deadline, as the next test shows, so a shortened deadline
    // never leaks into a later test.
    void TearDown() override {
        SetDeviceDeadlineMs(0);
        DeviceWire::TearDown();
    }
};

TEST_F(DeviceDeadline, DefaultsToThirtySecondsAndCanBeShortened) {
    EXPECT_EQ(GetDeviceDeadlineMs(), 30000u);
    EXPECT_EQ(SetDeviceDeadlineMs(700), 30000u);
    EXPECT_EQ(GetDeviceDeadlineMs(), 700u);
    EXPECT_EQ(SetDeviceDeadlineMs(0), 700u);
    EXPECT_EQ(GetDeviceDeadlineMs(), 30000u);
}

TEST_F(DeviceDeadline, TrickledOrSlowRepliesFailTheCallAtTheExchangeDeadline) {
    // Every byte of a trickled reply comes well within any per-byte time-out,
    // and each slow reply alone fits the deadline; only the exchange's one
    // deadline ends them. The exchange: command, a read of 4 bytes, status.
    constexpr DWORD kDeadlineMs = 1000;
    struct TCase {
        const char* what;
        TPace pace;
        int callsThatPass; // of command, read, status
    };
    // With the 1000 ms deadline, a 150 ms gap per byte needs 1200 ms for the command's 8-byte
    // reply alone, so no call passes. Replies 400 ms apart land at about 400 and 800 ms, while the
    // status reply at 1200 ms comes too late, so two pass. A 2 ms gap costs 16 ms for the command
    // reply, 16 for the read reply and 24 for the 12-byte status reply, which is well within the
    // deadline.
    const TCase cases[] = {
        {"one byte every 150 ms", {0, 150}, 0},
        {"each reply after 400 ms", {400, 0}, 2},
        {"a healthy unit", {0, 0}, 3},
        {"a unit that sends each byte apart, in time", {0, 2}, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetDeviceDeadlineMs(kDeadlineMs);
        CFakeUnit unit(m_dir, 6, ScriptAnswering(Bytes(4, 'r'), 7), c.pace);
        const auto start = Clock::now();
        const HANDLE h = Open(6);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        BYTE data[4] = {};
        BYTE status[8] = {};
        // Elements of a braced list are evaluated left to right, so the calls run in order:
        // command, read, status.
        const BOOL results[3] = {
            DeviceIoControl(h, 0x222010, kBlock, 16, nullptr, 0, &n, nullptr),
            ReadFile(h, data, 4, &n, nullptr),
            DeviceIoControl(h, 0x222014, nullptr, 0, status, 8, &n, nullptr),
        };
        const long long took = MsSince(start);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(results[i] != 0, i < c.callsThatPass) << "call " << i;
        // A failed exchange must last at least the deadline and end within a second after it,
        // timed from before Open.
        if (c.callsThatPass < 3) {
            EXPECT_GE(took, kDeadlineMs) << "not before the deadline";
            EXPECT_LT(took, kDeadlineMs + 1000) << "within the deadline and a second";
        } else {
            EXPECT_EQ(Bytes(data, data + 4), Bytes(4, 'r')) << "the read reply, put together";
            EXPECT_EQ(status[4], 7) << "the status block, put together";
        }
        CloseHandle(h);
        unit.Frames();
        ::unlink((m_dir + "/edict6").c_str());
    }
}

// The class is kept only for the handle from GetCurrentProcess. An unknown class value is refused,
// a null handle can be neither set nor read (0), and NORMAL is put back at the end.
TEST(ProcessPriority, IsRecordedForTheCurrentProcessOnly) {
    const HANDLE self = GetCurrentProcess();
    EXPECT_EQ(GetPriorityClass(self), NORMAL_PRIORITY_CLASS);
    EXPECT_TRUE(SetPriorityClass(self, HIGH_PRIORITY_CLASS));
    EXPECT_EQ(GetPriorityClass(self), HIGH_PRIORITY_CLASS);
    EXPECT_FALSE(SetPriorityClass(self, 0x1234));
    EXPECT_FALSE(SetPriorityClass(nullptr, NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(GetPriorityClass(nullptr), 0u);
    EXPECT_TRUE(SetPriorityClass(self, NORMAL_PRIORITY_CLASS));
}

void NeverCalled(HWND, UINT, UINT_PTR, DWORD) {
    ADD_FAILURE() << "thread timers never fire";
}

TEST(ThreadTimer, IsRecordedUntilKilledAndNeverFires) {
    // Counts are taken relative to the start because one table is shared by the whole process.
    // Sleep(5) lets both 1 ms timers come due, yet NeverCalled must not run, and a second kill of
    // a fails.
    const std::size_t before = ThreadTimerCount();
    const UINT_PTR a = SetTimer(nullptr, 0, 1, NeverCalled);
    const UINT_PTR b = SetTimer(nullptr, 0, 1, NeverCalled);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(ThreadTimerCount(), before + 2);
    Sleep(5);
    EXPECT_TRUE(KillTimer(nullptr, a));
    EXPECT_FALSE(KillTimer(nullptr, a));
    EXPECT_TRUE(KillTimer(nullptr, b));
    EXPECT_EQ(ThreadTimerCount(), before);
}

} // namespace
