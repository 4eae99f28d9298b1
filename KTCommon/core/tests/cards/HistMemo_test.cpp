// History and word collection over an in-memory unit: the lists, the files'
// checks, re-attaching user-dictionary entries, and saves that never leave a
// half-written file as the only copy.
#include "MemUnitFile.h"

#include "KTCommon/HistMemo.h"
#include "KTCommon/UnitFileSave.h"
#include "KTCommon/UserDict.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstring>

namespace {

const std::u16string kHist = u"/d/hist.bin";
const std::u16string kMemo = u"/d/memo.bin";
const char* kHistPath = "/d/hist.bin";
const char* kMemoPath = "/d/memo.bin";

TKTEntryBytes Entry(WORD dict, DWORD entryNo, WORD line = 0) {
    TKTEntryBytes e = TKTEntryBytes::Empty();
    e.SetDictID(dict);
    KTPutU32(&e.b[TKTEntryBytes::kHistKey], static_cast<DWORD>(dict) << 16);
    KTPutU32(&e.b[TKTEntryBytes::kEntryNo], entryNo);
    KTPutU16(&e.b[TKTEntryBytes::kLine], line);
    e.SetFlags(0x21000);
    return e;
}

tagEntryInfo& AsEntry(TKTEntryBytes& e) {
    return *reinterpret_cast<tagEntryInfo*>(e.b.data());
}

std::vector<DWORD> EntryNos(const CKTEntryRing& ring) {
    std::vector<DWORD> out;
    for (WORD i = 0; ring.At(i); ++i)
        out.push_back(ring.At(i)->EntryNo());
    return out;
}

class HistMemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        Attach(hist);
        Attach(memo);
        hist.SetFileInfo(kHistPath, kthm::kHistSignature);
        memo.SetFileInfo(kMemoPath, kthm::kMemoSignature);
    }

    /// Works the proxy on the in-memory unit and its user dictionaries.
    void Attach(CKTProxyBase& p) {
        p.SetUnitFile(&unit);
        p.SetUserFile(&users);
    }

    /// A valid user dictionary on the in-memory unit, listed under id.
    void PutUserDict(const std::u16string& path, WORD id, const char* tag) {
        BYTE tag16[16] = {};
        std::memcpy(tag16, tag, std::strlen(tag));
        unit.files[path] = ktud::BuildUserDictFile(1, 1, 2, 0, tag16);
        listed.push_back(ktud::BuildActiveRecord(u"x", path, id, 0x10, 96, 2, tag16));
        unit.files[u"/list.bin"] = ktud::BuildListFile({}, listed);
        ASSERT_GT(users.ReadUCFileInfo(u"/list.bin"), 0);
    }

    static TMemoUCFileInfo Reference(const char* path, const char* tag, WORD id) {
        TMemoUCFileInfo r;
        std::strcpy(r.m_szPath, path);
        std::memcpy(r.m_TextTag, tag, std::strlen(tag));
        r.m_wDictID = id;
        return r;
    }

    CMemUnitFile unit;
    CKTSearchUserFile users{nullptr, nullptr, &unit};
    std::vector<ktud::TRecordBytes> listed;
    CHistProxy hist{kHistPath};
    CMemoProxy memo{kMemoPath};
};

} // namespace

TEST_F(HistMemoTest, ListsKeepOneCopyNewestFirstAndDropTheOldest) {
    TKTEntryBytes a = Entry(0x11, 1), b = Entry(0x11, 2);
    EXPECT_EQ(hist.GetFirst(), nullptr);
    EXPECT_EQ(hist.Add(AsEntry(a)), 1);
    EXPECT_EQ(hist.Add(AsEntry(b)), 2);
    TKTEntryBytes again = Entry(0x11, 1);
    EXPECT_EQ(hist.Add(AsEntry(again)), 2); // the same entry moves to the front
    EXPECT_EQ(EntryNos(hist.GetList()), (std::vector<DWORD>{1, 2}));
    // Adding marks the caller's record: state 2, 0x40000 set, 0x20000 cleared.
    EXPECT_EQ(again.State(), 2);
    EXPECT_EQ(again.Flags(), 0x41000u);

    const tagEntryInfo* first = hist.GetFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TKTEntryBytes::From(first).Flags() & 0xC00, 0x400u);
    EXPECT_EQ(hist.GetPrev(*first), nullptr);
    const tagEntryInfo* second = hist.GetNext(*first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(TKTEntryBytes::From(second).Position(), 1);
    EXPECT_EQ(TKTEntryBytes::From(second).Flags() & 0xC00, 0u);
    EXPECT_EQ(hist.GetNext(*second), nullptr);

    CKTEntryRing ring(kthm::kHistCapacity);
    for (DWORD n = 1; n <= 2001; ++n)
        ring.Store(Entry(0x11, n));
    EXPECT_EQ(ring.Count(), 2000);
    EXPECT_EQ(ring.At(0)->EntryNo(), 2001u);
    EXPECT_EQ(ring.At(1999)->EntryNo(), 2u);
}

TEST_F(HistMemoTest, SavedHistoryLoadsBackAndFailedChecksEmptyIt) {
    for (DWORD n = 1; n <= 3; ++n) {
        TKTEntryBytes e = Entry(0x11, n);
        hist.Add(AsEntry(e));
    }
    const auto saved = unit.files[kHist];
    CHistProxy again{kHistPath};
    again.SetUnitFile(&unit);
    again.SetUserFile(&users);
    again.SetFileInfo(kHistPath, kthm::kHistSignature);
    ASSERT_EQ(again.Load(), 1);
    EXPECT_EQ(EntryNos(again.GetList()), (std::vector<DWORD>{3, 2, 1}));
    EXPECT_EQ(again.IsChanged(), 0);

    struct Case {
        const char* what;
        std::function<void(CMemUnitFile::Bytes&)> spoil;
    };
    const Case cases[] = {
        {"sum off by one", [](auto& b) { b.back() += 1; }},
        {"short by one byte", [](auto& b) { b.pop_back(); }},
        {"cut inside the entries", [](auto& b) { b.resize(b.size() - 40); }},
        {"other signature", [](auto& b) { b[0] = 'X'; }},
        {"count past the limit", [](auto& b) { KTPutU32(&b[46 + 4], 2001); }},
        {"empty file", [](auto& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit.files[kHist] = saved;
        c.spoil(unit.files[kHist]);
        const auto spoiled = unit.files[kHist];
        ASSERT_EQ(again.Load(), 1 - 1);
        EXPECT_EQ(again.GetCount(), 0);
        EXPECT_EQ(unit.files[kHist], spoiled); // the unit's file is left alone
        // The next save keeps it aside and says where, once.
        TKTEntryBytes e = Entry(0x11, 9);
        testing::internal::CaptureStderr();
        again.Add(AsEntry(e));
        again.Add(AsEntry(e));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(unit.files[kHist + u".bad"], spoiled);
        const std::string told = "The damaged file [/d/hist.bin] was kept as [/d/hist.bin.bad]";
        EXPECT_NE(err.find(told), std::string::npos) << err;
        EXPECT_EQ(err.find(told, err.find(told) + 1), std::string::npos) << err;
        unit.files.erase(kHist + u".bad");
    }

    // A missing file fails the load and leaves the list as it was.
    unit.files.erase(kHist);
    EXPECT_EQ(again.Load(), 0);
    EXPECT_EQ(again.GetCount(), 1);
}

TEST_F(HistMemoTest, UnreadableWordCollectionBecomesTheDefaultFolderAndIsKeptAside) {
    // Missing: the default folder is written, nothing kept aside.
    EXPECT_EQ(memo.Load(), 1);
    ASSERT_EQ(memo.GetFolders().size(), 1u);
    const auto& written = unit.files[kMemo];
    const std::size_t head = std::strlen(kthm::kMemoSignature) + 1 + 4 + 4;
    EXPECT_EQ(written.size(), head + 96108 + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&written[head + 8])), "単語帳");
    EXPECT_EQ(KTGetU16(&written[head + 6]), 1); // the second head value
    EXPECT_FALSE(unit.Has(kMemo + u".bad"));

    const CMemUnitFile::Bytes garbage(500, 0x5A);
    unit.files[kMemo] = garbage;
    unit.files[kMemo + u".bad"] = {1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(memo.Load(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The damaged file [/d/memo.bin] was kept as [/d/memo.bin.bad2]"),
              std::string::npos)
        << err;
    EXPECT_EQ(unit.files[kMemo + u".bad"], CMemUnitFile::Bytes{1}); // an older one stays
    EXPECT_EQ(unit.files[kMemo + u".bad2"], garbage);
    EXPECT_EQ(unit.files[kMemo].size(), head + 96108 + 4);
}

TEST_F(HistMemoTest, AFullWordCollectionFolderRefusesANewEntryAndKeepsItsOldest) {
    // A folder of 3000 entries, entry 0 the oldest, as the unit holds it.
    kthm::TMemoFile file;
    file.folders.push_back(kthm::DefaultFolder());
    for (DWORD n = 0; n < kthm::kFolderCapacity; ++n)
        file.folders[0].entries.push_back(Entry(0x11, n));
    unit.files[kMemo] = kthm::BuildMemoFile(kthm::kMemoSignature, file);
    ASSERT_EQ(memo.Load(), 1);
    ASSERT_EQ(memo.GetCount(), 3000);
    EXPECT_EQ(memo.IsFull(), 1);
    const auto saved = unit.files[kMemo];

    // A new entry: refused, not marked, nothing saved, the oldest still there.
    TKTEntryBytes fresh = Entry(0x11, 5000);
    const TKTEntryBytes before = fresh;
    EXPECT_EQ(memo.Add(AsEntry(fresh)), 0);
    EXPECT_EQ(fresh, before);
    EXPECT_EQ(memo.GetCount(), 3000);
    EXPECT_EQ(memo.IsChanged(), 0);
    EXPECT_TRUE(unit.files[kMemo] == saved) << "the word collection was written";
    const CKTEntryRing& list = memo.GetFolders()[0].list;
    EXPECT_EQ(list.At(2999)->EntryNo(), 0u);
    EXPECT_EQ(list.At(0)->EntryNo(), 2999u);

    // An entry the folder holds moves to the newest end, as in any folder.
    TKTEntryBytes again = Entry(0x11, 0);
    EXPECT_EQ(memo.Add(AsEntry(again)), 3000);
    EXPECT_EQ(list.At(0)->EntryNo(), 0u);
    EXPECT_EQ(list.At(2999)->EntryNo(), 1u);
    EXPECT_FALSE(unit.files[kMemo] == saved) << "the move was not saved";

    // One entry deleted: the next new one is taken.
    ASSERT_EQ(memo.DelOne(*memo.GetFirst()), 1);
    EXPECT_EQ(memo.IsFull(), 0);
    EXPECT_EQ(memo.Add(AsEntry(fresh)), 3000);
    EXPECT_EQ(list.At(0)->EntryNo(), 5000u);
}

TEST_F(HistMemoTest, FilesWithoutASignatureSaveAndLoadBack) {
    // No signature set: the section is empty on both sides.
    CHistProxy plainHist{kHistPath};
    CMemoProxy plainMemo{kMemoPath};
    Attach(plainHist);
    Attach(plainMemo);
    ASSERT_EQ(plainMemo.Load(), 1); // the default folder, written
    TKTEntryBytes e = Entry(0x11, 7);
    EXPECT_EQ(plainHist.Add(AsEntry(e)), 1);
    EXPECT_EQ(plainMemo.Add(AsEntry(e)), 1);
    CHistProxy hist2{kHistPath};
    CMemoProxy memo2{kMemoPath};
    Attach(hist2);
    Attach(memo2);
    ASSERT_EQ(hist2.Load(), 1);
    EXPECT_EQ(EntryNos(hist2.GetList()), (std::vector<DWORD>{7}));
    ASSERT_EQ(memo2.Load(), 1);
    EXPECT_EQ(memo2.GetCount(), 1);
}

TEST_F(HistMemoTest, UserDictionaryEntriesFollowTheirDictionaryOrGo) {
    PutUserDict(u"/u/a.usr", 0x3007, "TAG-A");
    // Saved when dictionary a had ID 0x3005 and dictionary b (now gone) 0x3006.
    kthm::THistFile file;
    file.userDicts = {Reference("/u/a.usr", "TAG-A", 0x3005),
                      Reference("/u/b.usr", "TAG-B", 0x3006),
                      Reference("/u/a.usr", "TAG-A", 0x0011)};
    file.entries = {Entry(0x3005, 1), Entry(0x3006, 2), Entry(0x11, 3)};
    unit.files[kHist] = kthm::BuildHistFile(kthm::kHistSignature, file);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(hist.Load(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "oldDictId = 0x3005, newDictId = 0x3007\n"
                                                        "oldDictId = 0x3006, newDictId = 0x0000\n"
                                                        "GIVE UP THIS ITEM!\n"
                                                        "BackupUserDictID(): 0x3007\n"
                                                        "remove item : 0x3006\n");
    ASSERT_EQ(hist.GetCount(), 2);
    EXPECT_EQ(hist.GetList().At(1)->DictID(), 0x3007);
    EXPECT_EQ(hist.GetList().At(0)->DictID(),
              0x11); // a record outside the user range changes nothing

    kthm::TMemoFile memoFile;
    memoFile.userDicts = file.userDicts;
    memoFile.folders = {kthm::DefaultFolder()};
    TKTEntryBytes removedBefore = Entry(0x11, 4);
    removedBefore.SetState(0x42);
    memoFile.folders[0].entries = {Entry(0x3005, 1), Entry(0x3006, 2), removedBefore};
    unit.files[kMemo] = kthm::BuildMemoFile(kthm::kMemoSignature, memoFile);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(memo.Load(), 1);
    const std::string memoLog = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(memoLog.find("BackupUserDictID(): 0x3007\n"), std::string::npos) << memoLog;
    EXPECT_NE(memoLog.find("CMemoIdxMng::LoadBody remove item : 0x3006\n"), std::string::npos)
        << memoLog;
    EXPECT_NE(memoLog.find("CMemoIdxMng::LoadBody remove item : 0x0011\n"), std::string::npos)
        << memoLog;
    ASSERT_EQ(memo.GetCount(), 1);
    EXPECT_EQ(TKTEntryBytes::From(memo.GetFirst()).DictID(), 0x3007);

    // A save names the dictionary by its path and text tag under its new ID.
    TKTEntryBytes e = Entry(0x3007, 5);
    hist.Add(AsEntry(e));
    kthm::THistFile saved;
    const auto& bytes = unit.files[kHist];
    ASSERT_EQ(kthm::ParseHistFile(bytes.data(), bytes.size(), kthm::kHistSignature, saved), 1);
    ASSERT_EQ(saved.userDicts.size(), 1u);
    EXPECT_STREQ(saved.userDicts[0].m_szPath, "/u/a.usr");
    EXPECT_EQ(saved.userDicts[0].m_wDictID, 0x3007);

    // An entry of a dictionary the list does not know is saved under its ID alone.
    TKTEntryBytes unknown = Entry(0x3009, 6);
    ::testing::internal::CaptureStderr();
    hist.Add(AsEntry(unknown));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "BackupUserDictID(): 0x3009\n"
              "CHistSearch::SaveUDInfo() No find dictid = 0x3009\n");
}

TEST(UnitFileSave, ALostUnitLeavesThePreviousContentWhole) {
    const CMemUnitFile::Bytes before(1000, 0x11), after(3000, 0x22);
    for (long long lose : {0LL, 1LL, 999LL, 2999LL}) {
        SCOPED_TRACE(lose);
        CMemUnitFile unit;
        unit.files[u"/f"] = before;
        unit.failWriteAfter = lose;
        EXPECT_THROW(KTSaveUnitFile(&unit, u"/f", after), CKTSoftException);
        EXPECT_EQ(unit.files[u"/f"], before);
        unit.failWriteAfter = -1;
        std::vector<BYTE> read;
        ASSERT_EQ(KTReadUnitFile(&unit, u"/f", read, 1 << 20), KT_READFILE_OK);
        EXPECT_EQ(read, before);
        EXPECT_EQ(KTSaveUnitFile(&unit, u"/f", after), 1);
        EXPECT_EQ(unit.files[u"/f"], after);
        EXPECT_FALSE(unit.Has(u"/f.new") || unit.Has(u"/f.old"));
    }

    // A save that stopped between its renames left the previous copy as "<path>.old": the
    // next read takes it back.
    CMemUnitFile unit;
    unit.files[u"/f.old"] = before;
    unit.files[u"/f.new"] = after;
    std::vector<BYTE> read;
    ASSERT_EQ(KTReadUnitFile(&unit, u"/f", read, 1 << 20), KT_READFILE_OK);
    EXPECT_EQ(read, before);
    EXPECT_EQ(KTReadUnitFile(&unit, u"/missing", read, 1 << 20), KT_READFILE_MISSING);
    EXPECT_EQ(KTReadUnitFile(&unit, u"/f", read, 10), KT_READFILE_BAD);

    // A unit that cannot rename: the save fails and the file stays.
    struct CNoMove : CMemUnitFile {
        int ed_wfmove(const WCHAR*, const WCHAR*) override { return 0; }
    } fixed;
    fixed.files[u"/f"] = before;
    EXPECT_EQ(KTSaveUnitFile(&fixed, u"/f", after), 0);
    EXPECT_EQ(fixed.files[u"/f"], before);
    EXPECT_FALSE(fixed.Has(u"/f.new"));
}
