// Headword index builder (see tools/IndexBuilder.h).
//
// Blocks: words are packed greedily in sorted order, as many as fit one group
// length (and at most 256). Within a block each word keeps the characters it
// shares with the word before (at most 13; 14 marks the same word again and
// stores no code) and stores the rest as nibble codes ended by 15. Latin
// characters are positions of the frequency alphabet; kana characters are
// numbers into the code-pair table, which lists the index's characters by
// falling frequency so the common ones take one nibble. Kanji characters are
// numbers into the kanji code table (also by falling frequency), coded in the
// one- to five-nibble classes whose thresholds are chosen to make the codes
// shortest.
#include "tools/ByteFields.h"
#include "tools/IndexBuilder.h"
#include "tools/LatinWordCodes.h"
#include "tools/NibbleWriter.h"

#include "KTApi/DataCommon.h"
#include "KTApi/WString.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTWordCodes.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_map>

namespace tools::dictbuild {

using namespace kt::hwindex;

namespace {

class CNibbles {
public:
    // Packs 4-bit values high nibble first: Put(3), Put(10) give byte 0x3A, and a further Put(5)
    // starts byte 0x50, whose low half stays zero until filled. Only the low four bits of v are
    // kept.
    void Put(unsigned v) {
        if (m_count & 1)
            m_bytes.back() |= static_cast<std::uint8_t>(v & 15);
        else
            m_bytes.push_back(static_cast<std::uint8_t>((v & 15) << 4));
        ++m_count;
    }
    // Writes v in exactly nibbles nibbles, most significant first, dropping higher bits:
    // PutNum(0x123, 2) writes 2 and 3.
    void PutNum(std::uint64_t v, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i)
            Put(static_cast<unsigned>(v >> (4 * i)) & 15);
    }
    // Count is in nibbles; Bytes holds (Count + 1) / 2 bytes.
    std::uint64_t Count() const { return m_count; }
    const ByteVector& Bytes() const { return m_bytes; }

private:
    ByteVector m_bytes;
    std::uint64_t m_count = 0;
};

void PutBE(ByteVector& b, std::uint64_t v, int width) {
    // Big-endian in width bytes; bits above 8 * width are dropped.
    for (int i = width - 1; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

/// Characters of a stored word: one byte (Latin) or two (kana) each.
std::vector<std::string> Chars(const std::string& w, bool kana) {
    std::vector<std::string> out;
    // An odd-length word in the two-byte case would end with a one-byte piece, as substr clips at
    // the end; BuildHeadwordIndex rejects odd kana and kanji words before calling this on them.
    for (std::size_t i = 0; i < w.size(); i += kana ? 2 : 1)
        out.push_back(w.substr(i, kana ? 2 : 1));
    return out;
}

void PutKana(CNibbles& n, std::uint32_t k) {
    // Codes 0-12 and 14 take one nibble; 13 escapes the rest, written as a 15 for each full 15 and
    // then the remainder, so 15 never ends a code and stays free as the word end mark: k = 13
    // gives 13, 0 and k = 30 gives 13, 15, 2.
    if (k <= 12 || k == 14) {
        n.Put(k);
        return;
    }
    n.Put(13);
    std::uint32_t rest = k - 13;
    for (; rest >= 15; rest -= 15)
        n.Put(15);
    n.Put(rest);
}

/// A double-byte Shift-JIS code: lead 0x81-0x9F or 0xE0-0xFC, trail 0x40-0xFC but 0x7F.
bool IsDoubleByteCode(unsigned code) {
    const unsigned lead = code >> 8, trail = code & 0xFF;
    return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && trail >= 0x40 &&
           trail <= 0xFC && trail != 0x7F;
}

bool IsKanaCode(unsigned code) {
    // Hiragana 0x829F-0x82F1, katakana 0x8340-0x8396 and the long vowel mark 0x815B, the same set
    // KanaToSjis produces.
    return (code >= 0x829F && code <= 0x82F1) || (code >= 0x8340 && code <= 0x8396) ||
           code == 0x815B;
}

struct TBlock {
    // first is the number of the block's first word in the block word list (one per run when
    // shared words are stored once) and count its words; bytes is padded to the group length.
    std::size_t first = 0, count = 0;
    ByteVector bytes;
};

} // namespace

std::string LatinIndexKey(const std::string& word) {
    // Uppercases ASCII letters and drops every other character: "Rock'n" gives "ROCKN".
    std::string k;
    for (char c : word) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c >= 'A' && c <= 'Z')
            k.push_back(c);
    }
    return k;
}

std::string KanaIndexKey(const std::string& word) {
    // The key is read from GetStrCompCode's zero-filled output, two bytes longer than the word,
    // and ends at the first zero byte there.
    std::vector<unsigned char> in(word.begin(), word.end()), out(word.size() + 2, 0);
    in.push_back(0);
    CDataCommon::GetStrCompCode(in.data(), out.data());
    return std::string(reinterpret_cast<const char*>(out.data()));
}

// Latin letters A-Z give classes 0-25; one-byte characters of a kana word and any other character
// give -1, which sets no mark bit.
int MarkClass(const std::string& ch, bool kana) {
    if (kana && ch.size() == 2) {
        // Katakana take the class of the hiragana of the same sound, as the search's input does.
        const WORD code = CDataCommon::ToHirakana(static_cast<WORD>(
            static_cast<std::uint8_t>(ch[0]) << 8 | static_cast<std::uint8_t>(ch[1])));
        return CDataCommon::JSC_tran(static_cast<std::uint8_t>(code & 0xFF));
    }
    if (kana)
        return -1;
    return ch.size() == 1 && ch[0] >= 'A' && ch[0] <= 'Z' ? ch[0] - 'A' : -1;
}

namespace {

/// Rewrites a built single-dictionary index `single` under the multi-dictionary header: the
/// header's values move to their multi-dictionary places, the tables stay where they are, and
/// the line-offset tables and lists of every dictionary and the word-to-dictionary table follow.
ByteVector MultiHeaderIndex(const THeadwordIndexShape& shape, const ByteVector& single,
                            const std::vector<std::uint32_t>& dictPos,
                            const std::vector<THeadword>& input,
                            const std::vector<std::uint32_t>& order, int keyNibs, int lineNibs) {
    // Starts from a copy so every table stays at the offset the single index gave it; only the
    // first kHdrBytes are cleared and rebuilt, and the per-dictionary tables are appended behind.
    const DWORD n = static_cast<DWORD>(shape.multiDicts.size());
    ByteVector m(single);
    std::fill(m.begin(), m.begin() + kHdrBytes, 0);
    // Each appended table starts at a multiple of 4 and its offset is stored in the given header
    // slot.
    auto place = [&](std::size_t slot, const ByteVector& table) {
        while (m.size() % 4)
            m.push_back(0);
        Put32(m, slot, static_cast<std::uint32_t>(m.size()));
        m.insert(m.end(), table.begin(), table.end());
    };
    Put16(m, kHdrKind, single[kHdrKind] | single[kHdrKind + 1] << 8);
    Put32(m, kHdrWordCount, Get32(single, kHdrWordCount));
    m[kHdrLanguage] = single[kHdrLanguage];
    // BuildHeadwordIndex has already limited the list to 10 dictionaries; a switched-off
    // line-offset table or list gets 0xFFFF in place of the dictionary ID.
    for (DWORD k = 0; k < 10 && k < n; ++k) {
        Put16(m, kMhDictIDs + 2 * k, shape.multiDicts[k]);
        Put16(m, MhLineOffIDs(n) + 2 * k, shape.bLineOffsets ? shape.multiDicts[k] : 0xFFFF);
        Put16(m, MhListIDs(n) + 2 * k, shape.bLineList ? shape.multiDicts[k] : 0xFFFF);
    }
    m[MhLineOffFlag(n)] = shape.bLineOffsets;
    m[MhListFlag(n)] = shape.bLineList;
    const std::size_t blk = MhBlock(n);
    m[blk + kMbExtension] = single[kHdrExtension];
    std::copy(single.begin() + 16, single.begin() + 23, m.begin() + blk + kMbKept16);
    // The smallest of 1, 2, 4, 8 bits that holds n places: n = 3 gives 2 and n = 10 gives 4, so a
    // value never crosses a byte boundary.
    int bits = 1;
    while ((1u << bits) < n)
        bits *= 2;
    m[blk + kMbDictBits] = static_cast<std::uint8_t>(bits);
    const std::uint8_t keys[4] = {single[kHdrPriKeyLen], single[kHdrRevPriKeyLen],
                                  single[kHdrSecKeyLen], single[kHdrRevSecKeyLen]};
    std::copy(keys, keys + 4, m.begin() + blk + kMbPriKeyLen);
    std::copy(single.begin() + kHdrPriCount, single.begin() + kHdrGroupLength + 2,
              m.begin() + blk + kMbPriCount); // six u16 counts, stride and length
    m[blk + kMbRevBlockNibs] = single[kHdrRevBlockNibs];
    m[blk + kMbRevPosNibs] = single[kHdrRevPosNibs];
    m[blk + kMbPostfixCount] = single[kHdrPostfixCount];
    m[blk + kMbPostfixCount + 1] = single[kHdrPostfixCount + 1];
    m[blk + kMbPacking] = single[kHdrPacking];
    std::copy(single.begin() + kHdrSchemeParams, single.begin() + kHdrSchemeParams + 4,
              m.begin() + blk + kMbSchemeParams);
    m[blk + kMbEntryNibs] = single[kHdrEntryNibs];
    m[blk + kMbLoKeyNibs] = static_cast<std::uint8_t>(keyNibs);
    m[blk + kMbLoValNibs] = static_cast<std::uint8_t>(lineNibs);
    const std::pair<DWORD, DWORD> moved[] = {{kHdrPriAddr, kMsPri},
                                             {kHdrSecAddr, kMsSec},
                                             {kHdrBlockAddr, kMsBlock},
                                             {kHdrCodePairAddr, kMsCodePair},
                                             {kHdrEntryAddr, kMsEntry},
                                             {kHdrScheme1Addr, kMsScheme1},
                                             {kHdrScheme2Addr, kMsScheme2},
                                             {kHdrDerivedAddr, kMsDerived},
                                             {kHdrFrontMarkAddr, kMsFrontMark},
                                             {kHdrBackMarkAddr, kMsBackMark},
                                             {kHdrLengthAddr, kMsLength},
                                             {kHdrRevPriAddr, kMsRevPri},
                                             {kHdrRevSecAddr, kMsRevSec},
                                             {kHdrRevRecAddr, kMsRevRec},
                                             {kHdrPostfixMaskAddr, kMsPostfixMask},
                                             {kHdrPostfixStrAddr, kMsPostfixStr}};
    for (const auto& [from, to] : moved)
        Put32(m, MhSlot(n, to), Get32(single, from));
    // The code-pair count goes in the four bytes after the code-pair table's offset.
    Put32(m, MhSlot(n, kMsCodePair) + 4, Get32(single, kHdrCodePairCount));
    // Line-offset tables and lists: (search number, value) records of each dictionary's words.
    for (DWORD d = 0; d < n; ++d) {
        CNibbles table, list;
        std::uint32_t tableCount = 0, listCount = 0;
        for (std::size_t s = 0; s < order.size(); ++s) {
            if (dictPos[s] != d)
                continue;
            const THeadword& h = input[order[s]];
            if (h.wLineOffset) {
                table.PutNum(s, keyNibs);
                table.PutNum(h.wLineOffset, lineNibs);
                ++tableCount;
            }
            if (h.wLineOffset2) {
                list.PutNum(s, keyNibs);
                list.PutNum(h.wLineOffset2, lineNibs);
                ++listCount;
            }
        }
        if (shape.bLineOffsets) {
            Put32(m, MhLineOffRecords(n) + kMhLineOffRecordBytes * d, tableCount);
            place(MhLineOffSlot(n, d), table.Bytes());
        }
        if (shape.bLineList) {
            Put32(m, MhListCounts(n) + 4 * d, listCount);
            place(MhListSlot(n, d), list.Bytes());
        }
    }
    // Word-to-dictionary table: one value of `bits` bits a search number, first value high.
    ByteVector wordDict((order.size() * bits + 7) / 8, 0);
    for (std::size_t s = 0; s < order.size(); ++s) {
        const std::size_t bit = s * bits;
        wordDict[bit / 8] =
            static_cast<std::uint8_t>(wordDict[bit / 8] | (dictPos[s] << (8 - bits - bit % 8)));
    }
    place(MhSlot(n, kMsWordDict), wordDict);
    // The finished index is padded to a multiple of 16 bytes.
    while (m.size() % 16)
        m.push_back(0);
    return m;
}

/// Appends the nibbles of one class-coded code (the thresholds and bases of the layout).
void PutRunCode(CNibbles& n, std::uint32_t code) {
    // Codes below kRunT1 are written as themselves in one nibble; larger ones get their class's
    // base added and take two, three or four nibbles, the class boundaries being 72 and 584.
    if (code < kRunT1) {
        n.Put(code);
    } else if (code < 72) {
        n.PutNum(code + kRunBase1, 2);
    } else if (code < 584) {
        n.PutNum(code + kRunBase2, 3);
    } else {
        n.PutNum(code + kRunBase3, 4);
    }
}

/// A run-count or run-order table: the segment table, the codes and the value table (a
/// word-number table of (repeat, value) records). False when it needs more than 255 records.
bool EncodeRunTable(const std::vector<std::uint16_t>& values, ByteVector& seg, ByteVector& data,
                    ByteVector& table) {
    // The values are cut into segments of kRunSegmentWords; runs never cross a segment end, and
    // each segment's start is recorded as the code nibble count at that point. Each distinct (run
    // length, value) pair gets a record number in the order first met: values 5, 5, 5, 7 give
    // records (3, 5) = 0 and (1, 7) = 1 and codes 0, 1.
    std::map<std::pair<int, std::uint16_t>, std::uint32_t> records;
    std::vector<std::pair<int, std::uint16_t>> list;
    CNibbles segs, codes;
    for (std::size_t first = 0; first < values.size(); first += kRunSegmentWords) {
        segs.PutNum(codes.Count(), kRunSegmentPosNibs);
        const std::size_t end = std::min(values.size(), first + kRunSegmentWords);
        for (std::size_t i = first; i < end;) {
            std::size_t j = i;
            while (j < end && values[j] == values[i])
                ++j;
            const std::pair<int, std::uint16_t> rec{static_cast<int>(j - i), values[i]};
            auto it = records.find(rec);
            if (it == records.end()) {
                it = records.emplace(rec, static_cast<std::uint32_t>(list.size())).first;
                list.push_back(rec);
            }
            PutRunCode(codes, it->second);
            i = j;
        }
    }
    // The record count is stored in one byte of the table head.
    if (list.size() > 255)
        return false;
    seg = segs.Bytes();
    data = codes.Bytes();
    // After the zeroed head come all repeat counts, one byte each, then all values as two bytes,
    // low byte first, in record order.
    table.assign(kWdnoHeadBytes, 0);
    table[0] = 1; // repeat counts: one byte
    table[1] = static_cast<std::uint8_t>(list.size());
    table[2] = 2; // values: two bytes
    for (const auto& r : list)
        table.push_back(static_cast<std::uint8_t>(r.first));
    for (const auto& r : list) {
        table.push_back(static_cast<std::uint8_t>(r.second));
        table.push_back(static_cast<std::uint8_t>(r.second >> 8));
    }
    return true;
}

/// Writes the word numbering of a multi-dictionary index: for every word its run's first search
/// number (plain nibble values) and the run's length, for every search number its order value
/// (the dictionary's place, shift 0). The runs are the equal stored words. Without
/// `sharedWords` every search number is a word (each of a run's members gets the run's base and
/// length); with it, each run is one word stored once, its base and length written once. False
/// when the tables need more records than a value table holds (the index then keeps none).
bool WriteRunTables(ByteVector& m, DWORD n, const std::vector<std::string>& words,
                    const std::vector<std::uint32_t>& dictPos, bool sharedWords) {
    // Runs are stretches of equal words in search order. Words a, a, b give bases 0, 0, 2 and
    // lengths 2, 2, 1 without shared words, and bases 0, 2 and lengths 2, 1 with them; the order
    // values are the dictionary places, one a search number either way.
    const std::size_t count = words.size();
    std::vector<std::uint32_t> base;
    std::vector<std::uint16_t> length, orderValue(count);
    for (std::size_t s = 0; s < count;) {
        std::size_t e = s;
        while (e < count && words[e] == words[s])
            ++e;
        for (std::size_t q = s; q < e; ++q) {
            if (!sharedWords || q == s) {
                base.push_back(static_cast<std::uint32_t>(s));
                length.push_back(static_cast<std::uint16_t>(e - s));
            }
            orderValue[q] = static_cast<std::uint16_t>(dictPos[q]);
        }
        s = e;
    }
    auto place = [&](DWORD slot, const ByteVector& t) {
        while (m.size() % 4)
            m.push_back(0);
        Put32(m, slot, static_cast<std::uint32_t>(m.size()));
        m.insert(m.end(), t.begin(), t.end());
    };
    // Each base is written in enough nibbles for the highest search number.
    const int w = NibblesFor(count ? count - 1 : 0);
    CNibbles plain;
    for (std::uint32_t v : base)
        plain.PutNum(v, w);
    ByteVector cSeg, cData, cTable, oSeg, oData, oTable;
    // Both tables are encoded before m is touched, so a false return leaves m as MultiHeaderIndex
    // made it.
    if (!EncodeRunTable(length, cSeg, cData, cTable) ||
        !EncodeRunTable(orderValue, oSeg, oData, oTable))
        return false; // more records than a value table holds: the index keeps no run tables
    // mv points into m and is used only before the first place call, which may move m's storage;
    // the two 16-bit bases are written through m itself.
    std::uint8_t* mv = m.data() + MhBlock(n) + kMbMultiValues;
    mv[kMvRunBasePacking] = 0;
    mv[kMvRunBaseNibs] = static_cast<std::uint8_t>(w);
    mv[kMvRunSwitch] = 0;
    mv[kMvOrderFlag] = 1;
    mv[kMvOrderShift] = 0;
    mv[kMvSegmentWords] = kRunSegmentWords;
    mv[kMvThresholds] = kRunT1;
    mv[kMvThresholds + 1] = kRunT2;
    mv[kMvThresholds + 2] = kRunT3;
    mv[kMvBase1] = static_cast<std::uint8_t>(kRunBase1);
    Put16(m, MhBlock(n) + kMbMultiValues + kMvBase2, kRunBase2);
    Put16(m, MhBlock(n) + kMbMultiValues + kMvBase3, kRunBase3);
    place(MhSlot(n, kMsRunBase), plain.Bytes());
    place(MhSlot(n, kMsRunCountSeg), cSeg);
    place(MhSlot(n, kMsRunCountData), cData);
    place(MhSlot(n, kMsWdno1), cTable);
    place(MhSlot(n, kMsRunOrderSeg), oSeg);
    place(MhSlot(n, kMsRunOrderData), oData);
    place(MhSlot(n, kMsWdno2), oTable);
    while (m.size() % 16)
        m.push_back(0);
    return true;
}

} // namespace

// Tries all 1820 sets 0 <= T1 < T2 < T3 < T4 <= 15 with X = 0; sets whose five classes cover fewer
// codes than there are characters are skipped, and the cheapest remaining set wins, the first
// found on a tie. freq must be in falling order for the cost to give the shortest codes. False
// only when no set covers every character.
bool ChooseKanjiParams(const std::vector<std::uint64_t>& freq, TKanjiCodeParams& out) {
    // Try every threshold set: codes 0..n-1 go to the classes in order, class k costing k + 1
    // nibbles a use.
    std::vector<std::uint64_t> sum(freq.size() + 1, 0);
    for (std::size_t i = 0; i < freq.size(); ++i)
        sum[i + 1] = sum[i] + freq[i];
    // Sums frequencies over a code range, clamped to the table so class ranges past the last code
    // count nothing.
    auto uses = [&](std::uint64_t from, std::uint64_t to) {
        from = std::min<std::uint64_t>(from, freq.size());
        to = std::min<std::uint64_t>(to, freq.size());
        return sum[to] - sum[from];
    };
    bool found = false;
    std::uint64_t best = 0;
    for (int t1 = 0; t1 <= 15; ++t1)
        for (int t2 = t1 + 1; t2 <= 15; ++t2)
            for (int t3 = t2 + 1; t3 <= 15; ++t3)
                for (int t4 = t3 + 1; t4 <= 15; ++t4) {
                    const TKanjiCodeParams p{0, BYTE(t1), BYTE(t2), BYTE(t3), BYTE(t4)};
                    std::int64_t base[5];
                    KTKanjiClassBases(p, base);
                    // end is the first code past the fifth class: base[4] plus 65536 for each step
                    // T4 lies below 15.
                    const std::uint64_t end = std::uint64_t(base[4]) + 65536u * (15 - t4);
                    if (end < freq.size())
                        continue;
                    std::uint64_t cost = 0;
                    for (int k = 0; k < 5; ++k)
                        cost += (k + 1) * uses(std::uint64_t(base[k]),
                                               k < 4 ? std::uint64_t(base[k + 1]) : end);
                    if (!found || cost < best) {
                        found = true;
                        best = cost;
                        out = p;
                    }
                }
    return found;
}

// The class is the last one whose base is not above k; class 0 writes k in one nibble, class c
// writes c + 1 nibbles of T_c shifted up by 4c plus k - base[c]: in class 1 with T1 = 10 and k -
// base[1] = 5 that is 10 then 5.
void PutKanjiCode(std::vector<std::uint8_t>& nibbles, std::uint32_t k, const TKanjiCodeParams& p) {
    std::int64_t base[5];
    KTKanjiClassBases(p, base);
    const BYTE first[5] = {0, p.T1, p.T2, p.T3, p.T4};
    int cls = 0;
    while (cls < 4 && std::int64_t(k) >= base[cls + 1])
        ++cls;
    if (cls == 0) {
        nibbles.push_back(static_cast<std::uint8_t>(k));
        return;
    }
    const std::uint64_t v = (std::uint64_t(first[cls]) << (4 * cls)) + (k - base[cls]);
    for (int i = cls; i >= 0; --i)
        nibbles.push_back(static_cast<std::uint8_t>((v >> (4 * i)) & 15));
}

bool HasLineOffsets(const std::vector<THeadword>& words) {
    return std::any_of(words.begin(), words.end(),
                       [](const THeadword& h) { return h.wLineOffset != 0; });
}

// Kanji indexes get no front, back or length tables; the others get four front and four back mark
// positions and 32 length bits.
void SetFullSearchTables(THeadwordIndexShape& shape) {
    shape.bExtension = true;
    shape.wPostfixEntries = 256;
    const bool kanji = shape.bKanji;
    shape.bFrontMarks = kanji ? 0 : 4;
    shape.bBackMarks = kanji ? 0 : 4;
    shape.bLengthBits = kanji ? 0 : 32;
}

bool BuildHeadwordIndex(const THeadwordIndexShape& shape, const std::vector<THeadword>& input,
                        TBuiltIndex& out, std::string& error) {
    // With both bKanji and bKana set the index is built as kanji.
    const bool kanji = shape.bKanji;
    const bool kana = shape.bKana && !kanji;
    const bool dbl = kana || kanji; // two bytes a character
    const int w = shape.bPackWidth;
    const int nw = shape.bNumWidth;
    // Rejects bad shapes before any work; kanji key lengths must be even because the header stores
    // them in characters.
    if (input.empty() || w < 1 || w > 4 || nw < 1 || nw > 4 || shape.bPacking > 2 ||
        shape.bPriKeyLen == 0 || shape.bSecKeyLen < shape.bPriKeyLen ||
        shape.bLengthBits % 8 != 0 || (kanji && (shape.bPriKeyLen % 2 || shape.bSecKeyLen % 2))) {
        error = "the index needs words, a pack width of 1-4, a number width of 1-4, packing 0-2, "
                "a secondary key at least as long as the primary key (whole characters) and whole "
                "bytes of length bits";
        return false;
    }
    // Words as stored, their sort keys and the order.
    std::vector<std::string> stored(input.size()), keys(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        std::string s = input[i].word;
        if (s.empty()) {
            error = "an empty headword";
            return false;
        }
        if (kanji) {
            if (s.size() % 2)
                error = "a kanji headword of an odd number of bytes";
            // The loop stops at the first error; an odd length sets the error first, so no half
            // character is checked.
            for (std::size_t k = 0; k + 1 < s.size() && error.empty(); k += 2)
                if (!IsDoubleByteCode(static_cast<std::uint8_t>(s[k]) << 8 |
                                      static_cast<std::uint8_t>(s[k + 1])))
                    error = "a kanji headword holds a character that is not a double-byte code";
            if (!error.empty())
                return false;
            keys[i] = s;
        } else if (kana) {
            if (s.size() % 2)
                error = "a kana headword of an odd number of bytes";
            for (std::size_t k = 0; k + 1 < s.size() && error.empty(); k += 2)
                if (!IsKanaCode(static_cast<std::uint8_t>(s[k]) << 8 |
                                static_cast<std::uint8_t>(s[k + 1])))
                    error = "a kana headword holds a character that is not kana";
            if (!error.empty())
                return false;
            keys[i] = KanaIndexKey(s);
        } else {
            // Lowercase ASCII is uppercased in the stored form too, and any character without a
            // Latin alphabet position rejects the word.
            for (char& c : s) {
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
                if (LatinAlphabetPos(c) < 0) {
                    error = "the headword \"" + input[i].word +
                            "\" holds a character outside the Latin alphabet";
                    return false;
                }
            }
            keys[i] = LatinIndexKey(s);
        }
        stored[i] = s;
    }
    // In a multi-dictionary index the search numbers of one word (a run) follow the places of
    // their dictionaries in the ID list.
    auto placeOf = [&](std::uint32_t i) {
        return static_cast<std::size_t>(
            std::find(shape.multiDicts.begin(), shape.multiDicts.end(), input[i].wDictID) -
            shape.multiDicts.begin());
    };
    std::vector<std::uint32_t> order(input.size());
    std::iota(order.begin(), order.end(), 0u);
    // Sorted by key bytes as unsigned, then stored bytes, then dictionary place; stable, so equal
    // words of one dictionary keep their input order. order[s] is the input record of search
    // number s.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto ka = reinterpret_cast<const unsigned char*>(keys[a].c_str());
        const auto kb = reinterpret_cast<const unsigned char*>(keys[b].c_str());
        const int c = std::basic_string_view<unsigned char>(ka, keys[a].size())
                          .compare(std::basic_string_view<unsigned char>(kb, keys[b].size()));
        if (c)
            return c < 0;
        if (stored[a] != stored[b])
            return std::basic_string_view<unsigned char>(
                       reinterpret_cast<const unsigned char*>(stored[a].data()), stored[a].size()) <
                   std::basic_string_view<unsigned char>(
                       reinterpret_cast<const unsigned char*>(stored[b].data()), stored[b].size());
        return !shape.multiDicts.empty() && placeOf(a) < placeOf(b);
    });
    const std::size_t count = order.size();
    const bool multi = !shape.multiDicts.empty();
    if (multi) {
        // The sort may already have compared unknown IDs as place size(), but the build stops here
        // then.
        bool known = shape.multiDicts.size() <= 10;
        for (const THeadword& h : input)
            known = known && std::find(shape.multiDicts.begin(), shape.multiDicts.end(),
                                       h.wDictID) != shape.multiDicts.end();
        if (!known) {
            error = "a multi-dictionary index lists 1-10 dictionaries, and every word's "
                    "dictionary among them";
            return false;
        }
    }

    // The words of the blocks: one a search number, or, when a shared word is stored once, one
    // a run of equal stored words (wordFirst: the search number of each word's first record).
    const bool shared = multi && shape.bSharedWords;
    if (shared && !kana) {
        error = "only a kana multi-dictionary index stores a shared word once";
        return false;
    }
    std::vector<std::uint32_t> wordFirst;
    // Stored words X, X, Y in search order give wordFirst 0, 2 (W = 2) when shared and 0, 1, 2
    // otherwise. Blocks, key tables, marks and the reverse index work on these W words; entry and
    // line tables keep one value a search number.
    for (std::size_t s = 0; s < count; ++s)
        if (!shared || s == 0 || stored[order[s]] != stored[order[s - 1]])
            wordFirst.push_back(static_cast<std::uint32_t>(s));
    const std::size_t W = wordFirst.size();
    // The input record that stands for word w in the blocks and key tables.
    auto wordRec = [&](std::size_t w) { return order[wordFirst[w]]; };

    // Kana code-pair table or kanji code table by falling frequency.
    std::map<std::string, std::uint64_t> freq;
    std::map<std::string, std::uint32_t> codeOf;
    std::vector<std::string> pairs;
    TKanjiCodeParams kanjiParams;
    if (dbl) {
        // Characters are counted over every record, so a word stored once still counts for each
        // dictionary it appears in. Ties in frequency keep the map's byte order, and code 0 is the
        // most frequent character.
        for (const std::string& s : stored)
            for (const std::string& c : Chars(s, true))
                ++freq[c];
        for (const auto& [c, f] : freq)
            pairs.push_back(c);
        std::stable_sort(
            pairs.begin(), pairs.end(),
            [&](const std::string& a, const std::string& b) { return freq[a] > freq[b]; });
        for (std::uint32_t k = 0; k < pairs.size(); ++k)
            codeOf[pairs[k]] = k;
    }
    if (kanji) {
        std::vector<std::uint64_t> falling;
        for (const std::string& c : pairs)
            falling.push_back(freq[c]);
        // The code table and its count must stay within kMaxKanjiCodes.
        if (pairs.size() > kMaxKanjiCodes || !ChooseKanjiParams(falling, kanjiParams)) {
            error = "the kanji headwords hold too many different characters";
            return false;
        }
    }

    // Blocks: words are added one by one while the block (length values, word records and
    // codes) still fits one group length.
    const std::uint32_t maxLen = (1u << (4 * w)) - 1;
    std::vector<TBlock> blocks;
    auto appendNibbles = [](CNibbles& to, const CNibbles& part) {
        // Copied nibble by nibble because a part may end on half a byte; appending its bytes would
        // leave a zero nibble inside.
        for (std::size_t q = 0; q < part.Count(); ++q)
            to.Put((part.Bytes()[q / 2] >> ((q & 1) ? 0 : 4)) & 15);
    };
    for (std::size_t pos = 0; pos < W;) {
        TBlock blk;
        blk.first = pos;
        CNibbles lengths, records, codes;
        std::size_t n = 0;
        std::vector<std::string> prev;
        // A block takes at most kMaxBlockWords words. keep counts leading characters shared with
        // the previous word, capped at kMaxKeep; a word equal to the previous one is marked
        // kKeepSame. The first word of a block always stores all its characters.
        while (pos + n < W && n < static_cast<std::size_t>(kMaxBlockWords)) {
            std::vector<std::string> cur = Chars(stored[wordRec(pos + n)], dbl);
            std::size_t keep = 0;
            bool same = false;
            if (n > 0) {
                same = prev == cur;
                while (keep < cur.size() && keep < prev.size() && cur[keep] == prev[keep])
                    ++keep;
                keep = std::min<std::size_t>(keep, kMaxKeep);
            }
            CNibbles code;
            if (!same) {
                for (std::size_t c = keep; c < cur.size(); ++c) {
                    if (kanji) {
                        std::vector<std::uint8_t> nibs;
                        PutKanjiCode(nibs, codeOf.at(cur[c]), kanjiParams);
                        for (std::uint8_t v : nibs)
                            code.Put(v);
                    } else if (kana)
                        PutKana(code, codeOf.at(cur[c]));
                    else
                        PutLatinAlphabetPos(code, LatinAlphabetPos(cur[c][0]));
                }
                // Each written code ends with 15; a repeated word has neither code nor end mark,
                // so its code length is 0.
                code.Put(15);
            }
            // Nibbles the block would take with this word: lengths (only with the extension) plus
            // w, records plus one keep nibble and w for the code length, then all codes. With a
            // group length of 64 bytes the total may reach 128 nibbles; a word that does not fit
            // starts the next block.
            const std::uint64_t total = (shape.bExtension ? lengths.Count() + w : 0) +
                                        records.Count() + 1 + w + codes.Count() + code.Count();
            if (code.Count() > maxLen || cur.size() > maxLen ||
                (total + 1) / 2 > shape.wGroupLength)
                break;
            lengths.PutNum(cur.size(), w);
            records.Put(same ? kKeepSame : static_cast<unsigned>(keep));
            records.PutNum(code.Count(), w);
            appendNibbles(codes, code);
            prev = std::move(cur);
            ++n;
        }
        // A word that does not fit even an empty block stops the build.
        if (n == 0) {
            error = "the headword \"" + stored[wordRec(pos)] + "\" does not fit one block";
            return false;
        }
        CNibbles all;
        if (shape.bExtension)
            appendNibbles(all, lengths);
        appendNibbles(all, records);
        appendNibbles(all, codes);
        blk.count = n;
        blk.bytes = all.Bytes();
        // Every block fills exactly one group length, zero padded, so block b starts at b *
        // wGroupLength.
        blk.bytes.resize(shape.wGroupLength, 0);
        blocks.push_back(std::move(blk));
        pos += n;
    }
    const std::size_t B = blocks.size();
    // A secondary record is the key and an nw-byte number, and records never straddle a group:
    // group length 256 with an 8-byte key and nw = 3 gives 11-byte records, 23 a group and 3 bytes
    // of padding.
    const std::size_t secWidth = std::size_t(shape.bSecKeyLen) + nw;
    const std::size_t perGroup = shape.wGroupLength / secWidth;
    // Search numbers must fit nw bytes: count below 256^nw.
    if (perGroup == 0 || B > 0xFFFE || count >= (std::uint64_t(1) << (8 * nw))) {
        error = "the index has too many blocks or words for its key tables";
        return false;
    }
    const std::size_t groups = (B + perGroup - 1) / perGroup;
    if (groups + 1 > 0xFFFF) {
        error = "the primary key table is too long";
        return false;
    }

    // Stored key of a word: padded to `length` bytes.
    auto keyBytes = [&](const std::string& k, int length) {
        ByteVector key;
        for (int i = 0; i < length; ++i) {
            if (static_cast<std::size_t>(i) < k.size())
                key.push_back(kanji  ? static_cast<std::uint8_t>(k[i])
                              : kana ? static_cast<std::uint8_t>(k[i] - 1)
                                     : static_cast<std::uint8_t>(k[i] - 'A' + 1));
            else
                key.push_back(kanji ? kKanjiKeyPad : kana ? kKanaKeyPad : kLatinKeyPad);
        }
        return key;
    };
    auto storedKey = [&](std::size_t word, int length) {
        return keyBytes(keys[wordRec(word)], length);
    };
    const std::uint8_t sentinel = kanji ? kKanjiSentinel : kana ? kKanaSentinel : kLatinSentinel;

    // Secondary table: B records and the end record, in groups of group length.
    const std::size_t secGroups = (B + 1 + perGroup - 1) / perGroup;
    ByteVector sec(secGroups * shape.wGroupLength, 0);
    for (std::size_t r = 0; r <= B; ++r) {
        ByteVector rec = r < B ? storedKey(blocks[r].first, shape.bSecKeyLen)
                               : ByteVector(shape.bSecKeyLen, sentinel);
        PutBE(rec, r < B ? blocks[r].first : W, nw);
        std::copy(rec.begin(), rec.end(),
                  sec.begin() + static_cast<std::ptrdiff_t>((r / perGroup) * shape.wGroupLength +
                                                            (r % perGroup) * secWidth));
    }
    // Primary table: one record a group, then the end record.
    ByteVector pri;
    for (std::size_t g = 0; g < groups; ++g) {
        ByteVector k = storedKey(blocks[g * perGroup].first, shape.bPriKeyLen);
        pri.insert(pri.end(), k.begin(), k.end());
        PutBE(pri, g * perGroup, nw);
    }
    pri.insert(pri.end(), shape.bPriKeyLen, sentinel);
    PutBE(pri, B, nw);

    // Entry table.
    const bool withLines = shape.wKind == 29 || shape.wKind == 30;
    std::uint64_t maxEntry = 0, maxLine = 0;
    for (const THeadword& h : input) {
        maxEntry = std::max<std::uint64_t>(maxEntry, h.dwEntry);
        maxLine = std::max<std::uint64_t>({maxLine, h.wLineOffset, h.wLineOffset2});
    }
    // Both widths come from the largest values over all input records.
    const int entryNibs = NibblesFor(maxEntry);
    const int lineNibs = NibblesFor(maxLine);
    std::vector<std::uint64_t> values(count);
    for (std::size_t s = 0; s < count; ++s) {
        const THeadword& h = input[order[s]];
        values[s] =
            withLines ? (std::uint64_t(h.dwEntry) << (4 * lineNibs) | h.wLineOffset) : h.dwEntry;
    }
    ByteVector entry, scheme1, scheme2;
    std::uint8_t params[4] = {0, 0, 0, 0};
    // One record a search number in entryNibs nibbles (plus lineNibs with lines), not one a block
    // word.
    if (shape.bPacking == 0) {
        CNibbles t;
        for (std::size_t s = 0; s < count; ++s) {
            const THeadword& h = input[order[s]];
            t.PutNum(h.dwEntry, entryNibs);
            if (withLines)
                t.PutNum(h.wLineOffset, lineNibs);
        }
        entry = t.Bytes();
    } else if (shape.bPacking == 1) {
        // Segment packing needs values that never fall: 3, 3, 5 passes, while 5, 3 stops the
        // build.
        for (std::size_t s = 1; s < count; ++s)
            if (values[s] < values[s - 1]) {
                error = "the segment/offset packing needs entry numbers that do not fall in index "
                        "order";
                return false;
            }
        TPackedSegmentTable t = PackSegmentTable(values);
        scheme1 = t.seg;
        scheme2 = t.off;
        params[0] = t.recordWidth;
        params[1] = t.shift;
        params[2] = t.highWidth;
        params[3] = t.lowWidth;
    } else if (!PackStepTable(values, scheme1, scheme2, error)) {
        return false;
    }

    // Line-offset table, list and derived-word bits.
    CNibbles lineTable, lineList;
    std::uint32_t lineRecords = 0;
    // keyNibs must hold search numbers up to count - 1; the table keeps only records with a line
    // offset, the list one value a search number with 0 where none.
    const int keyNibs = NibblesFor(count);
    for (std::size_t s = 0; s < count; ++s) {
        const THeadword& h = input[order[s]];
        if (h.wLineOffset) {
            lineTable.PutNum(s, keyNibs);
            lineTable.PutNum(h.wLineOffset, lineNibs);
            ++lineRecords;
        }
        lineList.PutNum(h.wLineOffset2, lineNibs);
    }
    // Bit s is bit 7 - s % 8 of byte s / 8, high bit first: search number 0 is 0x80 of byte 0.
    ByteVector derivedBits((count + 7) / 8, 0);
    for (std::size_t s = 0; s < count; ++s)
        if (input[order[s]].bDerived)
            derivedBits[s / 8] = static_cast<std::uint8_t>(derivedBits[s / 8] | (0x80 >> (s % 8)));

    // Mark and length records of the blocks (bit k = bit k mod 8 of byte k / 8).
    const int classes = kana ? 85 : 26;
    const std::size_t frontBytes = (std::size_t(shape.bFrontMarks) * classes + 7) / 8;
    const std::size_t backBytes = (std::size_t(shape.bBackMarks) * classes + 7) / 8;
    const std::size_t lengthBytes = shape.bLengthBits / 8;
    ByteVector front(frontBytes * B, 0), back(backBytes * B, 0), lengths(lengthBytes * B, 0);
    auto setBit = [](ByteVector& v, std::size_t base, std::size_t bit) {
        v[base + bit / 8] = static_cast<std::uint8_t>(v[base + bit / 8] | (1u << (bit % 8)));
    };
    for (std::size_t blk = 0; blk < B; ++blk) {
        for (std::size_t k = 0; k < blocks[blk].count; ++k) {
            const std::vector<std::string> cs = Chars(stored[wordRec(blocks[blk].first + k)], dbl);
            for (std::size_t i = 0; i < cs.size() && i < shape.bFrontMarks; ++i)
                if (const int c = MarkClass(cs[i], kana); c >= 0)
                    setBit(front, blk * frontBytes, c + i * classes);
            for (std::size_t i = 0; i < cs.size() && i < shape.bBackMarks; ++i)
                if (const int c = MarkClass(cs[cs.size() - 1 - i], kana); c >= 0)
                    setBit(back, blk * backBytes, c + i * classes);
            if (cs.size() >= 1 && cs.size() <= shape.bLengthBits)
                setBit(lengths, blk * lengthBytes, cs.size() - 1);
        }
    }

    // Reverse index: records of the headwords in the order of their reversed keys, grouped into
    // reverse blocks of one group stride; reverse key tables like the forward ones.
    std::vector<std::uint32_t> reverse;
    ByteVector revRecords, revSec, revPri;
    std::size_t revBlocks = 0, revGroups = 0;
    const int revBlockNibs = NibblesFor(B + 1), revPosNibs = 2;
    // reversed turns kanji keys around two bytes at a time and other keys byte by byte; revWords
    // reverses stored words by characters. Words sort by reversed key, then by reversed stored
    // word.
    if (shape.bExtension) {
        // Kanji keys are the words' bytes: reversed by characters; other keys a byte each.
        auto reversed = [&](const std::string& k) {
            std::string r;
            for (const std::string& c : Chars(k, kanji))
                r.insert(0, c);
            return r;
        };
        std::vector<std::string> revKeys(W), revWords(W);
        for (std::size_t s = 0; s < W; ++s) {
            revKeys[s] = reversed(keys[wordRec(s)]);
            const std::vector<std::string> cs = Chars(stored[wordRec(s)], dbl);
            for (std::size_t i = cs.size(); i-- > 0;)
                revWords[s] += cs[i];
        }
        reverse.resize(W);
        std::iota(reverse.begin(), reverse.end(), 0u);
        auto bytes = [](const std::string& x) {
            return std::basic_string_view<unsigned char>(
                reinterpret_cast<const unsigned char*>(x.data()), x.size());
        };
        std::stable_sort(reverse.begin(), reverse.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (revKeys[a] != revKeys[b])
                return bytes(revKeys[a]) < bytes(revKeys[b]);
            return bytes(revWords[a]) < bytes(revWords[b]);
        });
        // A reverse record is the block number plus one in revBlockNibs nibbles and the word's
        // place in its block in two; a reverse block holds as many records as fit one group length
        // in nibbles.
        const std::size_t recNibs = revBlockNibs + revPosNibs;
        const std::size_t perRevBlock = 2 * std::size_t(shape.wGroupLength) / recNibs;
        revBlocks = (W + perRevBlock - 1) / perRevBlock;
        revRecords.assign(revBlocks * shape.wGroupLength, 0);
        for (std::size_t r = 0; r < W; ++r) {
            const std::uint32_t s = reverse[r];
            // The block holding word s is the last whose first word is not above s.
            const std::size_t blk =
                std::upper_bound(blocks.begin(), blocks.end(), s,
                                 [](std::uint32_t v, const TBlock& t) { return v < t.first; }) -
                blocks.begin() - 1;
            // Block 4, place 7 gives (5 << 8) | 7 = 0x507, written high nibble first into the
            // record's nibbles.
            const std::uint64_t value =
                (std::uint64_t(blk + 1) << (4 * revPosNibs)) | (s - blocks[blk].first);
            std::size_t nib =
                (r / perRevBlock) * 2 * shape.wGroupLength + (r % perRevBlock) * recNibs;
            for (int q = static_cast<int>(recNibs) - 1; q >= 0; --q, ++nib) {
                const unsigned v = static_cast<unsigned>(value >> (4 * q)) & 15;
                revRecords[nib / 2] =
                    static_cast<std::uint8_t>(revRecords[nib / 2] | ((nib & 1) ? v : v << 4));
            }
        }
        auto revKey = [&](std::size_t r, int length) {
            return keyBytes(revKeys[reverse[r]], length);
        };
        revGroups = (revBlocks + perGroup - 1) / perGroup;
        revSec.assign(((revBlocks + 1 + perGroup - 1) / perGroup) * shape.wGroupLength, 0);
        // Built like the forward tables, keyed by the first record of each reverse block;
        // secondary numbers are record positions (W for the end), primary numbers reverse block
        // numbers (revBlocks for the end).
        for (std::size_t r = 0; r <= revBlocks; ++r) {
            ByteVector rec = r < revBlocks ? revKey(r * perRevBlock, shape.bSecKeyLen)
                                           : ByteVector(shape.bSecKeyLen, sentinel);
            PutBE(rec, r < revBlocks ? r * perRevBlock : W, nw);
            std::copy(rec.begin(), rec.end(),
                      revSec.begin() +
                          static_cast<std::ptrdiff_t>((r / perGroup) * shape.wGroupLength +
                                                      (r % perGroup) * secWidth));
        }
        for (std::size_t g = 0; g < revGroups; ++g) {
            ByteVector k = revKey(g * perGroup * perRevBlock, shape.bPriKeyLen);
            revPri.insert(revPri.end(), k.begin(), k.end());
            PutBE(revPri, g * perGroup, nw);
        }
        revPri.insert(revPri.end(), shape.bPriKeyLen, sentinel);
        PutBE(revPri, revBlocks, nw);
    }

    // Postfix table: the most shared endings (of whole characters, within the entry width),
    // sorted by their padded bytes, each with a block mask of (B + 7) / 8 + 1 bytes. Kana
    // endings that read alike (katakana and hiragana) share one mask, as the walk matches them
    // alike.
    std::vector<std::string> postfixes;
    ByteVector postfixStrings, postfixMasks;
    if (shape.bExtension && shape.wPostfixEntries) {
        // Endings are taken up to 5 bytes (Latin) or 10 (two-byte scripts), so at most five
        // characters; a mask has one bit a block, low bit first, plus a spare byte.
        const std::size_t width = dbl ? 10 : 5;
        const std::size_t maskBytes = (B + 7) / 8 + 1;
        auto readsAs = [&](const std::string& e) {
            if (!kana)
                return e;
            std::vector<unsigned char> in(e.begin(), e.end()), conv(e.size() + 2, 0);
            in.push_back(0);
            CDataCommon::ConvertKata2Hira(in.data(), conv.data());
            return std::string(reinterpret_cast<const char*>(conv.data()));
        };
        // Hashed, and each reading's blocks listed as they come (in increasing order, so a
        // block is added once): a dictionary has hundreds of thousands of endings, and a
        // block mask for each of them took most of the build's time.
        std::unordered_map<std::string, std::size_t> uses;                  // ending -> words
        std::unordered_map<std::string, std::vector<std::size_t>> blocksOf; // reading -> blocks
        for (std::size_t blk = 0; blk < B; ++blk)
            for (std::size_t k = 0; k < blocks[blk].count; ++k) {
                const std::vector<std::string> cs =
                    Chars(stored[wordRec(blocks[blk].first + k)], dbl);
                std::string e;
                // Endings of at least two characters are counted once a word: for Latin STATION
                // they are ON, ION, TION and ATION; TATION passes the width and ends the loop.
                for (std::size_t L = 1; L <= cs.size(); ++L) {
                    e.insert(0, cs[cs.size() - L]);
                    if (e.size() > width)
                        break;
                    if (L < 2)
                        continue;
                    ++uses[e];
                    // Blocks come in increasing order, so comparing with the last one listed keeps
                    // each block once.
                    std::vector<std::size_t>& m = blocksOf[readsAs(e)];
                    if (m.empty() || m.back() != blk)
                        m.push_back(blk);
                }
            }
        // The most used first; endings used alike in byte order.
        std::vector<std::pair<std::string, std::size_t>> ranked(uses.begin(), uses.end());
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& x) {
            return a.second != x.second ? a.second > x.second : a.first < x.first;
        });
        // Only the top wPostfixEntries endings count, and of those only endings used at least
        // twice; each is padded with zero bytes to the width and the list re-sorted by those
        // padded bytes.
        for (std::size_t i = 0; i < ranked.size() && i < shape.wPostfixEntries; ++i)
            if (ranked[i].second >= 2)
                postfixes.push_back(ranked[i].first +
                                    std::string(width - ranked[i].first.size(), '\0'));
        std::sort(postfixes.begin(), postfixes.end());
        for (const std::string& p : postfixes) {
            postfixStrings.insert(postfixStrings.end(), p.begin(), p.end());
            ByteVector mask(maskBytes, 0);
            // The padding is cut at the first zero byte to find the ending's reading; endings that
            // read alike get identical masks.
            for (std::size_t blk : blocksOf[readsAs(p.substr(0, p.find('\0')))])
                mask[blk / 8] = static_cast<std::uint8_t>(mask[blk / 8] | (1u << (blk % 8)));
            postfixMasks.insert(postfixMasks.end(), mask.begin(), mask.end());
        }
    }

    // Header and tables.
    ByteVector b(kHdrBytes, 0);
    auto place = [&](std::size_t slot, const ByteVector& table) {
        while (b.size() % 4)
            b.push_back(0);
        Put32(b, slot, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), table.begin(), table.end());
    };
    Put16(b, 0, 0);
    Put16(b, kHdrKind, shape.wKind);
    // The word count is W, the words in the blocks, which is below count when shared words are
    // stored once.
    Put32(b, kHdrWordCount, static_cast<std::uint32_t>(W));
    b[kHdrLanguage] = kanji ? 5 : kana ? 4 : 1;
    b[kHdrExtension] = shape.bExtension;
    b[kHdrHasLineOff] = shape.bLineOffsets;
    b[kHdrDerivedBits] = 1;
    // A kanji index counts its key lengths in characters (the reader doubles them).
    const int keyUnit = kanji ? 2 : 1;
    b[kHdrPriKeyLen] = static_cast<std::uint8_t>(shape.bPriKeyLen / keyUnit);
    b[kHdrSecKeyLen] = static_cast<std::uint8_t>(shape.bSecKeyLen / keyUnit);
    // The counts include the end records.
    Put16(b, kHdrPriCount, static_cast<std::uint32_t>(groups + 1));
    Put16(b, kHdrBlockCount, static_cast<std::uint32_t>(B));
    Put16(b, kHdrGroupStride, shape.wGroupLength);
    Put16(b, kHdrGroupLength, shape.wGroupLength);
    b[kHdrPacking] = shape.bPacking;
    std::copy(params, params + 4, b.begin() + kHdrSchemeParams);
    Put32(b, kHdrLineOffCount, shape.bLineOffsets ? lineRecords : 0);
    b[kHdrEntryNibs] = static_cast<std::uint8_t>(entryNibs);
    b[kHdrLoKeyNibs] = static_cast<std::uint8_t>(keyNibs);
    b[kHdrLoValNibs] = static_cast<std::uint8_t>(lineNibs);
    b[kHdrHasLineList] = shape.bLineList;
    b[kHdrPackWidth] = static_cast<std::uint8_t>(w);
    // Kanji codes are written trail byte first, so a 16-bit little-endian read gives the lead byte
    // high; table order is code order.
    if (kanji) {
        ByteVector table;
        for (const std::string& c : pairs) {
            table.push_back(static_cast<std::uint8_t>(c[1])); // u16, lead byte high
            table.push_back(static_cast<std::uint8_t>(c[0]));
        }
        place(kHdrKanjiCodeAddr, table);
        Put32(b, kHdrKanjiCodeCount, static_cast<std::uint32_t>(pairs.size()));
        const std::uint8_t params[5] = {kanjiParams.X, kanjiParams.T1, kanjiParams.T2,
                                        kanjiParams.T3, kanjiParams.T4};
        std::copy(params, params + 5, b.begin() + kHdrKanjiParams);
    } else if (kana) {
        ByteVector cp;
        for (const std::string& c : pairs) {
            cp.push_back(static_cast<std::uint8_t>(c[0]));
            cp.push_back(static_cast<std::uint8_t>(c[1]));
        }
        place(kHdrCodePairAddr, cp);
        Put32(b, kHdrCodePairCount, static_cast<std::uint32_t>(pairs.size()));
    }
    place(kHdrPriAddr, pri);
    place(kHdrSecAddr, sec);
    ByteVector blockData;
    for (const TBlock& blk : blocks)
        blockData.insert(blockData.end(), blk.bytes.begin(), blk.bytes.end());
    place(kHdrBlockAddr, blockData);
    if (shape.bPacking == 0)
        place(kHdrEntryAddr, entry);
    else {
        place(kHdrScheme1Addr, scheme1);
        place(kHdrScheme2Addr, scheme2);
    }
    // In a multi-dictionary index the line-offset table and list are left out here and written per
    // dictionary by MultiHeaderIndex; derived bits go in only with line offsets.
    if (shape.bLineOffsets) {
        if (!multi)
            place(kHdrLineOffAddr, lineTable.Bytes());
        place(kHdrDerivedAddr, derivedBits);
    }
    if (shape.bLineList && !multi)
        place(kHdrLineListAddr, lineList.Bytes());
    b[kHdrFrontMarkPos] = shape.bFrontMarks;
    b[kHdrBackMarkPos] = shape.bBackMarks;
    b[kHdrLengthBits] = shape.bLengthBits;
    if (frontBytes)
        place(kHdrFrontMarkAddr, front);
    if (backBytes)
        place(kHdrBackMarkAddr, back);
    if (lengthBytes)
        place(kHdrLengthAddr, lengths);
    if (shape.bExtension) {
        b[kHdrRevPriKeyLen] = static_cast<std::uint8_t>(shape.bPriKeyLen / keyUnit);
        b[kHdrRevSecKeyLen] = static_cast<std::uint8_t>(shape.bSecKeyLen / keyUnit);
        Put16(b, kHdrRevPriCount, static_cast<std::uint32_t>(revGroups + 1));
        Put16(b, kHdrRevBlockCount, static_cast<std::uint32_t>(revBlocks));
        b[kHdrRevBlockNibs] = static_cast<std::uint8_t>(revBlockNibs);
        b[kHdrRevPosNibs] = static_cast<std::uint8_t>(revPosNibs);
        place(kHdrRevPriAddr, revPri);
        place(kHdrRevSecAddr, revSec);
        place(kHdrRevRecAddr, revRecords);
        // The postfix count stays 0 and both tables stay absent when no ending qualified.
        if (!postfixes.empty()) {
            Put16(b, kHdrPostfixCount, static_cast<std::uint32_t>(postfixes.size()));
            place(kHdrPostfixStrAddr, postfixStrings);
            place(kHdrPostfixMaskAddr, postfixMasks);
        }
    }
    while (b.size() % 16)
        b.push_back(0);
    if (multi) {
        // The same tables under the multi-dictionary header, with a line-offset table and list
        // and the word-to-dictionary table for every dictionary.
        std::vector<std::uint32_t> dictPos(count);
        // dictPos[s] is the dictionary place of search number s.
        for (std::size_t s = 0; s < count; ++s)
            dictPos[s] = static_cast<std::uint32_t>(std::find(shape.multiDicts.begin(),
                                                              shape.multiDicts.end(),
                                                              input[order[s]].wDictID) -
                                                    shape.multiDicts.begin());
        std::vector<std::string> words(count);
        for (std::size_t q = 0; q < count; ++q)
            words[q] = stored[order[q]];
        b = MultiHeaderIndex(shape, b, dictPos, input, order, keyNibs, lineNibs);
        // A failed run table build is an error only with shared words; otherwise the index goes
        // out without run tables.
        if (!WriteRunTables(b, static_cast<DWORD>(shape.multiDicts.size()), words, dictPos,
                            shared) &&
            shared) {
            error = "the runs of the shared words need more records than a run table holds";
            return false;
        }
    }

    // words holds one stored word a search number (count of them), while blockFirst holds each
    // block's first word number and a last entry W, B + 1 in all; reverse numbers the W block
    // words.
    out.bytes = std::move(b);
    out.order = order;
    out.words.clear();
    for (std::uint32_t i : order)
        out.words.push_back(stored[i]);
    out.wBlockCount = static_cast<std::uint16_t>(B);
    out.blockFirst.clear();
    for (const TBlock& blk : blocks)
        out.blockFirst.push_back(static_cast<std::uint32_t>(blk.first));
    out.blockFirst.push_back(static_cast<std::uint32_t>(W));
    out.reverse = std::move(reverse);
    out.postfixes = std::move(postfixes);
    return true;
}

/// Shift-JIS code of a kana code point (hiragana, katakana, the long-vowel mark); 0 for others.
unsigned KanaToSjis(char32_t u) {
    // Hiragana map in one stretch; katakana skip 0x837F because trail byte 0x7F is no code: U+30DF
    // gives 0x837E, U+30E0 gives 0x8380 and U+30F6 gives 0x8396, the top of IsKanaCode's range.
    if (u >= 0x3041 && u <= 0x3093)
        return 0x829F + (u - 0x3041);
    if (u >= 0x30A1 && u <= 0x30F6) {
        const unsigned k = 0x8340 + (u - 0x30A1);
        return k >= 0x837F ? k + 1 : k;
    }
    return u == 0x30FC ? 0x815B : 0;
}

/// The code points of UTF-8 text; false when it is not UTF-8.
bool DecodeUtf8(std::string_view s, std::u32string& out) {
    // The lead byte gives the length and its payload bits are masked with 0x7F >> n: E3 81 82
    // gives 0x03, then 0xC1, then 0x3042. A bad lead, a cut-off sequence or a wrong continuation
    // byte returns false, with out keeping what was decoded before.
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
        if (n == 0 || i + n > s.size())
            return false;
        char32_t u = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t >> 6) != 2)
                return false;
            u = u << 6 | (t & 0x3F);
        }
        out.push_back(u);
        i += static_cast<std::size_t>(n);
    }
    return true;
}

/// Double-byte code page 932 code of a code point of a kanji headword (ASCII taken full-width);
/// 0 when it has none.
unsigned KanjiToSjis(char32_t u) {
    // An ASCII space becomes the ideographic space U+3000 and 0x21-0x7E the full-width forms from
    // U+FF01, so "A" looks up U+FF21; code points above the BMP and results that are not
    // double-byte codes give 0.
    if (u == 0x20)
        u = 0x3000;
    else if (u >= 0x21 && u <= 0x7E)
        u = 0xFF01 + (u - 0x21);
    if (u > 0xFFFF)
        return 0;
    const unsigned code = CWString::UNI2SJIS(static_cast<WCHAR>(u));
    return IsDoubleByteCode(code) ? code : 0;
}

bool ParseHeadwordList(std::string_view text, EHeadwordScript script, std::vector<THeadword>& out,
                       std::string& error, std::size_t* skipped) {
    // Lines end at \n with a trailing \r dropped; blank lines and lines starting with # are
    // skipped but still counted for the line numbers in errors. A line is WORD<TAB>ENTRY with an
    // optional <TAB>LINE.
    std::size_t lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (tab == std::string_view::npos || tab == 0) {
            error = where + "expected WORD<TAB>ENTRY";
            return false;
        }
        THeadword h;
        std::string_view num = line.substr(tab + 1);
        const std::size_t tab2 = num.find('\t');
        const std::string_view lineNum =
            tab2 == std::string_view::npos ? std::string_view() : num.substr(tab2 + 1);
        num = num.substr(0, tab2);
        // At most nine digits keeps the entry below 10^9, inside 32 bits, so stoul cannot fail
        // here.
        if (num.empty() || num.size() > 9 ||
            num.find_first_not_of("0123456789") != std::string_view::npos) {
            error = where + "the entry number is not a number";
            return false;
        }
        h.dwEntry = static_cast<std::uint32_t>(std::stoul(std::string(num)));
        if (tab2 != std::string_view::npos) {
            // Line offsets allow 0-65534; any further tab lands in this field and fails the digit
            // check.
            if (lineNum.empty() || lineNum.size() > 5 ||
                lineNum.find_first_not_of("0123456789") != std::string_view::npos ||
                std::stoul(std::string(lineNum)) > 0xFFFE) {
                error = where + "the line number is not a number of 0-65534";
                return false;
            }
            h.wLineOffset = static_cast<std::uint16_t>(std::stoul(std::string(lineNum)));
        }
        const std::string_view word = line.substr(0, tab);
        if (script != EHeadwordScript::Latin) {
            const bool kana = script == EHeadwordScript::Kana;
            std::u32string units;
            if (!DecodeUtf8(word, units)) {
                error = where + "the word is not UTF-8";
                return false;
            }
            bool coded = true;
            for (char32_t u : units) {
                const unsigned code = kana ? KanaToSjis(u) : KanjiToSjis(u);
                if (!code) {
                    coded = false;
                    break;
                }
                h.word.push_back(static_cast<char>(code >> 8));
                h.word.push_back(static_cast<char>(code & 0xFF));
            }
            // Only words of a non-Latin list are converted; with skipped given, a word with an
            // unconvertible character is counted and left out instead of stopping the parse.
            if (!coded && skipped) {
                ++*skipped;
                continue;
            }
            if (!coded) {
                error = where + (kana ? "the word holds a character that is not kana"
                                      : "the word holds a character without a double-byte "
                                        "Shift-JIS code");
                return false;
            }
        } else {
            h.word = std::string(word);
        }
        out.push_back(std::move(h));
    }
    // out is appended to, not cleared, so this check also counts what it held before.
    if (out.empty()) {
        error = "the headword list is empty";
        return false;
    }
    return true;
}

ByteVector BuildIndexContainer(const std::vector<TContainerSlot>& slots, std::uint8_t numWidth,
                               std::uint8_t dictCount, std::uint8_t attr74, std::uint8_t attr75) {
    // The directory lists kDirSlots kinds, kEmptySlot where no slot is given, and counts the
    // others; only those get an offset, each table starting on a 16-byte boundary, the k-th offset
    // belonging to the k-th non-empty slot.
    ByteVector b(kDirBytes, 0);
    std::uint32_t n = 0;
    for (int s = 0; s < kDirSlots; ++s) {
        const std::uint16_t kind =
            static_cast<std::size_t>(s) < slots.size() ? slots[s].wKind : kEmptySlot;
        Put16(b, kDirKinds + 2 * s, kind);
        n += kind != kEmptySlot;
    }
    Put16(b, kDirCount, n);
    b[kDirAttr74] = attr74;
    b[kDirAttr75] = attr75;
    b[kDirNumWidth] = numWidth;
    b[kDirDictCount] = dictCount;
    b.resize(kDirOffsets + 4 * n, 0);
    std::uint32_t k = 0;
    for (const TContainerSlot& slot : slots) {
        if (slot.wKind == kEmptySlot)
            continue;
        while (b.size() % 16)
            b.push_back(0);
        Put32(b, kDirOffsets + 4 * k++, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), slot.bytes.begin(), slot.bytes.end());
    }
    while (b.size() % 16)
        b.push_back(0);
    return b;
}

ByteVector ForwardIndexHead(std::uint8_t kind) {
    // A header of kHdrBytes zero bytes with only the forward kind and the forward flag set.
    ByteVector b(kHdrBytes, 0);
    b[kHeadForwardKind] = kind;
    b[kHeadFlags] = kHeadForwardBit;
    return b;
}

} // namespace tools::dictbuild
