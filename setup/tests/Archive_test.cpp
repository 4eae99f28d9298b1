// The installer archive: CRC, type rules, the three checks and extraction.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "SetupTestSupport.h"
#include "setup/Archive.h"

using namespace setup;
using setuptest::Item;
using setuptest::ScratchDir;

namespace {

// Keeps every event in arrival order so the tests can compare whole sequences.
struct Recorder {
    std::vector<int> progress;
    std::vector<std::string> log;
    std::vector<std::string> warnings;
    // The callbacks capture this, so the Recorder must outlive every reader handed them.
    TArchiveEvents Events() {
        TArchiveEvents e;
        e.progress = [this](int p) { progress.push_back(p); };
        e.log = [this](const std::string& s) { log.push_back(s); };
        e.warn = [this](const std::string& s) { warnings.push_back(s); };
        return e;
    }
};

// EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function returning a value;
// a failure is reported and the test goes on with whatever was built.
std::vector<std::uint8_t> Build(const std::vector<TPackItem>& items, const char* version = "V1.0") {
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(BuildArchive(items, out, error, version)) << error;
    return out;
}

} // namespace

TEST(ArchiveCrc, StandardCheckValueAndResidue) {
    const char* check = "123456789";
    EXPECT_EQ(Crc16X25(reinterpret_cast<const std::uint8_t*>(check), 9), 0x906E);
    const std::vector<std::uint8_t> archive = Build({Item("a.txt", "hello")});
    // The archive ends in its own CRC, so running the CRC over every byte including it lands on
    // the constant residue 0xF0B8 whatever the contents.
    EXPECT_EQ(CrcUpdate(0xFFFF, archive.data(), archive.size()), 0xF0B8);
}

TEST(ArchiveRules, TypeKindTable) {
    struct Case {
        int type, kind;
        EntryTarget target;
        bool counts;
    };
    // Read off the table: type 0 goes to the destination on every kind shown; type 3 does on kinds
    // 3 and 5 but not 4; types 1, 4 and 5 matching the kind go to the system folder; every other
    // pair is skipped, and only destination entries count for progress.
    const Case cases[] = {
        {0, 0, EntryTarget::Destination, true},   {0, 4, EntryTarget::Destination, true},
        {3, 5, EntryTarget::Destination, true},   {3, 3, EntryTarget::Destination, true},
        {3, 4, EntryTarget::Skip, false},         {5, 5, EntryTarget::SystemFolder, false},
        {1, 1, EntryTarget::SystemFolder, false}, {2, 1, EntryTarget::Skip, false},
        {4, 4, EntryTarget::SystemFolder, false}, {6, 6, EntryTarget::Skip, false},
        {1, 0, EntryTarget::Skip, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetOf(c.type, c.kind), c.target) << c.type << "/" << c.kind;
        EXPECT_EQ(CountsForProgress(c.type, c.kind), c.counts) << c.type << "/" << c.kind;
    }
}

TEST(ArchiveRules, NamesInTheSystemFolderAndSafeNames) {
    // The system-folder name drops everything through the last '%' and the one character after it,
    // so x%1drv.sys gives drv.sys, and drv%1 leaves nothing.
    EXPECT_EQ(SystemFolderName("usbdrv.sys"), "usbdrv.sys");
    EXPECT_EQ(SystemFolderName("x%1drv.sys"), "drv.sys");
    EXPECT_EQ(SystemFolderName("a%b%cdrv.sys"), "drv.sys");
    EXPECT_EQ(SystemFolderName("drv%"), "");
    EXPECT_EQ(SystemFolderName("drv%1"), "");
    // Only the whole names . and .. are refused for their dots; a..b and .hidden pass, while any
    // '/', '\' or newline fails.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd", "a\\b", "a\nb"})
        EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
    for (const char* good : {"VARDELIN", "a..b", "辞書.txt", ".hidden"})
        EXPECT_TRUE(IsSafeEntryName(good)) << good;
}

TEST(ArchiveChecks, SignatureAndVersion) {
    ScratchDir dir;
    struct Case {
        const char* version;
        const char* signature;
        int sig, ver;
    };
    // Versions up to V1.0 pass and later ones fail; the signature is written over the first four
    // bytes after building.
    const Case cases[] = {{"V1.0", "QM27", 1, 1},
                          {"V0.9", "QM27", 1, 1},
                          {"V1.1", "QM27", 1, 0},
                          {"V2.0", "QM27", 1, 0},
                          {"V1.0", "QM28", 0, 1}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> archive = Build({Item("a", "x")}, c.version);
        std::memcpy(archive.data(), c.signature, 4);
        setuptest::WriteBytes(dir / "t.cab", archive);
        Recorder r;
        CArchiveReader reader(dir / "t.cab", r.Events());
        EXPECT_EQ(reader.CheckSignature(), c.sig) << c.signature;
        EXPECT_EQ(reader.CheckVersion(), c.ver) << c.version;
        // Each failed check adds exactly one damaged-archive warning, e.g. V1.0 with QM28 gives
        // one.
        EXPECT_EQ(r.warnings.size(), static_cast<std::size_t>(2 - c.sig - c.ver));
        for (const std::string& w : r.warnings)
            EXPECT_EQ(w, kMsgArchiveDamaged);
    }
    Recorder r;
    // A missing archive fails the signature check, gives a byte total of 0 and yields two
    // warnings, the not-found one first.
    CArchiveReader missing(dir / "none.cab", r.Events());
    EXPECT_EQ(missing.CheckSignature(), 0);
    EXPECT_EQ(missing.ByteTotal(0), 0u);
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_EQ(r.warnings[0], kMsgArchiveNotFound);
}

// The CRC covers every byte, also a last block shorter than 260 bytes.
TEST(ArchiveChecks, CrcCoversEveryByteWhateverTheLength) {
    ScratchDir dir;
    for (std::size_t total : {1000u, 2001u, 2259u, 2260u, 2999u}) {
        // Header, one entry and the two CRC bytes, so the content is sized to make the archive
        // exactly total bytes long, e.g. 2260 minus overhead for 2260.
        const std::size_t overhead = kHeaderSize + kEntrySize + 2;
        std::vector<std::uint8_t> archive = Build({Item("f", std::string(total - overhead, 'z'))});
        ASSERT_EQ(archive.size(), total);
        setuptest::WriteBytes(dir / "t.cab", archive);
        Recorder r;
        EXPECT_EQ(CArchiveReader(dir / "t.cab", r.Events()).CheckCrc(), 1) << total;
        ASSERT_FALSE(r.progress.empty());
        EXPECT_EQ(r.progress.front(), 0);
        // The CRC pass fills the first half of the progress, 0 to 50.
        EXPECT_EQ(r.progress.back(), 50);
        EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
        // size minus 3 because the last two bytes are the CRC itself.
        archive[archive.size() - 3] ^= 1; // the last stored byte
        setuptest::WriteBytes(dir / "t.cab", archive);
        EXPECT_EQ(CArchiveReader(dir / "t.cab", r.Events()).CheckCrc(), 0) << total;
    }
}

TEST(ArchiveExtract, FilesTimesLogAndProgress) {
    ScratchDir dir;
    mkdir((dir / "dest").c_str(), 0755);
    const std::string big(1000, 'b');
    setuptest::WriteBytes(dir / "t.cab", Build({Item("VARDELIN", "#!/bin/sh\necho hi\n"),
                                                Item("辞書.txt", big, 0, "20201231235958"),
                                                Item("drv%1x.sys", "driver", 4)}));
    Recorder r;
    CArchiveReader reader(dir / "t.cab", r.Events());
    // 18 is the length of the shell script; the type-4 driver is not counted for kind 0.
    EXPECT_EQ(reader.ByteTotal(0), 18u + 1000u);
    ASSERT_EQ(reader.Extract(dir / "dest", dir / "sys", 0), 1);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(setuptest::ReadText(dir / "dest/辞書.txt"), big);
    EXPECT_FALSE(setuptest::Exists(dir / "dest/x.sys")); // type 4 is not for kind 0
    struct stat st {};
    ASSERT_EQ(stat((dir / "dest/辞書.txt").c_str(), &st), 0);
    // The expected time comes from ParseStamp on the entry's own stamp, so the comparison holds in
    // any time zone.
    std::int64_t when = 0;
    ASSERT_TRUE(ParseStamp("20201231235958", when));
    EXPECT_EQ(st.st_mtime, when); // a local time
    // The VARDELIN entry is made 0755 and the text file 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat((dir / "dest/VARDELIN").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // One Create line per file written, none for the skipped driver.
    EXPECT_EQ(r.log,
              (std::vector<std::string>{"\nCreate \"VARDELIN\"...", "\nCreate \"辞書.txt\"..."}));
    ASSERT_FALSE(r.progress.empty());
    // Extraction takes the second half of the bar, 50 to 100.
    EXPECT_GE(r.progress.front(), 50);
    EXPECT_EQ(r.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
}

TEST(ArchiveExtract, SystemFolderEntriesOnTheirKind) {
    ScratchDir dir;
    mkdir((dir / "dest").c_str(), 0755);
    mkdir((dir / "sys").c_str(), 0755);
    setuptest::WriteBytes(
        dir / "t.cab", Build({Item("a", "1"), Item("b", "22", 3), Item("d%5drv.sys", "333", 5)}));
    Recorder r;
    CArchiveReader reader(dir / "t.cab", r.Events());
    // Only the destination entries count: a and b make 1 + 2 = 3 bytes, and the 3-byte driver is
    // left out.
    EXPECT_EQ(reader.ByteTotal(5), 3u);
    ASSERT_EQ(reader.Extract(dir / "dest", dir / "sys", 5), 1);
    EXPECT_EQ(setuptest::ReadText(dir / "dest/b"), "22");
    // d%5drv.sys loses d%5 and lands as drv.sys in the system folder.
    EXPECT_EQ(setuptest::ReadText(dir / "sys/drv.sys"), "333");
    EXPECT_GT(r.progress.back(), 100); // system entries carry the progress past 100
}

TEST(ArchiveExtract, NoEntriesPassesTheChecksButExtractsNothingSilently) {
    ScratchDir dir;
    setuptest::WriteBytes(dir / "t.cab", Build({}));
    Recorder r;
    CArchiveReader reader(dir / "t.cab", r.Events());
    EXPECT_EQ(reader.CheckSignature() + reader.CheckVersion() + reader.CheckCrc(), 3);
    // The 0 here comes without any warning, unlike the refusals below.
    EXPECT_EQ(reader.Extract(dir.path(), dir.path(), 0), 0);
    EXPECT_TRUE(r.warnings.empty());
}

// Names that would leave the destination are refused and nothing is written
// outside it; a link placed in the destination is replaced, never followed.
TEST(ArchiveExtract, HostileNamesAndLinksStayInside) {
    ScratchDir dir;
    mkdir((dir / "dest").c_str(), 0755);
    mkdir((dir / "outside").c_str(), 0755);
    for (const char* name : {"../evil", "/tmp/evil", "sub/evil", "..", "a\\b"}) {
        std::vector<std::uint8_t> archive = Build({Item("placeholder", "data")});
        // The first entry's name field starts right after the header; it is cleared and the
        // hostile name written in, and Reseal recomputes the CRC so only the name check can refuse
        // it.
        char* field = reinterpret_cast<char*>(archive.data() + kHeaderSize);
        std::memset(field, 0, kEntryNameSize);
        std::memcpy(field, name, std::strlen(name));
        setuptest::Reseal(archive);
        setuptest::WriteBytes(dir / "t.cab", archive);
        Recorder r;
        CArchiveReader reader(dir / "t.cab", r.Events());
        EXPECT_EQ(reader.CheckCrc(), 1);
        EXPECT_EQ(reader.Extract(dir / "dest", dir / "dest", 0), 0) << name;
        EXPECT_EQ(r.warnings, std::vector<std::string>{kMsgArchiveDamaged}) << name;
    }
    EXPECT_FALSE(setuptest::Exists(dir / "evil"));
    EXPECT_FALSE(setuptest::Exists("/tmp/evil"));

    setuptest::WriteText(dir / "outside/target", "keep");
    // A symlink named like an entry, pointing outside the destination.
    ASSERT_EQ(symlink((dir / "outside/target").c_str(), (dir / "dest/VARDELIN").c_str()), 0);
    setuptest::WriteBytes(dir / "t.cab", Build({Item("VARDELIN", "new")}));
    Recorder r;
    ASSERT_EQ(CArchiveReader(dir / "t.cab", r.Events()).Extract(dir / "dest", dir / "dest", 0), 1);
    EXPECT_EQ(setuptest::ReadText(dir / "outside/target"), "keep");
    EXPECT_EQ(setuptest::ReadText(dir / "dest/VARDELIN"), "new");
    struct stat st {};
    ASSERT_EQ(lstat((dir / "dest/VARDELIN").c_str(), &st), 0);
    // lstat shows the link itself was replaced by a regular file.
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// An entry whose bytes lie past the archive's end, or an unsafe name, refuses the whole
// archive: nothing is written, not even the good entries before it.
TEST(ArchiveExtract, BadEntryAfterGoodOnesLeavesNothing) {
    ScratchDir dir;
    mkdir((dir / "dest").c_str(), 0755);
    const std::vector<std::uint8_t> good = Build({Item("a", "abcdef"), Item("b", "ghijkl")});
    std::vector<std::uint8_t> pastEnd = good;
    // kHeaderSize plus kEntrySize reaches the second entry, and kEntryDataSize its size field
    // within it.
    pastEnd[kHeaderSize + kEntrySize + kEntryDataSize] = 0x20; // size 6 -> 0x20: past the end
    setuptest::Reseal(pastEnd);
    std::vector<std::uint8_t> badName = good;
    // The second entry's name becomes ".." with its terminating zero.
    std::memcpy(badName.data() + kHeaderSize + kEntrySize, "..", 3);
    setuptest::Reseal(badName);
    for (const auto& archive : {pastEnd, badName}) {
        setuptest::WriteBytes(dir / "t.cab", archive);
        Recorder r;
        CArchiveReader reader(dir / "t.cab", r.Events());
        EXPECT_EQ(reader.CheckCrc(), 1);
        EXPECT_EQ(reader.Extract(dir / "dest", dir / "dest", 0), 0);
        EXPECT_EQ(r.warnings, std::vector<std::string>{kMsgArchiveDamaged});
        // rmdir succeeds only on an empty folder, so this proves the good first entry was not
        // written either; the folder is then made again for the next case.
        EXPECT_EQ(rmdir((dir / "dest").c_str()), 0) << "the destination is left empty";
        mkdir((dir / "dest").c_str(), 0755);
    }
}

TEST(ArchiveWriter, RefusesNamesThatDoNotFit) {
    std::vector<std::uint8_t> out;
    std::string error;
    std::string name22;
    for (int i = 0; i < 11; ++i)
        name22 += "あ"; // 22 bytes in code page 932
    EXPECT_TRUE(BuildArchive({Item(name22, "x")}, out, error)) << error;
    EXPECT_TRUE(BuildArchive({Item(std::string(32, 'n'), "x")}, out, error)) << error;
    // 33 and 44 bytes are too long, and path-like or empty names are refused as well, each with a
    // reason in error.
    for (const std::string& bad :
         {std::string(33, 'n'), name22 + name22, std::string("\xF0\x9F\x98\x80"),
          std::string("../x"), std::string("")}) {
        EXPECT_FALSE(BuildArchive({Item(bad, "x")}, out, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // A stamp of only four digits is refused.
    EXPECT_FALSE(BuildArchive({Item("a", "x", 0, "2024")}, out, error));
}
