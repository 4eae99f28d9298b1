// User dictionaries over an in-memory unit: the list file's checks and
// bounds, records kept aside, checking "usr" files, the folder scan and the
// order in which the dictionaries are made.
#include "MemUnitFile.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserDict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Path of the list file inside the in-memory unit; PutList writes it and each test reads it back
// with ReadUCFileInfo.
const std::u16string kList = u"/data/list.bin";

// Each test gets a fresh in-memory unit and a reader over it, so nothing carries over between
// tests.
class UserDictTest : public ::testing::Test {
protected:
    /// A valid user-dictionary file at path with this text tag.
    void PutFile(const std::u16string& path, const char* tag, BYTE attributeByte = 0x81,
                 BYTE kind = 5) {
        // The rest of the 16 bytes stays zero, so a short tag such as "TAG" also reads back as a
        // terminated C string (see the EXPECT_STREQ in CheckingAFile).
        BYTE tag16[16] = {};
        std::memcpy(tag16, tag, std::strlen(tag));
        // The default attribute 0x81 has bit 0 set, which CheckFile requires: the "attribute bit 0
        // clear" case, which writes 0x80, is refused.
        unit.files[path] = ktud::BuildUserDictFile(2, attributeByte, kind, 1, tag16);
    }
    ktud::TRecordBytes Record(const std::u16string& path, WORD id, const char* tag = "T") {
        BYTE tag16[16] = {};
        std::memcpy(tag16, tag, std::strlen(tag));
        // The 0x10 passed here is the attribute that comes back in m_wAttribute and, on a made
        // dictionary, from GetDictAttribute.
        return ktud::BuildActiveRecord(u"n", path, id, 0x10, 96, 5, tag16);
    }
    void PutList(const std::vector<ktud::TRecordBytes>& kept,
                 const std::vector<ktud::TRecordBytes>& active) {
        // Kept-aside records come first in the file, then the active ones.
        unit.files[kList] = ktud::BuildListFile(kept, active);
    }
    // IDs are kept in GetActive's order, so the comparisons below check order as well as content.
    std::vector<WORD> ActiveIDs() const {
        std::vector<WORD> ids;
        for (const tagUCFileInfo& r : users.GetActive())
            ids.push_back(r.m_wDictID);
        return ids;
    }

    CMemUnitFile unit;
    // Declared after unit, so unit is already constructed when its address is passed here.
    CKTSearchUserFile users{nullptr, nullptr, &unit};
};

} // namespace

TEST_F(UserDictTest, ListFileChecksAndRecordBounds) {
    PutFile(u"/u/a.usr", "A");
    PutFile(u"/u/b.usr", "B");
    PutList({}, {Record(u"/u/a.usr", 0x3002), Record(u"/u/b.usr", 0x3000)});
    // The result is the number of usable active records.
    EXPECT_EQ(users.ReadUCFileInfo(kList.c_str()), 2);
    // The list's order is kept and is not sorted by ID: 0x3002 stays before 0x3000.
    EXPECT_EQ(ActiveIDs(), (std::vector<WORD>{0x3002, 0x3000}));
    const tagUCFileInfo& a = users.GetActive()[0];
    EXPECT_EQ(std::u16string(a.m_szName), u"a");
    EXPECT_EQ(a.m_wAttribute, 0x10);

    const auto good = unit.files[kList];
    // Each case breaks one thing. The last writes 201 as the record total at offset 260, one more
    // than the 200 this file passes to ParseListFile as the maximum.
    const struct {
        const char* what;
        std::function<void(CMemUnitFile::Bytes&)> spoil;
    } failing[] = {
        {"sum off by one", [](auto& b) { b.back() ^= 1; }},
        {"other signature", [](auto& b) { b[5] = 'x'; }},
        {"short", [](auto& b) { b.resize(b.size() - 5); }},
        {"total past the maximum", [](auto& b) { KTPutU16(&b[260], 201); }},
    };
    // Each case starts again from the good bytes. A failed read must return 0 and also empty the
    // active list, although the read before it had left two records there.
    for (const auto& c : failing) {
        SCOPED_TRACE(c.what);
        unit.files[kList] = good;
        c.spoil(unit.files[kList]);
        EXPECT_EQ(users.ReadUCFileInfo(kList.c_str()), 0);
        EXPECT_TRUE(users.GetActive().empty());
    }
    // A list file that does not exist also reads as 0.
    unit.files.erase(kList);
    EXPECT_EQ(users.ReadUCFileInfo(kList.c_str()), 0);

    // Records beyond the format are left out: an ID outside the user range, an unterminated
    // path, a path longer than the in-memory field; a file that fails its check too.
    ktud::TRecordBytes outside = Record(u"/u/a.usr", 0x2FFF);
    // 0x3000 + 200 lies just past the 200 IDs that start at 0x3000, so this record is left out
    // like the one at 0x2FFF.
    ktud::TRecordBytes past = Record(u"/u/a.usr", 0x3000 + 200);
    ktud::TRecordBytes unterminated = Record(u"/u/a.usr", 0x3005);
    // The whole path field is filled with 'a', leaving no terminator.
    std::memset(&unterminated[ktud::kOffPath], 'a', ktud::kPathBytes);
    ktud::TRecordBytes tooLong = Record(u"/u/a.usr", 0x3006);
    std::memset(&tooLong[ktud::kOffPath], 'b', 300); // 300 units do not fit 259
    PutList({}, {outside, past, unterminated, tooLong, Record(u"/u/missing.usr", 0x3007),
                 Record(u"/u/b.usr", 0x3008)});
    // Only b.usr counts: four records break the format, and missing.usr fails its check because
    // the file is absent.
    EXPECT_EQ(users.ReadUCFileInfo(kList.c_str()), 1);
    EXPECT_EQ(ActiveIDs(), (std::vector<WORD>{0x3008}));
    // They are written back as they were read (a file that fails its check is not).
    ASSERT_EQ(users.SaveUCFileInfo(u"/data/again.bin"), 5);
    ktud::TListFile again;
    const auto& bytes = unit.files[u"/data/again.bin"];
    // ParseListFile returns 1 on success and fills again with the counts and the raw records.
    ASSERT_EQ(ktud::ParseListFile(bytes.data(), bytes.size(), 200, again), 1);
    EXPECT_EQ(again.keptAside, 0);
    ASSERT_EQ(again.active, 5);
    // The usable record is written first, followed by the unusable ones in the order they were
    // read.
    EXPECT_EQ(KTGetU16(&again.records[0][ktud::kOffID]), 0x3008);
    const std::vector<ktud::TRecordBytes> unusable = {outside, past, unterminated, tooLong};
    EXPECT_TRUE(std::equal(unusable.begin(), unusable.end(), again.records.begin() + 1));
}

TEST_F(UserDictTest, RecordsKeptAsideAreWrittenBackFirstAndUnchanged) {
    PutFile(u"/u/a.usr", "A");
    ktud::TRecordBytes kept = Record(u"/u/gone.usr", 0x3001);
    // Setting this flag makes the reader hold the record aside instead of treating it as active.
    kept[ktud::kOffFlags] |= ktud::kFlagKeptAside;
    kept[1100] = 0x77; // a byte a written active record would clear
    PutList({kept}, {Record(u"/u/a.usr", 0x3000)});
    ASSERT_EQ(users.ReadUCFileInfo(kList.c_str()), 1);
    // The record kept aside is not counted in the 1 returned above; it is held apart in
    // GetKeptAside.
    ASSERT_EQ(users.GetKeptAside().size(), 1u);
    ASSERT_EQ(users.SaveUCFileInfo(u"/data/again.bin"), 2);
    ktud::TListFile again;
    const auto& bytes = unit.files[u"/data/again.bin"];
    ASSERT_EQ(ktud::ParseListFile(bytes.data(), bytes.size(), 200, again), 1);
    EXPECT_EQ(again.keptAside, 1);
    EXPECT_EQ(again.active, 1);
    // The record is written back byte for byte, including byte 1100.
    EXPECT_EQ(again.records[0], kept);
    // The active record: flag byte with bit 0x08, 0xFFFF at 1076, the checked size.
    const ktud::TRecordBytes& active = again.records[1];
    EXPECT_EQ(active[ktud::kOffFlags], 0x09);
    EXPECT_EQ(KTGetU16(&active[ktud::kOffFFFF]), 0xFFFF);
    EXPECT_EQ(KTGetU16(&active[ktud::kOffID]), 0x3000);
    // The ID of the record kept aside stays in use.
    PutFile(u"/u/new.usr", "N");
    PutFile(u"/u/more.usr", "M");
    unit.files.erase(u"/data/again.bin");
    // The scan returns the active count after scanning: a.usr keeps 0x3000, then more.usr and
    // new.usr (in name order) get the next free IDs. 0x3001 is skipped because the record kept
    // aside holds it, which gives 0x3002 and 0x3003.
    EXPECT_EQ(users.LoadUserDictionaryFile(u"/u/", 1, 0), 3);
    EXPECT_EQ(ActiveIDs(),
              (std::vector<WORD>{0x3000, 0x3002, 0x3003})); // name order; 0x3001 stays taken
}

TEST_F(UserDictTest, CheckingAFile) {
    tagUCFileInfo info;
    PutFile(u"/u/a.usr", "TAG", 0x81, 7);
    // With the second, third and fourth numeric arguments at 0, 0 and 1, a good file passes and
    // fills info.
    ASSERT_EQ(users.CheckFile(u"/u/a.usr", &info, 0, 0, 1), 1);
    EXPECT_EQ(info.m_wAttribute, 0x0410);
    EXPECT_EQ(info.m_bKind, 7);
    EXPECT_EQ(info.m_dwSize, 3u * 16u + 64u);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.m_TextTag), "TAG");
    // A 1 in the first numeric argument refuses the file.
    EXPECT_EQ(users.CheckFile(u"/u/a.usr", &info, 1, 0, 1), 0); // refused
    // A 1 in the second numeric argument adds 0x1000 to the attribute: 0x0410 becomes 0x1410.
    EXPECT_EQ(users.CheckFile(u"/u/a.usr", &info, 0, 1, 1), 1);
    EXPECT_EQ(info.m_wAttribute, 0x1410);
    EXPECT_EQ(users.CheckFile(u"/u/a.usr", &info, 0, 0, 2), 0); // on the card, without a card
    unit.sdCard = 1;
    // With a card present, a 2 in the last argument is accepted and puts 0x0200 where 1 put
    // 0x0400.
    EXPECT_EQ(users.CheckFile(u"/u/a.usr", &info, 0, 0, 2), 1);
    EXPECT_EQ(info.m_wAttribute, 0x0610);

    const auto good = unit.files[u"/u/a.usr"];
    const struct {
        const char* what;
        std::function<void(CMemUnitFile::Bytes&)> spoil;
    } failing[] = {
        {"shorter than its header", [](auto& b) { b.resize(10); }},
        {"shorter than its trailer", [](auto& b) { b.pop_back(); }},
        {"block count past the end", [](auto& b) { KTPutU16(&b[1], 0xFFFF); }},
        {"size field wrong", [](auto& b) { b[3 * 16 + 32] += 1; }},
        {"unknown format tag", [](auto& b) { b[3 * 16 + 36] = 'Z'; }},
        {"attribute bit 0 clear", [](auto& b) { b[3] = 0x80; }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    // Each case spoils one part of a copy of the good file, and each must be refused.
    for (const auto& c : failing) {
        SCOPED_TRACE(c.what);
        unit.files[u"/u/a.usr"] = good;
        c.spoil(unit.files[u"/u/a.usr"]);
        EXPECT_EQ(users.CheckFile(u"/u/a.usr", &info, 0, 0, 1), 0);
    }
    // A file that does not exist is refused too.
    EXPECT_EQ(users.CheckFile(u"/u/none.usr", &info, 0, 0, 1), 0);
}

TEST_F(UserDictTest, FolderScanTakesUsrFilesInAnyCaseAndSkipsPrefixes) {
    PutFile(u"/s/A.USR", "1");
    PutFile(u"/s/usr", "2");
    PutFile(u"/s/b.Usr", "3");
    PutFile(u"/s/c.txt", "4");
    PutFile(u"/s/sub/d.usr", "5");
    users.SetMaxCount(200);
    // Without sub-folders, 3 files are taken: A.USR, b.Usr and the bare "usr", whose extension is
    // its whole name (see GetExtFileName below); c.txt is not.
    EXPECT_EQ(users.LoadUserDictionaryFile(u"/s/", 1, 0), 3);
    // Scanning sub-folders adds sub/d.usr, and the result is the total active count.
    EXPECT_EQ(users.LoadUserDictionaryFile(u"/s/", 1, 1), 4); // the sub-folder too
    // A second scan adds no path that is already active.
    EXPECT_EQ(users.LoadUserDictionaryFile(u"/s/", 1, 1), 4); // nothing twice

    // A new reader starts with no active records, so the /s files scanned above do not count here.
    CKTSearchUserFile fresh{nullptr, nullptr, &unit};
    PutFile(u"/t/B.usr.usr", "6");
    PutFile(u"/t/b.usr", "7");
    // "/t/b.usr" begins "/t/B.usr.usr" (ignoring case), which is listed first: it is not added.
    EXPECT_EQ(fresh.LoadUserDictionaryFile(u"/t/", 1, 0), 1);
}

TEST_F(UserDictTest, ReferencesMatchPathAndTextTag) {
    PutFile(u"/u/a.usr", "TAG-A");
    PutList({}, {Record(u"/u/a.usr", 0x3004, "TAG-A")});
    ASSERT_EQ(users.ReadUCFileInfo(kList.c_str()), 1);
    TMemoUCFileInfo ref;
    // SearchUCFile finds the active record by ID and fills ref with its path and text tag.
    ASSERT_EQ(users.SearchUCFile(0x3004, ref), 1);
    EXPECT_STREQ(ref.m_szPath, "/u/a.usr");
    // GetNewUserDictID returns the ID of the active record whose path and text tag both match ref,
    // and 0 when none does.
    EXPECT_EQ(users.GetNewUserDictID(&ref), 0x3004);
    ref.m_TextTag[0] = 'X';
    EXPECT_EQ(users.GetNewUserDictID(&ref), 0);
    std::memset(ref.m_szPath, 'p', sizeof ref.m_szPath); // unterminated: matches nothing
    EXPECT_EQ(users.GetNewUserDictID(&ref), 0);
    // An ID that is not active is not found.
    EXPECT_EQ(users.SearchUCFile(0x3005, ref), 0);
}

TEST_F(UserDictTest, ACardDictionaryComesBackWithItsIDAndIsMadeLast) {
    PutFile(u"/mnt/extsd/User/card.usr", "C");
    PutFile(u"/mnt/sdcard/User/unit.usr", "U");
    PutList({}, {Record(u"/mnt/extsd/User/card.usr", 0x3000),
                 Record(u"/mnt/sdcard/User/unit.usr", 0x3001)});
    // Without a card, the record on /mnt/extsd is left out, while the unit's record is kept.
    EXPECT_EQ(users.ReadUCFileInfo(kList.c_str()), 1); // no card: the card's dictionary is left out
    unit.sdCard = 1;
    EXPECT_EQ(users.ReadUCFileInfo(kList.c_str()), 2);
    EXPECT_EQ(ActiveIDs(), (std::vector<WORD>{0x3000, 0x3001}));

    CKTDictionaryApp dicts(nullptr);
    // This reader is given a dictionary app, so CreateUserDicts can add dictionaries to it.
    CKTSearchUserFile making{nullptr, &dicts, &unit};
    ASSERT_EQ(making.ReadUCFileInfo(kList.c_str()), 2);
    EXPECT_EQ(making.CreateUserDicts(), 2);
    ASSERT_EQ(dicts.GetCount(), 2u);
    EXPECT_EQ(dicts.GetAt(0)->GetDictionaryDictID(), 0x3001);
    // The card's dictionary is listed first but made last.
    EXPECT_EQ(dicts.GetAt(1)->GetDictionaryDictID(), 0x3000);
    CKTDictionary* d = dicts.GetAt(1);
    EXPECT_EQ(d->GetDictCardType(), 3);
    EXPECT_EQ(d->GetDictAttribute(), 0x0010); // the stored attribute, not the check's
    EXPECT_EQ(d->IsNonspportFont12(), 1);
    EXPECT_EQ(d->SupportSearchList(), 1);
    // The name is the file name without its extension.
    EXPECT_EQ(std::u16string(d->GetDictionaryName(0)), u"card");
}

TEST(UserDictNames, FileNameHelpers) {
    const struct {
        const char16_t* path;
        int result;
        const char16_t* name;
    } cases[] = {
        {u"/a/b.c.usr", 1, u"b.c"},   {u"C:\\x\\y.usr", 1, u"y"},
        {u"/a.b/c", 0, u"unchanged"}, {u"noseparator.usr", 0, u"unchanged"},
        {u"/a/.usr", 1, u""},
    };
    for (const auto& c : cases) {
        // The preset text shows that a call returning 0 leaves out untouched.
        WCHAR out[260] = u"unchanged";
        EXPECT_EQ(CKTSearchUserFile::GetFileNameNoExtension(c.path, out), c.result);
        EXPECT_EQ(std::u16string(out), c.name);
    }
    // The text after the last dot comes back in its own case; a name with no dot comes back whole.
    EXPECT_EQ(std::u16string(CKTSearchUserFile::GetExtFileName(u"a.b.USR")), u"USR");
    EXPECT_EQ(std::u16string(CKTSearchUserFile::GetExtFileName(u"usr")), u"usr");
    WCHAR name[] = u"name  ";
    // Trailing spaces are cut off in place.
    CKTSearchUserFile::ClearFileName(name);
    EXPECT_EQ(std::u16string(name), u"name");
}
