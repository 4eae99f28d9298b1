// The unit's side of the wire: sessions, fault options, malformed frames,
// garbage frame streams, the socket folder rules and the program itself.
#include "WireClient.h"

#include <atomic>
#include <csignal>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace unittest;

namespace {

DWORD KeepAlive(const std::string& sock, DWORD session) {
    return Exchange(sock, Block(usb::OP_KEEP_CONNECTION, 0, 0, session)).result;
}

using UnitWire = CUnitFixture;

TEST_F(UnitWire, SessionsClaimConnectRefuseAndRelease) {
    Serve();
    EXPECT_EQ(KeepAlive(Sock(), 100), 0u); // free: the scan's keep-alive claims it
    EXPECT_EQ(KeepAlive(Sock(), 100), 0u); // the claimant asking again
    EXPECT_EQ(KeepAlive(Sock(), 200), 2u); // another session is refused
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_CONNECT_UNIT, 0)).status, 0u);
    EXPECT_EQ(KeepAlive(Sock(), 100), 1u); // connected: alive
    EXPECT_EQ(KeepAlive(Sock(), 200), 2u);
    // Release frees the unit and closes what was left open.
    Put("/e-dict/x", "x");
    const std::int32_t h = Open("/e-dict/x", 0);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(Exchange(Sock(), Block(usb::OP_RELEASE, 0)).statusRead);
    EXPECT_EQ(Close(h), -1);
    EXPECT_EQ(KeepAlive(Sock(), 200), 0u);
    // Connect without a claimant changes nothing.
    Exchange(Sock(), Block(usb::OP_RELEASE, 0));
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_CONNECT_UNIT, 0)).Result(), -1);
    EXPECT_EQ(KeepAlive(Sock(), 300), 0u);
}

TEST_F(UnitWire, SilentSessionLapses) {
    // Long enough that a loaded machine keeps the first session alive between two
    // keep-alives, short enough to wait out.
    m_options.sessionLapseMs = 300;
    Serve();
    EXPECT_EQ(KeepAlive(Sock(), 1), 0u);
    Exchange(Sock(), Block(usb::OP_CONNECT_UNIT, 0));
    EXPECT_EQ(KeepAlive(Sock(), 1), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(KeepAlive(Sock(), 2), 0u); // the first session never released, but went silent
    EXPECT_EQ(KeepAlive(Sock(), 1), 2u);
}

TEST_F(UnitWire, RefuseSessions) {
    m_options.refuseSessions = true;
    Serve();
    EXPECT_EQ(KeepAlive(Sock(), 1), 2u);
    EXPECT_EQ(KeepAlive(Sock(), 1), 2u);
}

TEST_F(UnitWire, FailAfterFailsEveryLaterCommand) {
    m_options.failAfter = 4;
    Serve();
    Put("/e-dict/x", "x");
    ASSERT_TRUE(Link(Sock(), 9));
    EXPECT_GE(Open("/e-dict/x", 0), 0);
    for (int i = 0; i < 3; ++i) {
        auto r = Exchange(Sock(), Block(usb::OP_READ, 0x00, 3, 8), {}, 8);
        EXPECT_TRUE(r.accepted);
        EXPECT_EQ(r.data.size(), 8u); // the data phase still has its length
        EXPECT_EQ(r.status, unit::kStatusInjected);
    }
    EXPECT_EQ(m_server->ExchangeCount(), 6);
    const auto log = m_server->ExchangeLog();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "43 len=9 -> 0/0");
    EXPECT_EQ(log[1], "42 len=0 -> 0/0");
    EXPECT_EQ(log[2], "25 len=10 -> 0/3");
    EXPECT_EQ(log[3], "26 len=8 -> 1/-1");
}

TEST_F(UnitWire, DropAfterDropsOnlyThatExchange) {
    m_options.dropAfter = 2;
    Serve();
    EXPECT_TRUE(Exchange(Sock(), Block(usb::OP_SD_CARD_DETECT, 0x80)).Done());
    auto r = Exchange(Sock(), Block(usb::OP_SD_CARD_DETECT, 0x80));
    EXPECT_TRUE(r.accepted);      // the command block was taken...
    EXPECT_FALSE(r.statusRead);   // ...and the connection went away
    EXPECT_TRUE(Exchange(Sock(), Block(usb::OP_SD_CARD_DETECT, 0x80)).Done());
    const auto log = m_server->ExchangeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "3A len=0 -> dropped");
}

TEST_F(UnitWire, DelayStillAnswers) {
    m_options.delayMs = 5;
    Serve();
    EXPECT_EQ(KeepAlive(Sock(), 4), 0u);
}

TEST_F(UnitWire, ParallelConnectionsEachGetTheirOwnAnswer) {
    Serve();
    ASSERT_TRUE(Link(Sock()));
    for (int i = 0; i < 8; ++i)
        Put("/e-dict/f" + std::to_string(i), std::string(100 + i, static_cast<char>('a' + i)));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 25; ++k) {
                const Bytes n = NarrowName("/e-dict/f" + std::to_string(i));
                const auto o = Exchange(Sock(), Block(usb::OP_OPEN, 0x80, 0, static_cast<DWORD>(n.size())), n);
                const auto r = Exchange(Sock(), Block(usb::OP_READ, 0x00, static_cast<WORD>(o.result), 200), {}, 200);
                const auto c = Exchange(Sock(), Block(usb::OP_CLOSE, 0x80, static_cast<WORD>(o.result)));
                if (o.Done() && r.Done() && c.Done() && r.result == 100u + i && r.data[0] == 'a' + i)
                    ++good;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good, 200);
    EXPECT_EQ(m_server->ExchangeCount(), 602);
}

TEST_F(UnitWire, MalformedFramesFailAndTheUnitServesOn) {
    Serve();
    ASSERT_TRUE(Link(Sock()));
    Put("/e-dict/x", "x");
    Bytes reply;
    // Command blocks refused outright: short, unknown opcode or sub-command,
    // wrong direction, a data phase of the wrong fixed size.
    {
        CWireConnection c(Sock());
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireCommand, 8, Bytes(8, 0x25)), reply));
        EXPECT_EQ(usb::GetU32(reply.data()), 1u);
    }
    const usb::TUsbCmdBlock refused[] = {Block(0x99, 0x80),
                                         Block(0x37, 0x80, 30),
                                         Block(usb::OP_READ, 0x80, 3, 4),
                                         Block(usb::OP_WRITE, 0x00, 3, 4),
                                         Block(usb::OP_WIDE_FILE, 0x80, usb::WF_OPEN_FILE, 5),
                                         Block(usb::OP_SD_READ_BLK, 0x00, 0, 511)};
    for (const auto& b : refused) {
        auto r = Exchange(Sock(), b);
        EXPECT_FALSE(r.accepted) << int(b.opcode) << "/" << b.word;
    }
    // Too long a data phase: taken, but the data phase moves nothing and the
    // status says the exchange broke the protocol.
    const usb::TUsbCmdBlock oversized[] = {
        Block(usb::OP_READ, 0x00, 3, usb::kChunkBytes + 1),
        Block(usb::OP_FILE_TO_SECTORS, 0x80, 0, 5, 0xFFFFFFFF),
        Block(usb::OP_WIDE_FILE, 0x80, usb::WF_MOVE_FILE, 1025, 2)};
    for (const auto& b : oversized) {
        auto r = Exchange(Sock(), b, b.direction == 0x80 ? Bytes(5, 'x') : Bytes{},
                          b.direction == 0x80 ? 0 : 64);
        EXPECT_TRUE(r.accepted) << int(b.opcode) << "/" << b.word;
        EXPECT_EQ(r.taken, 0u);
        EXPECT_TRUE(r.data.empty());
        EXPECT_EQ(r.status, unit::kStatusMalformed);
    }
    // Frames out of turn.
    {
        CWireConnection c(Sock()); // status without a command
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireStatus, 8), reply));
        ASSERT_EQ(reply.size(), 8u);
        EXPECT_NE(usb::GetU32(reply.data()), 0u);
    }
    {
        CWireConnection c(Sock()); // read before the name was written
        const Bytes n = NarrowName("/e-dict/x");
        ASSERT_TRUE(c.Ask(CommandFrame(Block(usb::OP_FILE_TO_SECTORS, 0x80, 0, static_cast<DWORD>(n.size()), 32)), reply));
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireRead, 4), reply));
        EXPECT_TRUE(reply.empty());
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireStatus, 8), reply));
        EXPECT_EQ(usb::GetU32(reply.data()), unit::kStatusMalformed);
    }
    {
        CWireConnection c(Sock()); // more data than the command takes, then a read of too much
        ASSERT_TRUE(c.Ask(CommandFrame(Block(usb::OP_WRITE_PARAM_DATA, 0x80, 0, 2, 1)), reply));
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireWrite, 5, Bytes(5, 1)), reply));
        EXPECT_EQ(usb::GetU32(reply.data()), 2u);
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireStatus, 8), reply));
        EXPECT_EQ(usb::GetU32(reply.data()), unit::kStatusMalformed);
        ASSERT_TRUE(c.Ask(CommandFrame(Block(usb::OP_GET_UNIT_VERSION, 0x00, 0, 10)), reply));
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireRead, 20), reply));
        EXPECT_EQ(reply.size(), 10u);
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireStatus, 8), reply));
        EXPECT_EQ(usb::GetU32(reply.data()), unit::kStatusMalformed);
    }
    // Names without terminators: a non-zero status, never a file.
    const Bytes noZero = {'/', 'e', '-', 'd', 'i', 'c', 't', '/', 'x'};
    auto r = Exchange(Sock(), Block(usb::OP_OPEN, 0x80, 0, 9), noZero);
    EXPECT_EQ(r.status, unit::kStatusMalformed);
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_OPEN_FILE, 4), {'x', 0, 'y', 0});
    EXPECT_EQ(r.status, unit::kStatusMalformed);
    // A written phase shorter than the block said: the command never runs.
    r = Exchange(Sock(), Block(usb::OP_OPEN, 0x80, 0x0101, 20), NarrowName("/e-dict/short"));
    EXPECT_EQ(r.status, unit::kStatusMalformed);
    EXPECT_FALSE(std::filesystem::exists(Root() + "/e-dict/short"));
    // Unknown frame kinds and frames beyond the limit close the connection.
    for (const Bytes& f : {Frame(9, 0), Frame(plat::wire::kWireWrite, plat::wire::kMaxFramePayload + 1)}) {
        CWireConnection c(Sock());
        ASSERT_TRUE(c.Send(f));
        EXPECT_FALSE(c.Reply(reply));
    }
    // Frames split into single bytes are reassembled.
    {
        CWireConnection c(Sock());
        for (BYTE b : CommandFrame(Block(usb::OP_SD_CARD_DETECT, 0x80)))
            ASSERT_TRUE(c.Send(Bytes{b}));
        ASSERT_TRUE(c.Reply(reply));
        EXPECT_EQ(usb::GetU32(reply.data()), 0u);
        ASSERT_TRUE(c.Ask(Frame(plat::wire::kWireStatus, 8), reply));
        EXPECT_EQ(usb::GetU32(reply.data()), 0u);
    }
    EXPECT_GE(Open("/e-dict/x", 0), 0);
}

// Random and mangled frame streams through the in-process entry point: the
// parser must answer or close, never crash, and the unit must still work.
TEST(UnitFrames, GarbageStreamsNeverBreakTheUnit) {
    char tmpl[] = "/tmp/vardelin-unit-garbage-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    std::filesystem::create_directories(root + "/e-dict/sub");
    std::ofstream(root + "/e-dict/a.txt") << "hello";
    unit::TUnitOptions o;
    o.root = root;
    unit::CUnitCore core(o);
    std::string error;
    ASSERT_TRUE(core.Init(error)) << error;

    std::mt19937 rng(20240611);
    const auto byte = [&] { return static_cast<BYTE>(rng()); };
    const BYTE opcodes[] = {0x25, 0x26, 0x27, 0x28, 0x29, 0x30, 0x34, 0x35, 0x37, 0x38, 0x39,
                            0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x40, 0x41, 0x42, 0x43, 0x00, 0xFF};
    for (int round = 0; round < 400; ++round) {
        Bytes stream;
        const int frames = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < frames; ++i) {
            switch (rng() % 6) {
            case 0: { // plausible command block with random fields
                usb::TUsbCmdBlock b{opcodes[rng() % std::size(opcodes)], static_cast<BYTE>(rng() % 2 ? 0x80 : 0),
                                    static_cast<WORD>(rng() % 40), static_cast<DWORD>(rng() % 700),
                                    static_cast<DWORD>(rng() % 300), static_cast<DWORD>(rng() % 4)};
                const Bytes f = CommandFrame(b);
                stream.insert(stream.end(), f.begin(), f.end());
                break;
            }
            case 1: { // write of random bytes, sometimes a path
                Bytes p(rng() % 64);
                for (auto& c : p)
                    c = byte();
                if (rng() % 2)
                    p = rng() % 2 ? NarrowName("/e-dict/a.txt") : WideName(u"/e-dict/*.*");
                const Bytes f = Frame(plat::wire::kWireWrite, static_cast<DWORD>(p.size()), p);
                stream.insert(stream.end(), f.begin(), f.end());
                break;
            }
            case 2: {
                const Bytes f = Frame(plat::wire::kWireRead, rng() % 2000);
                stream.insert(stream.end(), f.begin(), f.end());
                break;
            }
            case 3: {
                const Bytes f = Frame(plat::wire::kWireStatus, rng() % 3 ? 8 : rng());
                stream.insert(stream.end(), f.begin(), f.end());
                break;
            }
            case 4: { // raw garbage
                for (int k = static_cast<int>(rng() % 40); k > 0; --k)
                    stream.push_back(byte());
                break;
            }
            default: // a frame cut short
                if (!stream.empty())
                    stream.resize(stream.size() - rng() % stream.size());
                break;
            }
        }
        if (rng() % 4 == 0 && !stream.empty()) // flip a few bytes
            for (int k = 0; k < 3; ++k)
                stream[rng() % stream.size()] ^= byte();
        unit::FeedFrames(core, stream.data(), stream.size());
    }
    // The unit still answers a plain exchange once a session has the link again.
    const Bytes n = NarrowName("/e-dict/a.txt");
    Bytes s;
    for (const Bytes& f :
         {CommandFrame(Block(usb::OP_RELEASE, 0)), Frame(plat::wire::kWireStatus, 8),
          CommandFrame(Block(usb::OP_KEEP_CONNECTION, 0, 0, 7)), Frame(plat::wire::kWireStatus, 8),
          CommandFrame(Block(usb::OP_CONNECT_UNIT, 0)), Frame(plat::wire::kWireStatus, 8)})
        s.insert(s.end(), f.begin(), f.end());
    unit::FeedFrames(core, s.data(), s.size());
    s = CommandFrame(Block(usb::OP_FILE_TO_SECTORS, 0x80, 0, static_cast<DWORD>(n.size()), 32));
    for (const Bytes& f : {Frame(plat::wire::kWireWrite, static_cast<DWORD>(n.size()), n),
                           Frame(plat::wire::kWireRead, 4), Frame(plat::wire::kWireStatus, 8)})
        s.insert(s.end(), f.begin(), f.end());
    const Bytes out = unit::FeedFrames(core, s.data(), s.size());
    // Replies: command (4+4), write (4+4), read (4+4), status (4+8).
    ASSERT_EQ(out.size(), 36u);
    EXPECT_EQ(usb::GetU32(&out[4]), 0u);
    EXPECT_EQ(out[20], 0x01);
    EXPECT_EQ(usb::GetU32(&out[28]), 0u);
    EXPECT_EQ(usb::GetU32(&out[32]), 1u);
    std::filesystem::remove_all(root);
}

TEST_F(UnitWire, SocketFolderRules) {
    // A folder others may write to is refused.
    const std::string open = m_tmp + "/open";
    mkdir(open.c_str(), 0777);
    chmod(open.c_str(), 0777);
    m_options.socketDir = open;
    unit::CUnitServer refused(m_options);
    EXPECT_FALSE(refused.Start());
    EXPECT_NE(refused.LastError().find("writable"), std::string::npos);

    // Only the last folder is made, never missing parents.
    m_options.socketDir = m_tmp + "/missing/here";
    unit::CUnitServer orphan(m_options);
    EXPECT_FALSE(orphan.Start());
    EXPECT_NE(orphan.LastError().find("No such file or directory"), std::string::npos) << orphan.LastError();
    EXPECT_FALSE(std::filesystem::exists(m_tmp + "/missing"));

    // A missing folder is made 0700.
    m_options.socketDir = m_tmp + "/made";
    Serve();
    struct stat st {};
    ASSERT_EQ(stat(m_options.socketDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second unit on the same live socket is refused.
    unit::CUnitServer twin(m_options);
    EXPECT_FALSE(twin.Start());
    // Stop removes the socket; a stale socket is replaced; a plain file is not.
    const std::string path = Sock();
    m_server->Stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(fd); // bound, never listening: stale
    }
    ASSERT_TRUE(m_server->Start()) << m_server->LastError();
    EXPECT_TRUE(Exchange(path, Block(usb::OP_SD_CARD_DETECT, 0x80)).Done());
    m_server->Stop();
    std::ofstream(path) << "not a socket";
    EXPECT_FALSE(m_server->Start());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(UnitWire, ProgramServesUntilSignalled) {
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    const std::string sockDir = m_tmp + "/sock";
    std::vector<std::string> args = {VARDELIN_UNIT_PROGRAM, "--root", Root(), "--socket-dir", sockDir, "--index", "5"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VARDELIN_UNIT_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    std::string line;
    char ch;
    while (read(pipeFd[0], &ch, 1) == 1 && ch != '\n')
        line.push_back(ch);
    const std::string sock = sockDir + "/edict5";
    EXPECT_EQ(line, "vardelin-unit: serving " + Root() + " on " + sock);
    EXPECT_EQ(Exchange(sock, Block(usb::OP_KEEP_CONNECTION, 0, 0, 42)).result, 0u);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(sock));
    EXPECT_EQ(read(pipeFd[0], &ch, 1), 0); // exactly one line
    close(pipeFd[0]);
}

} // namespace
