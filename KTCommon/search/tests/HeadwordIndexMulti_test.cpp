// Multi-dictionary headword indexes: a built index in the system's
// multi-index file read back (dictionary lists, geometry, every word, entry
// numbers, each dictionary's line offsets and second line offsets, the
// word-to-dictionary table), a hand-written header for the places of its
// fields, and the word-number table reader.
#include "HeadwordIndexSupport.h"
#include "KTCommon/HeadwordIndexLayout.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using namespace tools::dictbuild;
using namespace kt::hwindex;

// A dictionary's place in this list (0-2) is the 2-bit value the word-to-dictionary table stores.
const std::vector<std::uint16_t> kDicts = {0x0201, 0x0305, 0x0410};

// The same multi-index number is given as the dictionary ID and as the multi-index selection.
tagNormalSearchInfo MultiRequest() {
    tagNormalSearchInfo r = HeadwordRequest(0xFFF3, 1);
    r.wMultiIndexSel = 0xFFF3;
    return r;
}

/// An index host whose container is the system's multi-index file.
struct CMultiHost : CIndexHost {
    CMultiHost(const Bytes& container, const tagNormalSearchInfo& request)
        : CIndexHost(container, request, true) {}
};

TEST(HeadwordIndexMulti, BuiltIndexReadsBackForEveryDictionary) {
    std::mt19937 rng(61);
    std::vector<THeadword> words;
    for (DWORD i = 0; i < 600; ++i) {
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < len; ++k)
            w += static_cast<char>('A' + rng() % (k ? 26 : 6));
        // About one word in three gets a line offset of 1-30 and one in four a second offset of
        // 1-50. A zero means the word has none.
        THeadword h{w, i, static_cast<WORD>(rng() % 3 ? 0 : 1 + rng() % 30),
                    static_cast<WORD>(rng() % 4 ? 0 : 1 + rng() % 50), false};
        h.wDictID = kDicts[rng() % kDicts.size()];
        words.push_back(h);
    }
    THeadwordIndexShape shape;
    shape.wKind = 11;
    shape.wGroupLength = 64;
    shape.bPriKeyLen = 2;
    shape.bSecKeyLen = 4;
    shape.bNumWidth = 2;
    shape.bLineOffsets = shape.bLineList = true;
    shape.multiDicts = kDicts;
    TBuiltIndex built;
    std::string error;
    ASSERT_TRUE(BuildHeadwordIndex(shape, words, built, error)) << error;
    // The last argument is the dictionary count written into the container.
    const Bytes container = BuildIndexContainer({{shape.wKind, built.bytes}}, shape.bNumWidth,
                                                static_cast<BYTE>(kDicts.size()));
    CMultiHost h(container, MultiRequest());
    ASSERT_EQ(h.opened, 1);
    const tagIndexInfo& info = h.Header();
    EXPECT_EQ(info.bMultiIndex, 1);
    EXPECT_EQ(info.bIndexDictCount, 3);
    // After the three IDs the list is closed by 0xFFFF.
    EXPECT_EQ(info.wDictIDs[2], 0x0410);
    EXPECT_EQ(info.wDictIDs[3], 0xFFFF);
    EXPECT_EQ(info.dwWordCount, 600u);
    EXPECT_EQ(info.bSecKeyLen, 4);
    // Two bits are enough to number three dictionaries.
    EXPECT_EQ(info.bWordDictBits, 2);
    ASSERT_EQ(info.LineOffTables.size(), 3u);
    ASSERT_EQ(info.LineOffLists.size(), 3u);
    ASSERT_GT(info.wBlockCount, 10);
    BYTE out[kWordRoom];
    DWORD s = 0;
    for (WORD blk = 0; blk < info.wBlockCount; ++blk) {
        h.search.m_Index.wCurBlock = blk;
        ASSERT_EQ(h.search.IdsSetCurBlkMsg(), 1);
        // s runs over search numbers across all blocks, and built.order[s] gives the input word
        // sorted to that place.
        for (int n = 0; n <= h.search.m_Index.Block.bLastWord; ++n, ++s) {
            h.search.OneEngGetWord(0xFFFF, static_cast<WORD>(n), out);
            const THeadword& w = words[built.order[s]];
            ASSERT_EQ(std::string(reinterpret_cast<char*>(out)), w.word) << s;
            EXPECT_EQ(h.search.IdsGetEntryNoBySearNo(s, &info), w.dwEntry);
            tagEntryInfo rec{};
            rec.dwSearchNo = s;
            rec.wDictID = w.wDictID;
            // idsSearNo2Off fills the line offsets for rec's dictionary. A missing second offset
            // reads as 0xFFFF, and KTENTRY_INNERLINE is set just when a line offset is present.
            h.search.idsSearNo2Off(&rec, &info);
            EXPECT_EQ(rec.wLineOffset, w.wLineOffset) << s;
            EXPECT_EQ(rec.wLineOffset2, w.wLineOffset2 ? w.wLineOffset2 : 0xFFFF) << s;
            EXPECT_EQ((rec.dwFlags & KTENTRY_INNERLINE) != 0, w.wLineOffset != 0) << s;
            // The word-to-dictionary table: 2-bit positions in the list, first value high.
            BYTE byte = 0;
            ASSERT_TRUE(h.search.m_Index.Header.wFileNo != 0xFFFF);
            CKTSearchComm comm(h.host.project);
            ASSERT_TRUE(comm.ReadFileBytes(info.wFileNo, info.dwWordDictAddr + s / 4, &byte, 1));
            // Four entries share a byte, the first in the top bits. For example, s = 6 reads byte
            // 1 at shift 6 - 2 × 2 = 2.
            const int pos = (byte >> (6 - 2 * (s % 4))) & 3;
            EXPECT_EQ(kDicts.at(pos), w.wDictID) << s;
        }
    }
    EXPECT_EQ(s, 600u);
    // A word of another dictionary has no line offsets here.
    tagEntryInfo other{};
    other.dwSearchNo = 0;
    other.wDictID = 0x0999;
    h.search.idsSearNo2Off(&other, &info);
    EXPECT_EQ(other.wLineOffset, 0);
    EXPECT_EQ(other.wLineOffset2, 0xFFFF);
}

TEST(HeadwordIndexMulti, HandWrittenHeaderFieldsLandInPlace) {
    // Two dictionaries (the list ends early), tables for one, geometry written by hand.
    const DWORD n = 3;
    // Offsets from the Mh helpers depend on the dictionary count n, so every field is placed with
    // the same n the container declares.
    Bytes hdr(kHdrBytes + 64, 0);
    PutLe16(hdr, kHdrKind, 12);
    PutLe32(hdr, kHdrWordCount, 77);
    PutLe16(hdr, kMhDictIDs, 0x0101);
    PutLe16(hdr, kMhDictIDs + 2, 0x0202);
    PutLe16(hdr, kMhDictIDs + 4, 0xFFFF);
    // Only dictionary 0x0202 has a line-offset table; its ID list is closed by 0xFFFF.
    hdr[MhLineOffFlag(n)] = 1;
    PutLe16(hdr, MhLineOffIDs(n), 0x0202);
    PutLe16(hdr, MhLineOffIDs(n) + 2, 0xFFFF);
    // The geometry block starts after the dictionary-dependent lists, and the kMb offsets are
    // relative to it.
    const DWORD m = MhBlock(n);
    hdr[m + kMbExtension] = 1;
    hdr[m + kMbKept16 + 5] = 2; // the derived-word entry width, header byte 21 of a single index
    hdr[m + kMbDictBits] = 1;
    hdr[m + kMbPriKeyLen] = 3;
    // The byte two past the primary key length holds the secondary key length, which is read back
    // as 6.
    hdr[m + kMbPriKeyLen + 2] = 6;
    PutLe16(hdr, m + kMbPriCount + 2, 9); // blocks
    PutLe16(hdr, m + kMbGroupLength, 128);
    hdr[m + kMbPacking] = 2;
    hdr[m + kMbMultiValues + 18] = 0x5A;
    hdr[m + kMbEntryNibs] = 5;
    hdr[m + kMbLoValNibs] = 3;
    PutLe32(hdr, MhLineOffRecords(n), 40);
    hdr[MhListFlag(n)] = 1;
    PutLe16(hdr, MhListIDs(n), 0x0101);
    PutLe16(hdr, MhListIDs(n) + 2, 0xFFFF);
    PutLe32(hdr, MhListCounts(n), 12);
    // Slots hold offsets from the index start; the reader adds dwIndexAddr, as the checks below
    // show.
    PutLe32(hdr, MhSlot(n, kMsBlock), 0x300);
    PutLe32(hdr, MhSlot(n, kMsWordDict), 0x400);
    PutLe32(hdr, MhSlot(n, kMsWdno2), 0x500);
    PutLe32(hdr, MhLineOffSlot(n, 0), 0x600);
    PutLe32(hdr, MhListSlot(n, 0), 0x700);
    // The last list slot must still lie inside the header bytes the reader takes.
    ASSERT_LT(MhListSlot(n, 2) + 8, kHdrBytes);
    // The container declares three dictionaries, but the header list stops at 0xFFFF after two,
    // and the reader reports two.
    const Bytes container = BuildIndexContainer({{12, hdr}}, 2, static_cast<BYTE>(n));
    CMultiHost h(container, [] {
        tagNormalSearchInfo r = MultiRequest();
        r.bInputLang = 4; // kana: the (empty) code-pair table is read
        return r;
    }());
    ASSERT_EQ(h.opened, 1);
    const tagIndexInfo& info = h.Header();
    const DWORD at = info.dwIndexAddr;
    EXPECT_EQ(info.wKind, 12);
    EXPECT_EQ(info.dwWordCount, 77u);
    EXPECT_EQ(info.bIndexDictCount, 2);
    EXPECT_EQ(info.bExtension, 1);
    EXPECT_EQ(info.bDerivedBits(), 2);
    EXPECT_EQ(info.bPriKeyLen, 3);
    EXPECT_EQ(info.bSecKeyLen, 6);
    EXPECT_EQ(info.wBlockCount, 9);
    EXPECT_EQ(info.wGroupLength, 128);
    EXPECT_EQ(info.bPacking, 2);
    EXPECT_EQ(info.bMultiValues[18], 0x5A);
    EXPECT_EQ(info.bEntryNibs, 5);
    EXPECT_EQ(info.bLoValNibs, 3);
    EXPECT_EQ(info.dwBlockAddr, at + 0x300);
    EXPECT_EQ(info.dwWordDictAddr, at + 0x400);
    EXPECT_EQ(info.dwWdnoAddr[1], at + 0x500);
    ASSERT_EQ(info.LineOffTables.size(), 1u);
    EXPECT_EQ(info.LineOffTables[0].wDictID, 0x0202);
    EXPECT_EQ(info.LineOffTables[0].dwCount, 40u);
    EXPECT_EQ(info.LineOffTables[0].dwAddr, at + 0x600);
    ASSERT_EQ(info.LineOffLists.size(), 1u);
    EXPECT_EQ(info.LineOffLists[0].dwCount, 12u);
    EXPECT_EQ(info.LineOffLists[0].dwAddr, at + 0x700);
    // A container claiming no dictionaries opens no multi-dictionary header.
    CMultiHost none(BuildIndexContainer({{12, hdr}}, 2, 0), MultiRequest());
    EXPECT_EQ(none.opened, -1);
}

TEST(HeadwordIndexMulti, WordNumberTables) {
    // Head: widths 2 and 3, four values; then the first values and the second values.
    Bytes file(64, 0);
    const DWORD at = 8;
    file[at] = 2;
    file[at + 1] = 4;
    file[at + 2] = 3;
    file[at + 3] = 9;
    PutLe32(file, at + 4, 0x11223344);
    file[at + 8] = 7;
    file[at + 16] = 0xAB;
    // The first values start after the head, four of them at 2 bytes each; the second values start
    // 8 bytes later at 3 bytes each.
    const DWORD values = at + kWdnoHeadBytes;
    for (int i = 0; i < 4; ++i) {
        PutLe16(file, values + 2 * i, 0x0100 + 0x10 * i);         // low byte kept
        // Each PutLe32 writes four bytes into a three-byte record. Its fourth byte, always zero,
        // is overwritten by the next record's first byte; for example, i = 3 stores 0xEE369C and
        // 0x369C is kept.
        PutLe32(file, values + 8 + 3 * i, 0xEE0000 + 0x1234 * i); // low 16 bits kept
    }
    CDataFileHost host;
    const WORD no = host.Add("WDNO.DAT", file, 0x0777);
    host.Open();
    CKTNormalSearch search(host.project);
    tagJpnWdnoOffset rec;
    ASSERT_EQ(search.GetWdnoOffset(no, at, &rec), 1);
    EXPECT_EQ(rec.bCount, 4);
    EXPECT_EQ(rec.dwValue4, 0x11223344u);
    EXPECT_EQ(rec.bValue8, 7);
    EXPECT_EQ(rec.bKept16, 0xAB);
    EXPECT_EQ(rec.dwValuesAddr, values);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.bFirst[i], 0x10 * i);
        EXPECT_EQ(rec.wSecond[i], static_cast<WORD>(0x1234 * i));
    }
    file[at] = 5; // a width outside 1-4
    CDataFileHost bad;
    const WORD badNo = bad.Add("WDNO.DAT", file, 0x0777);
    bad.Open();
    CKTNormalSearch badSearch(bad.project);
    EXPECT_EQ(badSearch.GetWdnoOffset(badNo, at, &rec), 0);
    // At address 60 the 64-byte file ends before the head does.
    EXPECT_EQ(search.GetWdnoOffset(no, 60, &rec), 0); // past the file's end
}

// ---- The postfix table ----

TEST(HeadwordIndexPostfix, EntriesAreSortedEndingsWithTheBlocksOfTheirWords) {
    std::mt19937 rng(71);
    const char* endings[] = {"ING", "TION", "ED", "ER", "LY", "NESS"};
    std::vector<THeadword> words;
    for (DWORD i = 0; i < 500; ++i) {
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < len; ++k)
            w += static_cast<char>('A' + rng() % 26);
        // About half the words get a shared ending, so some endings recur in many blocks.
        if (rng() % 2)
            w += endings[rng() % 6];
        words.push_back({w, i});
    }
    THeadwordIndexShape shape;
    shape.wGroupLength = 48;
    shape.bNumWidth = 2;
    shape.bExtension = true;
    // The index is asked for twelve postfix entries.
    shape.wPostfixEntries = 12;
    TBuiltIndex built;
    std::string error;
    ASSERT_TRUE(BuildHeadwordIndex(shape, words, built, error)) << error;
    CIndexHost h(BuildIndexContainer({{shape.wKind, built.bytes}}, shape.bNumWidth),
                 HeadwordRequest(kIndexDictID, 1));
    ASSERT_EQ(h.opened, 1);
    const tagIndexInfo& info = h.Header();
    ASSERT_EQ(info.wPostfixCount, 12);
    CKTSearchComm comm(h.host.project);
    // Each entry's mask has one bit per block, rounded up to whole bytes, plus one more byte. For
    // example, 13 blocks take 2 + 1 = 3 bytes.
    const DWORD maskBytes = (info.wBlockCount + 7) / 8 + 1;
    std::string previous;
    std::set<std::string> seen;
    for (DWORD k = 0; k < info.wPostfixCount; ++k) {
        // Entries are five bytes. The sixth zero byte ends the string even when all five bytes are
        // used.
        char entry[6] = {};
        ASSERT_TRUE(comm.ReadFileBytes(info.wFileNo, info.dwPostfixStrAddr + 5 * k, entry, 5));
        const std::string e(entry);
        EXPECT_GE(e.size(), 2u);
        // Entries must rise strictly, so none repeats.
        EXPECT_LT(previous, e);
        previous = e;
        seen.insert(e);
        std::vector<BYTE> mask(maskBytes);
        ASSERT_TRUE(comm.ReadFileBytes(info.wFileNo, info.dwPostfixMaskAddr + maskBytes * k,
                                       mask.data(), maskBytes));
        for (WORD blk = 0; blk < info.wBlockCount; ++blk) {
            bool holds = false;
            // A block holds the ending if any word with a search number in [blockFirst[blk],
            // blockFirst[blk + 1]) ends with it. blockFirst therefore has one element more than
            // there are blocks.
            for (DWORD s = built.blockFirst[blk]; s < built.blockFirst[blk + 1]; ++s) {
                const std::string& w = built.words[s];
                holds |= w.size() >= e.size() && w.compare(w.size() - e.size(), e.size(), e) == 0;
            }
            // Block blk is bit blk % 8 of byte blk / 8, least significant bit first.
            EXPECT_EQ((mask[blk / 8] >> (blk % 8)) & 1, holds ? 1 : 0) << e << " block " << blk;
        }
    }
    // The most shared endings are in the table.
    EXPECT_TRUE(seen.count("ED") || seen.count("NG"));
}

// ---- A kanji-pick map's own line-offset table ----

TEST(HeadwordIndexOther, OwnTableGivesLinesEntryAndDictionary) {
    Bytes file(0x480, 0);
    // Writes each value as w nibbles, most significant first, packed high nibble first. The bits
    // are ORed into the zeroed file, and pos runs on across values.
    auto putNibbles = [&](DWORD addr, const std::vector<DWORD>& values, int w) {
        std::uint64_t pos = 0;
        for (DWORD v : values)
            for (int i = w - 1; i >= 0; --i, ++pos) {
                const BYTE nib = static_cast<BYTE>((v >> (4 * i)) & 15);
                file[addr + pos / 2] =
                    static_cast<BYTE>(file[addr + pos / 2] | (pos & 1 ? nib : nib << 4));
            }
    };
    // Records of a 3-nibble search number and a 2-nibble line offset.
    putNibbles(0x100, {0x00211, 0x00522, 0x00933, 0x02844}, 5);
    std::vector<DWORD> entries, seconds;
    for (DWORD s = 0; s < 50; ++s) {
        entries.push_back(0x100 + s);
        // Search number 9 gets the all-ones value 0xFF, which must read back as 0xFFFF.
        seconds.push_back(s == 9 ? 0xFF : s);
    }
    putNibbles(0x200, entries, 3);
    file[0x300] = 0x49; // 2-bit dictionary positions 1, 0, 2, 1: 01 00 10 01
    putNibbles(0x400, seconds, 2);
    CDataFileHost host;
    const WORD no = host.Add("PICK.DAT", file, 0x0345);
    host.Open();
    CKTNormalSearch search(host.project);
    tagIndexInfo k;
    k.wFileNo = no;
    k.dwIndexAddr = 0x10;
    k.dwWordCount = 50;
    k.bEntryNibs = 3;
    k.dwEntryAddr = 0x200;
    k.bWordDictBits = 2;
    k.dwWordDictAddr = 0x300;
    k.wDictIDs = {0x0A, 0x0B, 0x0C};
    k.OtherOff.bPresent = 1;
    k.OtherOff.dwCount = 4;
    k.OtherOff.bKeyNibs = 3;
    k.OtherOff.bValNibs = 2;
    k.OtherOff.dwAddr = 0x100;
    CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
    // The second-line offset table is set on the project's shared default object rather than on
    // the index.
    comm->m_bSysLine2Width = 2;
    comm->m_dwSysLine2Addr = 0x400;
    struct Case {
        DWORD searchNo;
        int found;
        WORD line, line2;
        DWORD entry;
        WORD dict;
    };
    // Dictionary positions follow the record's place in the own table. Key 2 (record 0) gets 1,
    // giving 0x0B; key 5 (record 1) gets 0, giving 0x0A; key 9 (record 2) gets 2, giving 0x0C.
    // Entry numbers come from the entry table at the search number.
    const Case cases[] = {
        {5, 1, 0x22, 5, 0x105, 0x0A},      // position 1
        {9, 1, 0x33, 0xFFFF, 0x109, 0x0C}, // an all-ones second line offset; position 2
        {2, 1, 0x11, 2, 0x102, 0x0B},
        {7, 0, 0x77, 0x7777, 0x777, 0x0777}, // not in the table: the record stays
    };
    for (const Case& c : cases) {
        // The 0x77 pattern in every field shows when a search number not in the table leaves the
        // record untouched.
        tagEntryInfo rec{0x0777, 0, 0, 0, 0x77, 0x7777, c.searchNo, 0, 0x777, 0, 0, {}};
        EXPECT_EQ(search.idsGetOtherDataOff(&rec, &k), c.found) << c.searchNo;
        EXPECT_EQ(rec.wLineOffset, c.line) << c.searchNo;
        EXPECT_EQ(rec.wLineOffset2, c.line2) << c.searchNo;
        EXPECT_EQ(rec.dwEntryNo, c.entry) << c.searchNo;
        EXPECT_EQ(rec.wDictID, c.dict) << c.searchNo;
    }
    // Without a word-to-dictionary table (its address is the header's) the third dictionary.
    k.dwWordDictAddr = k.dwIndexAddr;
    tagEntryInfo rec{};
    rec.dwSearchNo = 0x28;
    EXPECT_EQ(search.idsGetOtherDataOff(&rec, &k), 1);
    EXPECT_EQ(rec.wDictID, 0x0C);
    EXPECT_EQ(rec.wLineOffset, 0x44);
    // Clears the second-line settings on the shared default object. Then, with the own table
    // marked absent, the lookup returns 0.
    comm->m_bSysLine2Width = 0;
    comm->m_dwSysLine2Addr = 0xFFFFFFFF;
    k.OtherOff.bPresent = 0;
    EXPECT_EQ(search.idsGetOtherDataOff(&rec, &k), 0);
}

// ---- Run bases ----

TEST(HeadwordIndexRuns, SearchNumbersByTheirRunBase) {
    // Words come in runs of three equal words; the run base is the run's first number.
    std::vector<THeadword> words;
    const char* names[] = {"ASH", "BIRCH", "CEDAR", "ELM", "FIR", "OAK", "PINE", "YEW"};
    // Word i uses name i / 3, so equal words come in runs of three with search numbers 3r to 3r +
    // 2.
    for (DWORD i = 0; i < 24; ++i)
        words.push_back({names[i / 3], i});
    THeadwordIndexShape shape;
    // A small group length splits the 24 words over several blocks, so runs can cross block
    // borders.
    shape.wGroupLength = 24;
    shape.bNumWidth = 2;
    TBuiltIndex built;
    std::string error;
    ASSERT_TRUE(BuildHeadwordIndex(shape, words, built, error)) << error;
    Bytes container = BuildIndexContainer({{shape.wKind, built.bytes}}, shape.bNumWidth);
    // The run-base table is appended past the container's end, and tableAt is its offset within
    // the container.
    const DWORD tableAt = static_cast<DWORD>(container.size());
    for (DWORD s = 0; s < 24; ++s) // two-nibble plain values
        container.push_back(static_cast<BYTE>(s / 3 * 3));
    CIndexHost h(container, HeadwordRequest(kIndexDictID, 1));
    ASSERT_EQ(h.opened, 1);
    tagIndexInfo& info = h.Header();
    ASSERT_GE(info.wBlockCount, 3); // runs cross block borders
    EXPECT_EQ(h.search.GetMulSearchBase(7), 7u); // no table: every word is its own run
    info.RunBase.bPresent = 1;
    info.RunBase.bValNibs = 2;
    // The container starts where the index starts less its offset in the directory.
    const DWORD offset = container[80] | container[81] << 8 | container[82] << 16;
    // The table's file address is the container start plus tableAt.
    info.RunBase.dwAddr = info.dwIndexAddr - offset + tableAt;
    EXPECT_EQ(h.search.GetMulSearchBase(7), 6u);
    for (WORD blk = 0; blk < info.wBlockCount; ++blk) {
        h.search.m_Index.wCurBlock = blk;
        ASSERT_EQ(h.search.IdsSetCurBlkMsg(), 1);
        const DWORD first = built.blockFirst[blk], next = built.blockFirst[blk + 1];
        for (DWORD base = 0; base < 24; base += 3) {
            // GetSearNoByBase looks only in the current block. It returns a search number there
            // whose run base is base, or 0xFFFFFFFF when the run has no word in this block.
            const DWORD s = h.search.GetSearNoByBase(base);
            bool inBlock = false;
            for (DWORD k = first; k < next; ++k)
                inBlock |= k / 3 * 3 == base;
            if (!inBlock) {
                EXPECT_EQ(s, 0xFFFFFFFFu) << blk << " " << base;
                continue;
            }
            ASSERT_GE(s, first);
            ASSERT_LT(s, next);
            EXPECT_EQ(s / 3 * 3, base);
        }
    }
}

} // namespace
