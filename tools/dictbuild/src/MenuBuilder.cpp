// Menu builder: the menu item of a data file, laid out by KTCommon/MenuLayout.h.
//
// The menu's words are built into a headword index first (BuildHeadwordIndex,
// key numbers three bytes wide, no mark tables); its 2048-byte header is then
// rewritten as the menu index header and its tables follow that header, so
// every address the index header held moves by the menu header's place. The
// class records, the class-type table and the offset tables go after them.
#include "tools/ByteFields.h"
#include "tools/MenuBuilder.h"
#include "tools/DictBuilder.h"
#include "cli/FileIo.h"
#include "tools/SourceWords.h"

#include "KTCommon/DictDataLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/MenuLayout.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <set>

namespace tools::dictbuild {

namespace {

using namespace kt::menufile;
namespace hw = kt::hwindex;

/// Nibbles that hold v (at least one).
int Width(std::uint64_t v) {
    // Starts at one nibble so v = 0 still takes one, and stops at 16. For example, v = 0x1A3 gives
    // 0x1A and then 0x1 as nonzero shifts, then 0 at n = 3, so the result is 3.
    int n = 1;
    while (n < 16 && (v >> (4 * n)) != 0)
        ++n;
    return n;
}

/// A run of nibbles, most significant first, packed high nibble first.
struct CNibbleRun {
    // One element per nibble, each in 0-15, in the order they will be written.
    std::vector<std::uint8_t> nibs;
    // Appends the low n nibbles of v, highest first; nibbles of v above those n are not written.
    void Num(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            nibs.push_back(static_cast<std::uint8_t>((v >> (4 * i)) & 15));
    }
    ByteVector Bytes() const {
        // Rounds up to whole bytes, so an odd count leaves the last low nibble zero; for example,
        // nibbles 1, 2, 3 become 0x12, 0x30.
        ByteVector out((nibs.size() + 1) / 2, 0);
        for (std::size_t i = 0; i < nibs.size(); ++i)
            out[i / 2] |= static_cast<std::uint8_t>(nibs[i] << ((i & 1) ? 0 : 4));
        return out;
    }
};

} // namespace

/// A class list: comma-separated values 0-65535, "-" or empty for none.
bool ParseClassList(std::string_view s, std::vector<std::uint16_t>& out) {
    // Success with an empty list for "" or "-"; each comma-separated field must pass ParseNumber
    // with a limit of 0xFFFF, and on failure out keeps the values read before it.
    out.clear();
    if (s.empty() || s == "-")
        return true;
    for (;;) {
        const std::size_t comma = s.find(',');
        std::uint64_t v = 0;
        if (!ParseNumber(s.substr(0, comma), 0xFFFF, v))
            return false;
        out.push_back(static_cast<std::uint16_t>(v));
        if (comma == std::string_view::npos)
            return true;
        s.remove_prefix(comma + 1);
    }
}

bool ParseMenuList(std::string_view text, const TMenuListOptions& options,
                   std::vector<TMenuWord>& out, std::string& error) {
    out.clear();
    // The word and entry columns go through the headword list parser line for line (other lines
    // kept empty), so its messages name the same line numbers.
    std::string pairs;
    // One entry per data line, in file order, holding the columns after ENTRY (class, then
    // optional line and list offsets).
    std::vector<std::vector<std::string_view>> extra;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank and '#' lines still add a newline to pairs, so the headword parser counts lines as
        // this loop does, but they add nothing to extra.
        if (line.empty() || line[0] == '#') {
            pairs += '\n';
            continue;
        }
        std::vector<std::string_view> f;
        // Splits on every tab; empty fields between tabs are kept as empty columns.
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
            if (tab == std::string_view::npos)
                break;
            at = tab + 1;
        }
        if (f.size() < 3 || f.size() > 5) {
            error = "line " + std::to_string(lineNo) +
                    ": expected WORD<TAB>ENTRY<TAB>CLASS[<TAB>LINE[<TAB>LIST]]";
            return false;
        }
        pairs.append(f[0]).append("\t").append(f[1]).append("\n");
        extra.push_back({f.begin() + 2, f.end()});
        std::uint64_t v = 0;
        std::vector<std::uint16_t> list;
        // Only checks the columns here: column 0 is a class list when bClassSets is set, otherwise
        // a class up to 0xFFFFFFFE (0xFFFFFFFF is refused); columns 1 and 2 go up to 0xFFFF.
        for (std::size_t k = 0; k < extra.back().size(); ++k)
            if (k == 0 && options.bClassSets
                    ? !ParseClassList(extra.back()[k], list)
                    : !ParseNumber(extra.back()[k], k == 0 ? 0xFFFFFFFEull : 0xFFFFull, v)) {
                error = "line " + std::to_string(lineNo) + ": bad " +
                        (k == 0   ? (options.bClassSets ? "class list" : "class")
                         : k == 1 ? "line offset"
                                  : "list offset") +
                        " '" + std::string(extra.back()[k]) + "'";
                return false;
            }
    }
    std::vector<THeadword> words;
    if (!ParseHeadwordList(pairs, options.script, words, error))
        return false;
    // Pairs parsed headwords with extra by position, so this relies on ParseHeadwordList returning
    // one headword per data line in order; the loop stops at the shorter of the two.
    for (std::size_t i = 0; i < words.size() && i < extra.size(); ++i) {
        TMenuWord w;
        w.word = words[i].word;
        w.dwEntry = words[i].dwEntry;
        std::uint64_t v = 0;
        // The columns were already checked above, so the results are ignored; a missing column
        // leaves the TMenuWord default.
        if (options.bClassSets)
            ParseClassList(extra[i][0], w.classList);
        else if (ParseNumber(extra[i][0], 0xFFFFFFFEull, v))
            w.dwClass = static_cast<std::uint32_t>(v);
        if (extra[i].size() > 1 && ParseNumber(extra[i][1], 0xFFFF, v))
            w.wLineOffset = static_cast<std::uint16_t>(v);
        if (extra[i].size() > 2 && ParseNumber(extra[i][2], 0xFFFF, v))
            w.wLineOffset2 = static_cast<std::uint16_t>(v);
        out.push_back(std::move(w));
    }
    return true;
}

bool BuildMenu(const TMenuShape& shape, const std::vector<TMenuWord>& words, TBuiltMenu& out,
               std::string& error) {
    // Reset first so a failed build leaves no partial menu in out.
    out = TBuiltMenu{};
    if (words.empty()) {
        error = "a menu needs at least one word";
        return false;
    }
    std::vector<THeadword> hws;
    for (const TMenuWord& w : words) {
        // 0xFFFFFFFF is checked for every word, even when class lists are used instead of dwClass.
        if (w.dwClass == 0xFFFFFFFF) {
            error = "class 0xFFFFFFFF means no class filter and cannot be a word's class";
            return false;
        }
        hws.push_back({w.word, w.dwEntry, 0, 0, false});
    }
    THeadwordIndexShape s;
    s.bKana = shape.bKana;
    s.bKanji = shape.bKanji;
    // Kanji takes precedence over kana, and Latin is used only when neither is set; postfix
    // entries exist only with the extension.
    s.wKind = shape.bKanji ? hw::kKindKanji : shape.bKana ? hw::kKindKana : hw::kKindLatin;
    s.bPacking = shape.bPacking;
    s.bPackWidth = 2;
    s.bExtension = shape.bExtension;
    s.wPostfixEntries = shape.bExtension ? 8 : 0;
    s.wGroupLength = shape.wGroupLength;
    s.bPriKeyLen = shape.bPriKeyLen;
    s.bSecKeyLen = shape.bSecKeyLen;
    s.bNumWidth = kMenuNumWidth;
    TBuiltIndex& idx = out.index;
    if (!BuildHeadwordIndex(s, hws, idx, error))
        return false;
    const ByteVector& ib = idx.bytes;
    // idx.order[n] is the position in words of the word with search number n; count is the number
    // of search numbers.
    const std::size_t count = idx.order.size();
    out.order = idx.order;

    // Word-library header without libraries: four empty tables, then the two group bytes.
    ByteVector lead(kWordLibHeaderBytes + 2, 0);
    // Each of the four table offsets points just past the word-library header, so every table is
    // empty.
    for (std::uint32_t tab : {kt::dictfile::kWlWordThresh, kt::dictfile::kWlWordBases,
                              kt::dictfile::kWlCharThresh, kt::dictfile::kWlCharBases})
        Put32(lead, tab + kt::dictfile::kWlTabOffset, kWordLibHeaderBytes);
    lead[kWordLibHeaderBytes + 1] = 1; // words per group
    // The menu header starts at H. Relocating by X + H keeps tables in place only if kMhBytes
    // equals hw::kHdrBytes, because the index header is dropped from body and h takes its place.
    const std::uint32_t H = static_cast<std::uint32_t>(lead.size());
    ByteVector h(kMhBytes, 0);
    // The index's tables follow the header: an index address X becomes menu address X + H.
    ByteVector body(ib.begin() + hw::kHdrBytes, ib.end());
    // Writes a 32-bit menu address into the given slot of the menu header.
    auto slot = [&](DWORD which, std::uint32_t menuAddr) {
        Put32(h, MenuSlot(0, which), menuAddr);
    };
    const std::pair<DWORD, DWORD> moved[] = {{kSlEntry, hw::kHdrEntryAddr},
                                             {kSlScheme1, hw::kHdrScheme1Addr},
                                             {kSlScheme2, hw::kHdrScheme2Addr},
                                             {kSlPri, hw::kHdrPriAddr},
                                             {kSlSec, hw::kHdrSecAddr},
                                             {kSlBlock, hw::kHdrBlockAddr},
                                             {kSlCodePair, hw::kHdrCodePairAddr},
                                             {kSlRevPri, hw::kHdrRevPriAddr},
                                             {kSlRevSec, hw::kHdrRevSecAddr},
                                             {kSlRevRec, hw::kHdrRevRecAddr},
                                             {kSlPostfixMask, hw::kHdrPostfixMaskAddr},
                                             {kSlPostfixStr, hw::kHdrPostfixStrAddr}};
    // Each index header address is read and shifted by H into the matching menu slot.
    for (const auto& [menuSlot, indexOff] : moved)
        slot(menuSlot, Get32(ib, indexOff) + H);
    // The code-pair count goes in the four bytes right after the code-pair address slot.
    Put32(h, MenuSlot(0, kSlCodePair) + 4, Get32(ib, hw::kHdrCodePairCount));
    // Geometry: key lengths, then the counts through the postfix count, laid out alike.
    for (int k = 0; k < 4; ++k)
        h[kMhPriKeyLen + k] = ib[hw::kHdrPriKeyLen + k];
    // Both headers must span the same distance from the primary count to the postfix count, so the
    // run can be copied byte for byte.
    static_assert(kMhPostfixCount - kMhPriCount == hw::kHdrPostfixCount - hw::kHdrPriCount);
    // The + 2 includes the two bytes at the postfix count itself.
    for (DWORD k = 0; k < hw::kHdrPostfixCount + 2 - hw::kHdrPriCount; ++k)
        h[kMhPriCount + k] = ib[hw::kHdrPriCount + k];
    h[kMhPacking] = ib[hw::kHdrPacking];
    for (int k = 0; k < 4; ++k)
        h[kMhSchemeParams + k] = ib[hw::kHdrSchemeParams + k];
    h[kMhEntryNibs] = ib[hw::kHdrEntryNibs];
    h[kMhExtension] = ib[hw::kHdrExtension];
    Put32(h, kMhWordCount, static_cast<std::uint32_t>(count));
    h[kMhPrefixNarrowing] = shape.bPrefixNarrowing ? 1 : 0;
    // The index's five kanji parameter bytes are split, with the first kMhKanjiParamsLow going to
    // kMhKanjiParams and the rest to kMhKanjiParams2.
    if (shape.bKanji) {
        for (DWORD k = 0; k < kMhKanjiParamsLow; ++k)
            h[kMhKanjiParams + k] = ib[hw::kHdrKanjiParams + k];
        for (DWORD k = kMhKanjiParamsLow; k < 5; ++k)
            h[kMhKanjiParams2 + k - kMhKanjiParamsLow] = ib[hw::kHdrKanjiParams + k];
    }

    // Appends a table at an even address and names it in a slot.
    auto table = [&](DWORD which, const ByteVector& bytes) {
        // Pads body to an even length, then records the table's address as H + kMhBytes +
        // body.size() before inserting, so each table lands after all earlier ones.
        if (body.size() % 2)
            body.push_back(0);
        slot(which, static_cast<std::uint32_t>(H + kMhBytes + body.size()));
        body.insert(body.end(), bytes.begin(), bytes.end());
    };

    // Each search number gets a start and an end index into one shared value run. For example,
    // lists {3,5}, {}, {7} give bounds 0,2, 2,2, 2,3 and values 3,5,7.
    if (shape.bClassSets) {
        // Class lists: each word's bounds in one list of class values.
        CNibbleRun bounds, values;
        std::uint32_t total = 0;
        for (std::size_t n = 0; n < count; ++n) {
            const std::vector<std::uint16_t>& list = words[idx.order[n]].classList;
            // Checked before adding, so the end bound written below also fits in 0xFFFF.
            if (total + list.size() > 0xFFFF) {
                error = "a menu's class lists hold at most 65535 values together";
                return false;
            }
            bounds.Num(total, kClassValueNibs);
            bounds.Num(total + list.size(), kClassValueNibs);
            for (std::uint16_t v : list)
                values.Num(v, kClassValueNibs);
            total += static_cast<std::uint32_t>(list.size());
        }
        // In this mode the class count field holds the total number of values, not distinct
        // classes.
        h[kMhSpecialMode] = 1;
        Put16(h, kMhClassCount, total);
        table(kSlClsType, bounds.Bytes());
        table(kSlClassRec, values.Bytes());
    } else {
        // Classes: the class of each search number and each class's block mask.
        std::vector<std::uint64_t> cls(count);
        // A std::set keeps the distinct classes sorted ascending, so *rbegin() is the largest and
        // a set rank gives each class's record index.
        std::set<std::uint32_t> classes;
        for (std::size_t n = 0; n < count; ++n) {
            cls[n] = words[idx.order[n]].dwClass;
            classes.insert(words[idx.order[n]].dwClass);
        }
        if (classes.size() > 0xFFFF) {
            error = "a menu holds at most 65535 classes";
            return false;
        }
        // Every key is written in as many nibbles as the largest class needs.
        const int keyNibs = Width(*classes.rbegin());
        // Odd keys packed, even ones take whole bytes alike.
        const std::uint8_t layout = keyNibs % 2;
        const std::uint32_t blocks = idx.wBlockCount;
        const std::uint32_t maskBytes = ClassMaskBytes(blocks);
        std::vector<ByteVector> masks(classes.size(), ByteVector(maskBytes, 0));
        for (std::size_t n = 0; n < count; ++n) {
            // blockFirst holds the first search number of each block in ascending order; the last
            // block starting at or before n is taken. For example, with {0,4,9} and n = 5,
            // upper_bound finds 9, so b = 1.
            const std::size_t b =
                std::upper_bound(idx.blockFirst.begin(), idx.blockFirst.end(), n) -
                idx.blockFirst.begin() - 1;
            const std::size_t c =
                std::distance(classes.begin(), classes.find(words[idx.order[n]].dwClass));
            // Block b sets bit b % 8 of byte b / 8, with the lowest bit first.
            masks[c][b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
        }
        CNibbleRun records;
        std::size_t c = 0;
        for (std::uint32_t k : classes) {
            // (keyNibs + 1) / 2 * 2 equals keyNibs when keyNibs is even, so each key takes keyNibs
            // nibbles; with an odd width such as 3, records alternate between starting on a byte
            // and mid-byte.
            records.Num(k, layout ? keyNibs : (keyNibs + 1) / 2 * 2);
            for (std::uint8_t byte : masks[c++])
                records.Num(byte, 2);
        }
        h[kMhClassKeyNibs] = static_cast<std::uint8_t>(keyNibs);
        h[kMhMaskLayout] = layout;
        Put16(h, kMhClassCount, static_cast<std::uint32_t>(classes.size()));
        h[kMhClassesPresent] = 1;
        table(kSlClassRec, records.Bytes());
        h[kMhClsTypePacking] = shape.bClassPacking;
        // Packing mode 2 stores the per-search-number classes as a step table and its data; any
        // other mode stores them plainly at keyNibs nibbles each.
        if (shape.bClassPacking == 2) {
            ByteVector steps, data;
            if (!PackStepTable(cls, steps, data, error))
                return false;
            table(kSlClsScheme1, steps);
            table(kSlClsScheme2, data);
        } else {
            CNibbleRun plain;
            for (std::uint64_t v : cls)
                plain.Num(v, keyNibs);
            h[kMhClsTypeNibs] = static_cast<std::uint8_t>(keyNibs);
            table(kSlClsType, plain.Bytes());
        }
    }

    // List and line offsets, when a word has one.
    std::uint64_t maxOfs = 0;
    for (const TMenuWord& w : words)
        maxOfs = std::max<std::uint64_t>({maxOfs, w.wLineOffset, w.wLineOffset2});
    if (maxOfs) {
        // The key width comes from count itself, not count - 1; for example, count = 16 gives two
        // nibbles.
        const int width = Width(maxOfs), key = Width(count);
        CNibbleRun list, offsets;
        std::uint32_t records = 0;
        // The list table has one wLineOffset2 per search number; the offset table holds sparse
        // (search number, wLineOffset) pairs, only for nonzero line offsets, in search number
        // order.
        for (std::size_t n = 0; n < count; ++n) {
            const TMenuWord& w = words[idx.order[n]];
            list.Num(w.wLineOffset2, width);
            if (w.wLineOffset) {
                offsets.Num(n, key);
                offsets.Num(w.wLineOffset, width);
                ++records;
            }
        }
        h[kMhHasListOfs] = 1;
        h[kMhOfsNibs] = static_cast<std::uint8_t>(width);
        table(kSlListOfs, list.Bytes());
        if (records) {
            h[kMhHasOffTable] = 1;
            h[kMhOffKeyNibs] = static_cast<std::uint8_t>(key);
            // Stores the index of the last record, so with three records it is 2.
            Put32(h, kMhOffLast, records - 1);
            table(kSlOffTable, offsets.Bytes());
        }
    }
    // The order lead, header, body is the one every address above was computed for.
    out.bytes = std::move(lead);
    out.bytes.insert(out.bytes.end(), h.begin(), h.end());
    out.bytes.insert(out.bytes.end(), body.begin(), body.end());
    return true;
}

bool BuildMenuFromFile(const std::string& path, const TMenuListOptions& options, ByteVector& out,
                       std::string& error) {
    std::string text;
    // Input is capped at kMaxInputBytes, and every error is prefixed with the path.
    if (!files::ReadInputFile(path, kMaxInputBytes, text, error)) {
        error = path + ": " + error;
        return false;
    }
    std::vector<TMenuWord> words;
    TMenuShape shape;
    shape.bKana = options.script == EHeadwordScript::Kana;
    shape.bKanji = options.script == EHeadwordScript::Kanji;
    shape.bClassSets = options.bClassSets;
    // Only kanji sets key lengths here; kana and Latin keep the TMenuShape defaults, as do the
    // packing and extension settings.
    if (shape.bKanji) { // key lengths in bytes, two a character
        shape.bPriKeyLen = 4;
        shape.bSecKeyLen = 8;
    }
    TBuiltMenu menu;
    if (!ParseMenuList(text, options, words, error) || !BuildMenu(shape, words, menu, error)) {
        error = path + ": " + error;
        return false;
    }
    out = std::move(menu.bytes);
    return true;
}

} // namespace tools::dictbuild
