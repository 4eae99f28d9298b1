// What a strict unit refuses and a lenient one lets pass: handles used with the
// other family's commands, file commands outside a connected link, open flags
// taken literally, malformed and oversized data phases. Then a folder swapped
// for a link to an outside folder while reads and creates run over the wire.
#include "WireClient.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Drives a served unit through its socket and reduces each exchange to a short text. The main test
// runs every case from Cases() on a freshly restarted server, first strict and then lenient, and
// compares the text with that mode's expected value. Each case is a lambda that links, opens and
// exchanges command blocks through the fixture's helpers. Seen and Moved turn each exchange into
// that text. Other tests cover card listings and top-folder attributes, race a folder swapper
// against three client threads, and spawn the program itself; environ is declared so posix_spawn
// can hand the child this process's environment.
extern char** environ;

using namespace unittest;

namespace {

// Fixture whose helpers all go through the fixture's socket; Restart rebuilds the server, so any
// handle or link from an earlier case is gone.
class UnitStrict : public CUnitFixture {
protected:
    /// One case: runs on a fresh unit and tells what it saw.
    struct TCase {
        // Label printed with a failed expectation, together with the mode.
        std::string what;
        // Built by Cases() and called only after the test has reset the files and restarted the
        // server, so it may assume a fresh unit.
        std::function<std::string()> run;
        std::string strict;  // what a strict unit gives
        std::string lenient; // what a lenient unit gives
    };

    /// A fresh unit with the fixture's options and the given lapse.
    void Restart(unsigned lapseMs = 10000) {
        // The old server is dropped before Serve() builds a new one from m_options, so lenient and
        // sessionLapseMs set beforehand take effect.
        m_server.reset();
        m_options.sessionLapseMs = lapseMs;
        Serve();
    }

    /// "status/result" of an exchange (result signed), "refused" when the block was not taken.
    static std::string Seen(const TExchangeResult& r) {
        if (!r.accepted)
            return "refused";
        // For example, status 0 with result 0xFFFFFFFF gives "0/-1", because Result() reads the
        // result as signed.
        return std::to_string(r.status) + "/" + std::to_string(r.Result());
    }
    /// The bytes the data phase moved, then Seen.
    static std::string Moved(const TExchangeResult& r) {
        if (!r.accepted)
            return "refused";
        // Bytes taken from a write phase plus bytes received from a read phase; an oversized read
        // that moves nothing gives "0 2/-1".
        return std::to_string(r.taken + r.data.size()) + " " + Seen(r);
    }

    // Exchanges one block on the fixture's socket, sending write as the data phase and reading up
    // to readBytes back.
    TExchangeResult Run(const usb::TUsbCmdBlock& b, const Bytes& write = {}, DWORD readBytes = 0) {
        return Exchange(Sock(), b, write, readBytes);
    }

    std::vector<TCase> Cases();
};

// 13 characters, so the 8-bit name with its terminator is 14 bytes, and the UTF-16 name is 28
// bytes.
constexpr const char* kFile = "/e-dict/f.bin";
constexpr const char16_t* kWideFile = u"/e-dict/f.bin";

std::vector<UnitStrict::TCase> UnitStrict::Cases() {
    std::vector<TCase> cases;
    // The link's failure is only recorded, so the case still runs and its text shows what
    // followed.
    const auto narrowHandle = [this] {
        EXPECT_TRUE(Link(Sock()));
        return static_cast<DWORD>(Open(kFile, 0x0002));
    };
    const auto wideHandle = [this] {
        EXPECT_TRUE(Link(Sock()));
        return static_cast<DWORD>(WideOpen(kWideFile, usb::WF_MODE_READ_WRITE));
    };

    // A handle opened by 8-bit name under the wide commands that take a handle.
    struct TWide {
        WORD sub;
        BYTE direction;
        DWORD length;
        DWORD readBytes;
        const char* strict;
        const char* lenient;
    };
    // Lenient values follow from the 10-byte "0123456789" put before each case: size 10, a read of
    // 4 gives 4, a seek to 3 gives 3.
    const TWide wideOnNarrow[] = {
        {usb::WF_GET_FILE_SIZE, 0x00, 4, 4, "0/-1", "0/10"},
        {usb::WF_READ_FILE, 0x00, 4, 4, "0/0", "0/4"},
        {usb::WF_WRITE_FILE, 0x80, 2, 0, "0/0", "0/2"},
        {usb::WF_CLOSE_FILE, 0x80, 0, 0, "0/0", "0/1"},
        {usb::WF_SEEK, 0x80, 3, 0, "0/-1", "0/3"},
        {usb::WF_GET_RECORD, 0x00, 24, 24, "0/0", "0/1"},
    };
    // One case per entry; the 8-bit handle goes in the field the wide commands read a handle from.
    for (const TWide& w : wideOnNarrow)
        cases.push_back(
            {"8-bit handle under 37/" + std::to_string(w.sub),
             [=, this] {
                 const DWORD h = narrowHandle();
                 // Only the write carries a payload: w.length bytes of 'a'.
                 const Bytes data = w.sub == usb::WF_WRITE_FILE ? Bytes(w.length, 'a') : Bytes{};
                 return Seen(Run(Block(usb::OP_WIDE_FILE, w.direction, w.sub, w.length, h), data,
                                 w.readBytes));
             },
             w.strict, w.lenient});

    // A handle opened by UTF-16 name under the 8-bit file commands and the paged commands.
    struct TNarrow {
        BYTE opcode;
        BYTE direction;
        DWORD length;
        Bytes write;
        DWORD readBytes;
        const char* lenient;
    };
    // Every entry expects "0/-1" from a strict unit; the lenient values follow the 10-byte file,
    // such as 10 sectors reported back for one requested.
    const TNarrow narrowOnWide[] = {
        {usb::OP_READ, 0x00, 4, {}, 4, "0/4"},
        {usb::OP_WRITE, 0x80, 2, {'a', 'b'}, 0, "0/2"},
        {usb::OP_LSEEK, 0x80, 3, {}, 0, "0/3"},
        {usb::OP_CLOSE, 0x80, 0, {}, 0, "0/0"},
        {usb::OP_READ_PHY_SECT, 0x00, 1, {}, 512, "0/10"},
        {usb::OP_WRITE_PHY_SECT, 0x80, 1, Bytes(512, 'p'), 0, "0/512"},
    };
    for (const TNarrow& n : narrowOnWide) {
        char name[40];
        // The opcode prints as two hex digits, such as "UTF-16 handle under 25" style labels; 40
        // bytes holds the longest label.
        std::snprintf(name, sizeof name, "UTF-16 handle under %02X", n.opcode);
        cases.push_back({name,
                         [=, this] {
                             const DWORD h = wideHandle();
                             return Seen(
                                 Run(Block(n.opcode, n.direction, static_cast<WORD>(h), n.length),
                                     n.write, n.readBytes));
                         },
                         "0/-1", n.lenient});
    }

    // Commands by name outside a connected link: never claimed, claimed but not
    // connected, after the release, after the session lapsed.
    struct TNamed {
        const char* what;
        std::function<TExchangeResult()> run;
        const char* strict;
        const char* lenient;
    };
    // Built once, outside the lambdas, which copy them.
    const Bytes narrowName = NarrowName(kFile);
    const Bytes wideName = WideName(kWideFile);
    // The create-folder entry expects result 0 from a strict unit rather than -1; every other
    // entry expects -1.
    const TNamed named[] = {
        {"25 open", [=, this] { return Run(Block(usb::OP_OPEN, 0x80, 0, 14), narrowName); }, "0/-1",
         "0/3"},
        {"37/12 open",
         [=, this] { return Run(Block(usb::OP_WIDE_FILE, 0x80, usb::WF_OPEN_FILE, 28), wideName); },
         "0/-1", "0/3"},
        {"38 sector map",
         [=, this] { return Run(Block(usb::OP_FILE_TO_SECTORS, 0x80, 0, 14, 32), narrowName, 4); },
         "0/-1", "0/1"},
        {"37/9 attributes",
         [=, this] {
             // Block length 28 is the UTF-16 name with its terminator.
             return Run(Block(usb::OP_WIDE_FILE, 0x80, usb::WF_GET_FILE_ATTRIBUTES, 28), wideName);
         },
         "0/-1", "0/32"},
        {"37/5 find-first",
         [=, this] {
             return Run(Block(usb::OP_WIDE_FILE, 0x80, usb::WF_FIND_FIRST_FILE, 28), wideName,
                        usb::kFindRecordBytes);
         },
         "0/-1", "0/1"},
        {"37/1 create folder",
         [this] {
             // "/e-dict/d" is 9 characters, so 10 UTF-16 units with the terminator, 20 bytes; the
             // test removes this folder before each case.
             const Bytes n = WideName(u"/e-dict/d");
             return Run(Block(usb::OP_WIDE_FILE, 0x80, usb::WF_CREATE_DIRECTORY, 20), n);
         },
         "0/0", "0/1"},
        {"3A card detect", [this] { return Run(Block(usb::OP_SD_CARD_DETECT, 0x80)); }, "0/-1",
         "0/0"},
    };
    struct TState {
        const char* what;
        std::function<void()> enter;
    };
    // Each enter runs on the freshly restarted unit before the named command is sent.
    const TState states[] = {
        {"never claimed", [] {}},
        {"claimed only", [this] { Run(Block(usb::OP_KEEP_CONNECTION, 0, 0, 4242)); }},
        {"after 41",
         [this] {
             EXPECT_TRUE(Link(Sock()));
             // Links first, then releases, so the command that follows comes after a link that has
             // ended.
             Run(Block(usb::OP_RELEASE, 0));
         }},
        {"after a lapse",
         [this] {
             // (A slow machine may let the session lapse before 0x42: not linked either way.)
             Restart(60);
             // The 150 ms sleep outlasts the 60 ms lapse, so the session has lapsed when the
             // command is sent.
             Link(Sock());
             std::this_thread::sleep_for(std::chrono::milliseconds(150));
         }},
    };
    // 4 states times 7 commands gives 28 cases.
    for (const TState& st : states)
        for (const TNamed& n : named)
            cases.push_back({std::string(n.what) + ", " + st.what,
                             [=] {
                                 st.enter();
                                 return Seen(n.run());
                             },
                             n.strict, n.lenient});

    // Open flags as the C run-time bits: only 0x0200 truncates.
    const auto writeAb = [this](WORD flags) {
        EXPECT_TRUE(Link(Sock()));
        const std::int32_t h = Open(kFile, flags);
        Run(Block(usb::OP_WRITE, 0x80, static_cast<WORD>(h), 2), {'a', 'b'});
        Close(h);
        return Get(kFile);
    };
    // Without 0x0200 a strict unit keeps the rest of "0123456789", giving "ab23456789"; a lenient
    // unit truncates anyway.
    cases.push_back({"8101 on a longer file", [=] { return writeAb(0x8101); }, "ab23456789", "ab"});
    cases.push_back({"8301 on a longer file", [=] { return writeAb(0x8301); }, "ab", "ab"});
    cases.push_back({"8001 (no create bit) on a missing file",
                     [this] {
                         EXPECT_TRUE(Link(Sock()));
                         // The open's handle as text, so a refused open reads "-1".
                         return std::to_string(Open("/e-dict/missing.bin", 0x8001));
                     },
                     "-1", "-1"});

    // Malformed data phases.
    cases.push_back(
        {"status before the whole reply was read",
         [=, this] {
             // The handle is opened on a connection of its own, before the raw connection below is
             // made.
             const DWORD h = narrowHandle();
             CWireConnection c(Sock());
             Bytes reply;
             // Asks to read 8 bytes, takes only 4 through a read frame, then asks for the status
             // at once.
             c.Ask(CommandFrame(Block(usb::OP_READ, 0x00, static_cast<WORD>(h), 8)), reply);
             c.Ask(Frame(plat::wire::kWireRead, 4), reply);
             c.Ask(Frame(plat::wire::kWireStatus, 8), reply);
             // The status reply is two 32-bit words, the status and the signed result; any other
             // size gives "no status".
             return reply.size() == 8 ? std::to_string(usb::GetU32(reply.data())) + "/" +
                                            std::to_string(static_cast<std::int32_t>(
                                                usb::GetU32(reply.data() + 4)))
                                      : "no status";
         },
         "2/-1", "0/8"});
    // Appends bytes after a name that is already terminated, without changing the declared name.
    const auto trailing = [](Bytes name, const Bytes& extra) {
        name.insert(name.end(), extra.begin(), extra.end());
        return name;
    };
    cases.push_back({"bytes after the 8-bit name's terminator",
                     [=, this] {
                         EXPECT_TRUE(Link(Sock()));
                         // 14-byte name plus 3 trailing bytes gives 17.
                         return Seen(Run(Block(usb::OP_OPEN, 0x80, 0, 17),
                                         trailing(narrowName, {'x', 'y', 'z'})));
                     },
                     "2/-1", "0/3"});
    cases.push_back({"bytes after the UTF-16 name's terminator",
                     [=, this] {
                         EXPECT_TRUE(Link(Sock()));
                         // 28-byte name plus one trailing UTF-16 unit gives 30.
                         return Seen(Run(Block(usb::OP_WIDE_FILE, 0x80, usb::WF_OPEN_FILE, 30),
                                         trailing(wideName, {'x', 0})));
                     },
                     "2/-1", "0/3"});
    cases.push_back({"bytes after the sector map's name",
                     [=, this] {
                         EXPECT_TRUE(Link(Sock()));
                         // 14-byte name plus one trailing byte gives 15.
                         return Seen(Run(Block(usb::OP_FILE_TO_SECTORS, 0x80, 0, 15, 32),
                                         trailing(narrowName, {'x'}), 4));
                     },
                     "2/-1", "0/1"});

    // Oversized data phases: taken, nothing moved, status 2 (a lenient unit refuses the block).
    cases.push_back(
        {"read of 153601 bytes",
         [=, this] {
             const DWORD h = narrowHandle();
             // One byte over kChunkBytes (153601 in the label, so a chunk is 153600), while only a
             // chunk is read back.
             return Moved(Run(Block(usb::OP_READ, 0x00, static_cast<WORD>(h), usb::kChunkBytes + 1),
                              {}, usb::kChunkBytes));
         },
         "0 2/-1", "refused"});
    cases.push_back({"301 sectors",
                     [=, this] {
                         // 301 sectors of 512 bytes is 154112 bytes, more than a chunk.
                         const DWORD h = narrowHandle();
                         return Moved(
                             Run(Block(usb::OP_READ_PHY_SECT, 0x00, static_cast<WORD>(h), 301), {},
                                 usb::kChunkBytes));
                     },
                     "0 2/-1", "refused"});
    cases.push_back(
        {"two-path payload of 1025 bytes",
         [this] {
             EXPECT_TRUE(Link(Sock()));
             // The 1025-byte payload is filled with the byte 8 and carries no real paths.
             return Moved(
                 Run(Block(usb::OP_WIDE_FILE, 0x80, usb::WF_MOVE_FILE, 1025, 2), Bytes(1025, 8)));
         },
         "0 2/-1", "refused"});
    return cases;
}

TEST_F(UnitStrict, RefusesWhatARealUnitMayRefuseAndLenientLetsItPass) {
    // Cases() is rebuilt for each mode, after lenient is set, and each case gets its own fresh
    // unit.
    for (const bool lenient : {false, true}) {
        m_options.lenient = lenient;
        for (const TCase& c : Cases()) {
            // Put, the two removals and Restart return files and server to the same start for
            // every case, so cases never depend on each other.
            Put(kFile, "0123456789");
            std::filesystem::remove_all(Root() + "/e-dict/d");
            std::filesystem::remove(Root() + "/e-dict/missing.bin");
            Restart();
            EXPECT_EQ(c.run(), lenient ? c.lenient : c.strict)
                << c.what << (lenient ? " (lenient)" : " (strict)");
        }
    }
}

// Lists the card's top folder and sets attributes on the top folders, which must be ignored, then
// on a folder inside, which must take them.
TEST_F(UnitStrict, CardListingHasNoParentAndTopFoldersKeepTheirAttributes) {
    const std::string card = m_tmp + "/card";
    std::filesystem::create_directories(card + "/User");
    // The card holds only "User", so it must be the first entry and find-next must report no more.
    m_options.sdRoot = card;
    Serve();
    ASSERT_TRUE(Link(Sock()));
    auto r = Wide(usb::WF_FIND_FIRST_FILE, u"/mnt/extsd/*", 0, usb::kFindRecordBytes);
    ASSERT_EQ(r.status, 0u);
    ASSERT_NE(r.Result(), -1);
    EXPECT_EQ(usb::GetU16(&r.data[usb::kFindName]), u'U')
        << "the card's top folder lists no \".\" or \"..\"";
    const DWORD h = r.result;
    // Find-next on the handle find-first returned; result 0 means no further entry.
    r = Run(Block(usb::OP_WIDE_FILE, 0x00, usb::WF_FIND_NEXT_FILE, 592, h), {}, 592);
    EXPECT_EQ(r.result, 0u);

    struct stat before {
    }, after{};
    // Root's mode is compared before and after, so any change to the top folder shows.
    ASSERT_EQ(stat(Root().c_str(), &before), 0);
    for (const char16_t* top : {u"/", u"\\", u"/mnt/extsd"})
        EXPECT_EQ(Wide(usb::WF_SET_FILE_ATTRIBUTES, top, 0x01).result, 0u);
    ASSERT_EQ(stat(Root().c_str(), &after), 0);
    EXPECT_EQ(before.st_mode, after.st_mode);
    ASSERT_EQ(stat(card.c_str(), &after), 0);
    // The card folder must still be writable by its owner after the same attribute was set on
    // "/mnt/extsd".
    EXPECT_TRUE(after.st_mode & S_IWUSR);
    // A folder inside still takes them.
    EXPECT_EQ(Wide(usb::WF_SET_FILE_ATTRIBUTES, u"/e-dict", 0x01).result, 1u);
    EXPECT_EQ(Wide(usb::WF_SET_FILE_ATTRIBUTES, u"/e-dict", 0x20).result, 1u);
}

// A local process swaps a served folder for a link to an outside folder, back
// and forth, while reads and creates run over the wire: whatever the timing,
// no read gives the outside file and nothing is created or changed outside.
TEST_F(UnitStrict, FolderSwappedForALinkNeverLeadsOutside) {
    // The outside folder lives in the system temp area, not under the served root, so nothing
    // served reaches it except through the swapped link.
    char tmpl[] = "/tmp/vardelin-unit-swap-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string outside = tmpl;
    std::ofstream(outside + "/in.txt") << "OUTSIDE";
    const std::string folder = Root() + "/e-dict/sw";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/in.txt") << "inside";
    Serve();
    ASSERT_TRUE(Link(Sock()));

    // Absolute and relative links, in turn.
    const std::string relative = std::filesystem::relative(outside, Root() + "/e-dict").string();
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        // Each state lasts a random 0 to 199 microseconds, so that both get their
        // share of the exchanges, and the swaps fall anywhere within them.
        std::mt19937 rng(7);
        const auto pause = [&] {
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
        };
        // Stop is checked only at the loop's top, so a swap once begun always ends with the real
        // folder back in place.
        for (int i = 0; !stop; ++i) {
            // If the rename fails the swap is skipped and retried, so no link is made over a
            // missing folder.
            if (rename(folder.c_str(), (folder + ".real").c_str()) != 0)
                continue;
            // Odd passes link to the absolute path, even passes to the relative one.
            symlink(i % 2 ? outside.c_str() : relative.c_str(), folder.c_str());
            pause();
            unlink(folder.c_str());
            rename((folder + ".real").c_str(), folder.c_str());
            ++swaps;
            pause();
        }
    });

    std::atomic<int> insideReads{0}, outsideReads{0}, created{0};
    std::vector<std::thread> clients;
    // Three clients, each for 1.5 s, race the swapper with opens, reads and creates.
    for (int t = 0; t < 3; ++t) {
        clients.emplace_back([&, t] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            for (int k = 0; std::chrono::steady_clock::now() < until; ++k) {
                const Bytes n = NarrowName("/e-dict/sw/in.txt");
                const auto o =
                    Exchange(Sock(), Block(usb::OP_OPEN, 0x80, 0, static_cast<DWORD>(n.size())), n);
                // Only an open that finished with a handle leads to a read; a refused open counts
                // neither way.
                if (o.Done() && o.Result() >= 0) {
                    const auto r = Exchange(
                        Sock(), Block(usb::OP_READ, 0x00, static_cast<WORD>(o.result), 16), {}, 16);
                    const std::string got(r.data.begin(),
                                          r.data.begin() + std::min<std::size_t>(r.result, 16));
                    // Anything read other than "inside", an empty read included, counts as an
                    // outside read.
                    ++(got == "inside" ? insideReads : outsideReads);
                    Exchange(Sock(), Block(usb::OP_CLOSE, 0x80, static_cast<WORD>(o.result)));
                }
                // A create, by 8-bit name and by UTF-16 name in turn.
                const std::string name =
                    "/e-dict/sw/new-" + std::to_string(t) + "-" + std::to_string(k);
                std::int32_t h;
                // Odd passes create by 8-bit name with 0x0301, even passes by UTF-16 name in write
                // mode; each handle is closed by the same family's command.
                if (k % 2) {
                    const Bytes c = NarrowName(name);
                    h = Exchange(Sock(),
                                 Block(usb::OP_OPEN, 0x80, 0x0301, static_cast<DWORD>(c.size())), c)
                            .Result();
                } else {
                    const Bytes c = WideName(std::u16string(name.begin(), name.end()));
                    h = Exchange(Sock(),
                                 Block(usb::OP_WIDE_FILE, 0x80, usb::WF_OPEN_FILE,
                                       static_cast<DWORD>(c.size()), usb::WF_MODE_WRITE),
                                 c)
                            .Result();
                }
                if (h >= 0) {
                    ++created;
                    if (k % 2)
                        Exchange(Sock(), Block(usb::OP_CLOSE, 0x80, static_cast<WORD>(h)));
                    else
                        Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_CLOSE_FILE, 0,
                                               static_cast<DWORD>(h)));
                }
            }
        });
    }
    for (auto& c : clients)
        c.join();
    // Set only after the clients finish, so the swapping covers their whole run.
    stop = true;
    swapper.join();

    EXPECT_EQ(outsideReads.load(), 0);
    EXPECT_GT(insideReads.load(), 0) << "the reads ran between the swaps";
    EXPECT_GT(created.load(), 0);
    EXPECT_GT(swaps.load(), 0);
    std::vector<std::string> names;
    // Only "in.txt" may be listed: any created file there would mean a create went through the
    // link.
    for (const auto& e : std::filesystem::directory_iterator(outside))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"in.txt"}) << "nothing was created outside";
    std::ifstream in(outside + "/in.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "OUTSIDE");
    // Safe to remove once the swapper has joined, because its last pass restored the real folder.
    std::filesystem::remove_all(outside);
}

} // namespace

namespace {

// The program: strict unless started with --lenient; --session-lapse-ms 0 is accepted.
TEST_F(UnitStrict, ProgramIsStrictUnlessToldLenient) {
    Put(kFile, "0123456789");
    const std::string sockDir = m_tmp + "/sock";
    for (const bool lenient : {false, true}) {
        // The socket name used below, "edict6", follows "--index 6"; a lapse of 0 must not stop
        // the program from starting.
        std::vector<std::string> args = {
            VARDELIN_UNIT_PROGRAM, "--root", Root(), "--socket-dir", sockDir, "--index", "6",
            "--session-lapse-ms",  "0"};
        if (lenient)
            args.push_back("--lenient");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end; its copy of the read end is
        // closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, VARDELIN_UNIT_PROGRAM, &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end, so read sees end of file if the child exits before
        // writing a newline, and the loop ends.
        close(out[1]);
        char ch;
        // Waits for the program's first output line before connecting to its socket.
        while (read(out[0], &ch, 1) == 1 && ch != '\n') {
        }
        close(out[0]);
        const Bytes n = NarrowName(kFile);
        const auto r = Exchange(sockDir + "/edict6",
                                Block(usb::OP_OPEN, 0x80, 0, static_cast<DWORD>(n.size())), n);
        // A strict program refuses an open before any link; a lenient one gives handle 3.
        EXPECT_EQ(Seen(r), lenient ? "0/3" : "0/-1") << "an open before any link";
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // SIGTERM must end the program with exit status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
