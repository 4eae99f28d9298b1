// Cards, dictionaries, user dictionaries, history and word collection end to
// end: an image laid out by the unit-image builder is served by the unit
// emulator; the engine connects through the real transport, builds its model
// with LoadDictionary, and keeps the history and the word collection on the
// unit. File contents are checked against bytes written out here by hand.
#include "unit_fixture.h"

#include "KTCommon/HistMemo.h"
#include "KTCommon/KTSeams.h"
#include "KTCommon/UserDict.h"
#include "tools/UnitImage.h"

#include <array>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

/// The program's dictionary class for dictionary 0x12.
class CProgramDict : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
};

CKTDictionary* NewProgramDict(TKTDictInfo* info, CKTCard* card, CKTProject* project) {
    return new CProgramDict(info, card, project);
}

const TCustomDict kFactories[] = {{0x12, &NewProgramDict}, {0xFFFF, nullptr}};

constexpr const char* kImage = R"([card]
name = Test Card
[dictionary EJ]
id = 0x11
name = EJ dictionary
size = 3000
[dictionary JE]
id = 0x12
name = JE dictionary
[userdict]
path = /mnt/sdcard/User/mine.usr
id = 0x3004
tag = MINE-TAG-0000001
blocks = 2
[history]
[memo]
)";

const char* kHistFile = "data/data/com.malvorin.dict/QM27Hist.bin";
const char* kMemoFile = "data/data/com.malvorin.dict/QM27Memo.bin";

using Bytes = std::vector<BYTE>;

void Append(Bytes& b, std::initializer_list<int> bytes) {
    for (int v : bytes)
        b.push_back(static_cast<BYTE>(v));
}
void AppendText(Bytes& b, const char* text) {
    b.insert(b.end(), text, text + std::strlen(text) + 1);
}
void AppendSum(Bytes& b) {
    DWORD sum = 0;
    for (BYTE v : b)
        sum += v;
    Append(b, {int(sum & 0xFF), int((sum >> 8) & 0xFF), int((sum >> 16) & 0xFF), int(sum >> 24)});
}

/// A record as a search delivers it: dictionary, entry number, line and a reference flag.
std::array<BYTE, 32> Record(WORD dict, BYTE entryNo) {
    return {BYTE(dict), BYTE(dict >> 8),
            0xFF,       0xFF,
            0,          0,
            BYTE(dict), BYTE(dict >> 8), // ID, index kind, key
            0x00,       0x10,
            0x02,       0x00, // flags 0x21000
            0x00,       0x00,
            0xFF,       0xFF, // line 0, no second line
            0xFF,       0xFF,
            0xFF,       0xFF,
            0xFF,       0xFF,
            0xFF,       0xFF, // search numbers
            entryNo,    0,
            0,          0,
            1,          0,
            0,          0}; // entry, code, state
}

/// The same record as the history and the word collection store it at position 0:
/// state 2, flag 0x20000 cleared and 0x40000 set.
void AppendStored(Bytes& b, WORD dict, BYTE entryNo) {
    Append(b, {dict & 0xFF, dict >> 8, 0xFF, 0xFF, 0,    0,    dict & 0xFF, dict >> 8,
               0x00,        0x10,      0x04, 0x00, 0,    0,    0xFF,        0xFF,
               0xFF,        0xFF,      0xFF, 0xFF, 0xFF, 0xFF, 0xFF,        0xFF,
               entryNo,     0,         0,    0,    1,    2,    0,           0});
}

class CardsE2ETest : public UnitE2ETest {
protected:
    void SetUp() override {
        UnitE2ETest::SetUp();
        project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
        project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
        project->LoadCustomDictTbl(kFactories);
        Describe(kImage);
    }

    void Describe(const char* description) {
        tools::TUnitImage image;
        std::string error;
        ASSERT_TRUE(tools::ParseUnitDescription(description, image, error)) << error;
        ASSERT_TRUE(tools::BuildUnitImage(image, m_root.string(), error)) << error;
    }

    /// ConnectUSB and LoadDictionary (the unit is started on the first call); 1 on success.
    int Connect(unit::TUnitOptions options = {}, bool restart = false) {
        if (!server || restart)
            StartUnit(options);
        project->CleanSoftException();
        if (project->ConnectUSB("QM27", 20240101) != 1)
            return 0;
        return KTSoftGuard(project, 0, [&] { return project->LoadDictionary(); });
    }

    Bytes Read(const char* path) const {
        std::ifstream in(m_root / path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Write(const char* path, const Bytes& bytes) {
        std::ofstream(m_root / path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    CKTDictionaryApp* Dicts() { return project->GetDictionaryApp(); }
    CHistProxy* Hist() { return static_cast<CHistProxy*>(GetHistProxy()); }
    CMemoProxy* Memo() { return static_cast<CMemoProxy*>(GetMemoProxy()); }

    int Add(CProxy* proxy, WORD dict, BYTE entryNo) {
        std::array<BYTE, 32> record = Record(dict, entryNo);
        return KTSoftGuard(project, -1, [&] {
            return proxy->Add(*reinterpret_cast<tagEntryInfo*>(record.data()));
        });
    }

    /// Entry numbers of a list, newest first.
    static std::vector<DWORD> EntryNos(const CKTEntryRing& ring) {
        std::vector<DWORD> out;
        for (WORD i = 0; ring.At(i); ++i)
            out.push_back(ring.At(i)->EntryNo());
        return out;
    }
};

} // namespace

TEST_F(CardsE2ETest, ConnectBuildsCardsDictionariesAndTheUserDictionary) {
    ASSERT_EQ(Connect(), 1);
    CKTCard* unitCard = project->GetCardByCardType(1);
    ASSERT_NE(unitCard, nullptr);
    EXPECT_EQ(std::u16string(unitCard->GetCardName()), u"Test Card");
    EXPECT_NE(project->GetCardByCardType(3), nullptr);
    EXPECT_EQ(project->GetCardByCardType(2), nullptr);

    // Two dictionaries of the configuration (0x12 of the program's class), the card's
    // notices and the user dictionary.
    ASSERT_EQ(Dicts()->GetCount(), 4u);
    EXPECT_EQ(dynamic_cast<CProgramDict*>(Dicts()->GetDictionary(0x12)) != nullptr, true);
    EXPECT_EQ(dynamic_cast<CProgramDict*>(Dicts()->GetDictionary(0x11)), nullptr);
    ASSERT_NE(Dicts()->GetDictionary(1024), nullptr);
    CKTDictionary* user = Dicts()->GetDictionary(0x3004);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetDictCardType(), 3);
    EXPECT_EQ(user->GetDictAttribute(), 0x10);
    EXPECT_EQ(std::u16string(user->GetDictionaryName(0x3004)), u"mine");
    EXPECT_EQ(std::u16string(user->GetFileNameByID(0)), u"/mnt/sdcard/User/mine.usr");

    // The dictionary list the program shows.
    ASSERT_EQ(project->GetDictionaryApp()->GetDictListCount(), 3);
    WORD id = 0;
    const WCHAR* name = nullptr;
    std::vector<WORD> listed;
    for (int n = 1; Dicts()->GetDictListItem(n, &id, &name); ++n)
        listed.push_back(id);
    EXPECT_EQ(listed, (std::vector<WORD>{0x11, 0x12, 0x3004}));
    EXPECT_EQ(Dicts()->GetDictListItem(0, &id, &name), 0);

    // Every file went into the block cache: ten card files, two data files, one user dictionary.
    EXPECT_EQ(project->GetFileTotal(), 13);
    EXPECT_EQ(project->FileNo2ID(project->FileID2No(0x3004)), 0x3004);
    EXPECT_NE(project->IsUserCustomDictID(0x3004), 0);
    EXPECT_EQ(project->IsUserCustomDictID(0x11), 0);

    // The same ID at the next connect.
    project->DisconnectUSB();
    EXPECT_EQ(Dicts()->GetCount(), 0u);
    ASSERT_EQ(Connect(), 1);
    ASSERT_NE(Dicts()->GetDictionary(0x3004), nullptr);
    EXPECT_EQ(CKTSearchUserFile::GetDefaultObject()->GetActive().size(), 1u);
}

TEST_F(CardsE2ETest, TheMiniMenuSectionSetsTheDefaultSelections) {
    // Selections count from 1 (0: none); a third menu does not exist.
    Describe(R"([card]
name = Test Card
menu = 2 0 5
[dictionary EJ]
id = 0x11
)");
    project->SetDefaultSMMenuSel(0, 7);
    project->SetDefaultSMMenuSel(1, 7);
    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(project->GetDefaultSMMenuSel(0), 1u);
    EXPECT_EQ(project->GetDefaultSMMenuSel(1), 0xFFFFFFFFu);
    EXPECT_EQ(project->GetDefaultSMMenuSel(2), 0xFFFFFFFFu);
}

TEST_F(CardsE2ETest, AddingSavesAtOnceByteForByteAndAReconnectReadsItBack) {
    ASSERT_EQ(Connect(), 1);
    ASSERT_EQ(Add(Hist(), 0x11, 7), 1);
    Bytes hist;
    AppendText(hist, "Malvorin(Halvern Oskolo) HisData V.QM27.01.02");
    Append(hist, {0, 0, 0, 0, 1, 0, 0, 0}); // no user dictionaries, one entry
    AppendStored(hist, 0x11, 7);
    AppendSum(hist);
    EXPECT_EQ(Read(kHistFile), hist);

    // A word-collection entry of the user dictionary names it by path and text tag.
    ASSERT_EQ(Add(Memo(), 0x3004, 9), 1);
    Bytes memo;
    AppendText(memo, "Malvorin(Halvern Oskolo) MemData V.QM27.01.02");
    Append(memo, {1, 0, 0, 0});
    const char* path = "/mnt/sdcard/User/mine.usr";
    Bytes uc(540, 0);
    std::memcpy(uc.data(), path, std::strlen(path));
    std::memcpy(uc.data() + 520, "MINE-TAG-0000001", 16);
    uc[538] = 0x04;
    uc[539] = 0x30;
    memo.insert(memo.end(), uc.begin(), uc.end());
    Append(memo, {1, 0, 0, 0});             // one folder, current folder 0
    Append(memo, {0, 0, 1, 0, 0, 0, 1, 0}); // folder 0, one entry, head values 0 and 1
    Append(memo, {0xE5, 0x8D, 0x98, 0xE8, 0xAA, 0x9E, 0xE5, 0xB8, 0xB3}); // 単語帳
    memo.resize(memo.size() + 91, 0);
    AppendStored(memo, 0x3004, 9);
    for (int slot = 1; slot < 3000; ++slot) {
        Append(memo, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        Append(memo, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 1, 0, 0});
    }
    AppendSum(memo);
    EXPECT_EQ(Read(kMemoFile), memo);

    project->DisconnectUSB();
    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(EntryNos(Hist()->GetList()), (std::vector<DWORD>{7}));
    ASSERT_EQ(Memo()->GetCount(), 1);
    const tagEntryInfo* first = Memo()->GetFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TKTEntryBytes::From(first).DictID(), 0x3004);
    EXPECT_EQ(TKTEntryBytes::From(first).Flags() & 0x400, 0x400u);
    EXPECT_EQ(Memo()->GetPrev(*first), nullptr);
    EXPECT_EQ(Memo()->GetNext(*first), nullptr);
}

TEST_F(CardsE2ETest, AShorterHistoryReplacesALongerOneWhole) {
    ASSERT_EQ(Connect(), 1);
    for (BYTE n = 1; n <= 5; ++n)
        ASSERT_EQ(Add(Hist(), 0x11, n), n);
    const std::size_t longer = Read(kHistFile).size();
    // Drop the newest three: each deletion saves a shorter file.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Hist()->DelOne(*Hist()->GetFirst()), 1);
    EXPECT_EQ(Read(kHistFile).size(), longer - 3 * 32);
    project->DisconnectUSB();
    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(EntryNos(Hist()->GetList()), (std::vector<DWORD>{2, 1}));
}

TEST_F(CardsE2ETest, CorruptFilesAreKeptNotLost) {
    // A word collection that fails its checks is kept aside before the default folder is
    // written; a history that fails them gives an empty history and stays on the unit.
    const Bytes badMemo(300, 'm');
    Write(kMemoFile, badMemo);
    tools::TUnitImage image;
    Bytes hist = tools::BuildHistoryFile({tools::MakeEntryRecord({0x11, 4, 0})}, {});
    hist.back() ^= 1; // the sum is off
    Write(kHistFile, hist);

    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(Read((std::string(kMemoFile) + ".bad").c_str()), badMemo);
    kthm::TMemoFile memo;
    const Bytes fresh = Read(kMemoFile);
    ASSERT_EQ(kthm::ParseMemoFile(fresh.data(), fresh.size(), kthm::kMemoSignature, memo), 1);
    ASSERT_EQ(memo.folders.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(memo.folders[0].name.data()), "単語帳");
    EXPECT_EQ(Memo()->GetFolders().size(), 1u);

    EXPECT_EQ(Hist()->GetCount(), 0);
    EXPECT_EQ(Read(kHistFile), hist);
    project->DisconnectUSB(); // nothing changed: nothing is written
    EXPECT_EQ(Read(kHistFile), hist);

    // The next save keeps the corrupt history aside too.
    ASSERT_EQ(Connect(), 1);
    ASSERT_EQ(Add(Hist(), 0x11, 8), 1);
    EXPECT_EQ(Read((std::string(kHistFile) + ".bad").c_str()), hist);
    project->DisconnectUSB();
    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(EntryNos(Hist()->GetList()), (std::vector<DWORD>{8}));
}

TEST_F(CardsE2ETest, AUnitLostInTheMiddleOfASaveKeepsThePreviousContent) {
    // Count the exchanges of a connect and of one save of each file.
    ASSERT_EQ(Connect(), 1);
    ASSERT_EQ(Add(Hist(), 0x11, 1), 1);
    ASSERT_EQ(Add(Memo(), 0x11, 1), 1);
    const Bytes histBefore = Read(kHistFile);
    const Bytes memoBefore = Read(kMemoFile);
    project->DisconnectUSB();

    ASSERT_EQ(Connect({}, true), 1);
    const int connected = static_cast<int>(server->ExchangeLog().size());
    ASSERT_EQ(Add(Hist(), 0x11, 2), 2);
    const int histSave = static_cast<int>(server->ExchangeLog().size()) - connected;
    ASSERT_EQ(Add(Memo(), 0x11, 2), 2);
    const int memoSave = static_cast<int>(server->ExchangeLog().size()) - connected - histSave;
    const Bytes histAfter = Read(kHistFile);
    const Bytes memoAfter = Read(kMemoFile);
    project->DisconnectUSB();
    ASSERT_GT(histSave, 4);
    ASSERT_GT(memoSave, 4);

    // Every exchange of each save, in turn, is the one where the unit goes away.
    for (int which = 0; which < 2; ++which) {
        const int saves = which == 0 ? histSave : memoSave;
        for (int k = 1; k <= saves; ++k) {
            SCOPED_TRACE((which == 0 ? "history, exchange " : "word collection, exchange ") +
                         std::to_string(k));
            Write(kHistFile, histBefore);
            Write(kMemoFile, memoBefore);
            for (const char* f : {kHistFile, kMemoFile}) {
                for (const char* suffix : {".new", ".old", ".bad"})
                    fs::remove(m_root / (std::string(f) + suffix));
            }
            unit::TUnitOptions options;
            options.dropAfter = connected + k;
            ASSERT_EQ(Connect(options, true), 1);
            if (which == 0) {
                Add(Hist(), 0x11, 2);
            } else {
                Add(Memo(), 0x11, 2);
            }
            project->DisconnectUSB();

            ASSERT_EQ(Connect({}, true), 1);
            const Bytes hist = Read(kHistFile);
            const Bytes memo = Read(kMemoFile);
            EXPECT_TRUE(hist == histBefore || (which == 0 && hist == histAfter));
            EXPECT_TRUE(memo == memoBefore || (which == 1 && memo == memoAfter));
            EXPECT_GE(Hist()->GetCount(), 1);
            EXPECT_GE(Memo()->GetCount(), 1);
            project->DisconnectUSB();
        }
    }
}

TEST_F(CardsE2ETest, TheProgramsBuildAndServeAnImage) {
    // vardelin-mkunit lays the image out from its description; vardelin-unit serves it.
    const fs::path image = m_temp / "program-image";
    std::ofstream(m_temp / "unit.txt") << kImage;
    const std::string build = std::string(VARDELIN_MKUNIT) + " " + (m_temp / "unit.txt").string() +
                              " " + image.string() + " > /dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);

    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    std::vector<std::string> args = {VARDELIN_UNIT_PROGRAM, "--root", image.string(),
                                     "--socket-dir", (m_temp / "sock").string()};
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
    close(pipeFd[0]);
    EXPECT_EQ(line.rfind("vardelin-unit: serving", 0), 0u) << line;

    project->CleanSoftException();
    ASSERT_EQ(project->ConnectUSB("QM27", 20240101), 1);
    EXPECT_EQ(KTSoftGuard(project, 0, [&] { return project->LoadDictionary(); }), 1);
    EXPECT_EQ(Dicts()->GetCount(), 4u);
    EXPECT_NE(Dicts()->GetDictionary(0x3004), nullptr);
    EXPECT_EQ(std::u16string(project->GetUserDeviceID()), u"VARDELIN-0001");
    project->DisconnectUSB();
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
