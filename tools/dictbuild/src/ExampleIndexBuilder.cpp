// Example, inflection and kanji-pick index builders (see
// tools/ExampleIndexBuilder.h).
//
// Example index: examples are numbered in (dictionary, entry, line offset)
// order, so the records are sorted by entry number as the phrase search needs.
// The word list is a Latin headword index of the distinct words; word w's
// examples are list positions start(w) .. start(w + 1) - 1 of the
// concatenated ascending example lists. The word-position table may be packed
// (segment/offset or step); the example lists stay plain nibbles (they fall
// where one list ends and the next begins). Widths are the fewest nibbles that
// hold the largest value, and a word-position value never sets its top bit
// (that bit marks bitmap storage of a list).
//
// Inflection index: the word list holds one word record for each (word, base
// form) pair and each headword of that base form, equal words in a run; a base
// form is also a base form of itself. The entry table (plain nibbles) gives
// each record its base form's search number in the headword index the
// inflection index sits beside. A word's forms go with the first record of its
// run: form numbers sum(n) .. sum(n + 1) - 1, stored in front-coded Latin
// blocks (one group length each, at most 256 words) whose first form numbers
// make the block table.
#include "tools/ByteFields.h"
#include "tools/ExampleIndexBuilder.h"
#include "tools/LatinWordCodes.h"
#include "tools/NibbleWriter.h"

#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTWordCodes.h"
#include "KTApi/DataCommon.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace tools::dictbuild {

namespace {

using namespace kt::exindex;

// Counts the hex digits of v, at least one and at most 16: 0 and 0xF give 1, 0x100 gives 3.
int Nibbles(std::uint64_t v) {
    int n = 1;
    while (n < 16 && (v >> (4 * n)) != 0)
        ++n;
    return n;
}

/// The fewest nibbles that hold v below their top `reserved` bits.
int NibblesBelowMarks(std::uint64_t v, int reserved) {
    // Adds a nibble while v still reaches into the reserved bits. v = 0xF with one reserved bit
    // needs 2 nibbles, since 0xF >> 3 is not 0, while v = 7 fits in 1. With reserved 0 this is
    // Nibbles(v).
    int n = Nibbles(v);
    while ((v >> (4 * n - reserved)) != 0)
        ++n;
    return n;
}

/// Appends a table at a 4-byte boundary and writes its header-relative address at `slot`.
void Place(ByteVector& b, std::size_t slot, const ByteVector& table) {
    // The padding comes before the address is taken, so every table placed starts at a multiple of
    // 4, and slot records that aligned offset from the start of b.
    while (b.size() % 4)
        b.push_back(0);
    Put32(b, slot, static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), table.begin(), table.end());
}

/// A Latin word list built as a headword index without entry data.
bool BuildWordList(const std::set<std::string>& words, std::uint16_t kind, std::uint8_t numWidth,
                   std::uint16_t groupLength, TBuiltIndex& out, std::string& error,
                   EHeadwordScript script = EHeadwordScript::Latin) {
    // The set hands the words over already sorted and distinct, and each record keeps its default
    // entry data.
    std::vector<THeadword> list;
    for (const std::string& w : words) {
        THeadword h;
        h.word = w;
        list.push_back(std::move(h));
    }
    THeadwordIndexShape shape;
    shape.wKind = kind;
    shape.bNumWidth = numWidth;
    shape.wGroupLength = groupLength;
    // Latin is the case where neither flag is set.
    shape.bKana = script == EHeadwordScript::Kana;
    shape.bKanji = script == EHeadwordScript::Kanji;
    return BuildHeadwordIndex(shape, list, out, error);
}

/// Front-coded Latin blocks of words in the given order (records of a keep count and a two-nibble
/// code length, then the codes), each padded to one group length; the first word number of each.
bool PackLatinBlocks(const std::vector<std::string>& words, std::uint16_t groupLength,
                     ByteVector& data, std::vector<std::uint32_t>& firsts, std::string& error) {
    // w is the width of the code-length field in nibbles, so one code can be at most 255 nibbles.
    constexpr int w = 2;
    for (std::size_t pos = 0; pos < words.size();) {
        CNibbleWriter records, codes;
        std::size_t n = 0;
        // prev starts null in each block, so a block's first word is coded in full and the block
        // can be read without the one before it.
        const std::string* prev = nullptr;
        while (pos + n < words.size() && n < std::size_t(kt::hwindex::kMaxBlockWords)) {
            const std::string& cur = words[pos + n];
            std::size_t keep = 0;
            // A word equal to its neighbour is stored as the kKeepSame mark with an empty code.
            // Otherwise keep counts the shared leading letters, capped at kMaxKeep.
            const bool same = prev && *prev == cur;
            if (prev)
                while (keep < cur.size() && keep < prev->size() && cur[keep] == (*prev)[keep] &&
                       keep < std::size_t(kt::hwindex::kMaxKeep))
                    ++keep;
            CNibbleWriter code;
            // Codes the letters after the kept prefix, each as its alphabet position, then a 15
            // that ends the code. After "RUN", "RUNS" keeps 3 and codes only the S.
            if (!same) {
                for (std::size_t c = keep; c < cur.size(); ++c)
                    PutLatinAlphabetPos(code, LatinAlphabetPos(cur[c]));
                code.Put(15);
            }
            // Counts the nibbles the block would hold with this word: the existing records, one
            // keep nibble, two length nibbles, the codes so far and the new code. Rounded up to
            // bytes, this must fit groupLength, or the word starts the next block.
            const std::uint64_t total =
                records.Nibbles() + 1 + w + codes.Nibbles() + code.Nibbles();
            if (code.Nibbles() > 255 || (total + 1) / 2 > groupLength)
                break;
            records.Put(same ? unsigned(kt::hwindex::kKeepSame) : static_cast<unsigned>(keep));
            records.PutNum(code.Nibbles(), w);
            // Copies the code nibble by nibble, the high half of each byte first, since codes are
            // packed one after another at nibble positions.
            for (std::uint64_t q = 0; q < code.Nibbles(); ++q)
                codes.Put((code.Bytes()[q / 2] >> ((q & 1) ? 0 : 4)) & 15);
            prev = &cur;
            ++n;
        }
        // A word that cannot fit even an empty block would leave pos unchanged forever, so it
        // fails here.
        if (n == 0) {
            error = "the word \"" + words[pos] + "\" does not fit one block";
            return false;
        }
        // Block layout: all the records first, then all the codes.
        CNibbleWriter all = records;
        for (std::uint64_t q = 0; q < codes.Nibbles(); ++q)
            all.Put((codes.Bytes()[q / 2] >> ((q & 1) ? 0 : 4)) & 15);
        ByteVector block = all.Bytes();
        // Zero-padded to exactly groupLength bytes; the size check above ensures that nothing is
        // cut off.
        block.resize(groupLength, 0);
        data.insert(data.end(), block.begin(), block.end());
        // Each block's entry in firsts is the stream position of its first word.
        firsts.push_back(static_cast<std::uint32_t>(pos));
        pos += n;
    }
    return true;
}

/// The word upper-cased; false when it is empty or holds anything but the letters A-Z (so that
/// the word list's letters-only order is its byte order).
bool LatinWord(std::string& word) {
    // Changes the word in place, so callers that must keep the original pass a copy.
    for (char& c : word) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z')
            return false;
    }
    return !word.empty();
}

/// Splits text into lines: f(lineNo, line) for each line that is not blank or a comment.
template <class F> bool ForEachListLine(std::string_view text, F&& f) {
    // Lines are numbered from 1 and counted even when blank or a comment, so messages match the
    // file; f returning false stops the walk at once.
    std::size_t lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        // A CR before the newline is dropped, so files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        if (!f(lineNo, line))
            return false;
    }
    return true;
}

// Digits only, with no sign or blanks and at most 10 of them, so stoull cannot overflow 64 bits.
// "4294967295" passes the length test, then fails a max of 0xFFFFFFFE.
bool ParseDecimal(std::string_view s, std::uint64_t max, std::uint64_t& out) {
    if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    out = std::stoull(std::string(s));
    return out <= max;
}

} // namespace

// Collects upper-cased runs of ASCII letters. Any other byte ends a word, including each byte of a
// non-ASCII character: "Don't go!" gives DON, T, GO.
std::vector<std::string> ExampleWords(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c >= 'A' && c <= 'Z') {
            cur.push_back(c);
        } else if (!cur.empty()) {
            out.push_back(std::move(cur));
            cur.clear();
        }
    }
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

// Gives nothing for the Latin script or for text that is not valid UTF-8; words are split at
// spaces, ideographic spaces and tabs.
std::vector<std::string> JapaneseExampleWords(std::string_view text, EHeadwordScript script) {
    std::vector<std::string> out;
    std::u32string units;
    if (script == EHeadwordScript::Latin || !DecodeUtf8(text, units))
        return out;
    // A trailing space makes the loop flush the last word.
    units.push_back(U' ');
    std::u32string cur;
    for (char32_t u : units) {
        if (u != U' ' && u != U'\u3000' && u != U'\t') {
            cur.push_back(u);
            continue;
        }
        if (cur.empty())
            continue;
        // A word counts as kana only when every character has a kana code.
        bool kana = true;
        for (char32_t c : cur)
            kana = kana && KanaToSjis(c) != 0;
        std::string word;
        // In the Kana index only all-kana words count, each character stored as a two-byte
        // hiragana code, high byte first.
        if (kana && script == EHeadwordScript::Kana) {
            for (char32_t c : cur) {
                const WORD code = CDataCommon::ToHirakana(static_cast<WORD>(KanaToSjis(c)));
                word.push_back(static_cast<char>(code >> 8));
                word.push_back(static_cast<char>(code & 0xFF));
            }
        } else if (!kana && script == EHeadwordScript::Kanji) {
            // In the Kanji index only words that are not all kana count, and a character with no
            // kanji code drops the whole word.
            for (char32_t c : cur) {
                const unsigned code = KanjiToSjis(c);
                if (!code) {
                    word.clear();
                    break;
                }
                word.push_back(static_cast<char>(code >> 8));
                word.push_back(static_cast<char>(code & 0xFF));
            }
        }
        // A word is at most 15 characters: the search's matched-word list keeps 30 bytes.
        if (!word.empty() && word.size() <= 30)
            out.push_back(std::move(word));
        cur.clear();
    }
    return out;
}

bool BuildExampleIndex(const TExampleIndexShape& shape, const std::vector<TExample>& input,
                       TBuiltExampleIndex& out, std::string& error) {
    // A non-empty dictionary list switches the header to the multi-dictionary layout.
    const bool multi = !shape.multiDicts.empty();
    // A bDictSlots of 0 means as many slots as dictionaries; any other value may not be fewer than
    // the dictionaries.
    if (shape.bNumWidth < 1 || shape.bNumWidth > 4 || shape.bPacking > 2 ||
        shape.bCodeNibs > kMaxNibbleWidth || shape.multiDicts.size() > std::size_t(kMaxDicts) ||
        shape.bDictSlots > kMaxDicts ||
        (shape.bDictSlots && shape.bDictSlots < shape.multiDicts.size())) {
        error = "an example index needs a number width of 1-4, packing 0-2, a code of at most 8 "
                "nibbles and at most 10 dictionaries (no more than the file has)";
        return false;
    }
    // Example order: dictionary (list order), entry, line offset.
    auto dictPos = [&](const TExample& e) -> std::size_t {
        // Gives the example's position in multiDicts, or multiDicts.size() when its dictionary is
        // not listed, and 0 for every example of a single-dictionary index.
        return multi ? static_cast<std::size_t>(
                           std::find(shape.multiDicts.begin(), shape.multiDicts.end(), e.wDictID) -
                           shape.multiDicts.begin())
                     : 0;
    };
    // Sorting works on a copy. stable_sort keeps examples with the same dictionary, entry and line
    // offset in input order, and the sorted position is each example's number everywhere below.
    std::vector<TExample> ex(input);
    for (const TExample& e : ex)
        if (multi && dictPos(e) >= shape.multiDicts.size()) {
            error = "an example of a dictionary the index does not list";
            return false;
        }
    std::stable_sort(ex.begin(), ex.end(), [&](const TExample& a, const TExample& b) {
        const std::size_t da = dictPos(a), db = dictPos(b);
        if (da != db)
            return da < db;
        if (a.dwEntry != b.dwEntry)
            return a.dwEntry < b.dwEntry;
        return a.wLineOffset < b.wLineOffset;
    });
    // Item words of each example.
    std::vector<std::vector<TExampleItem>> itemWords(ex.size());
    std::set<std::string> distinct;
    for (std::size_t e = 0; e < ex.size(); ++e) {
        // Item words come from one of three sources. Kana and kanji indexes take Japanese words
        // from the text. Latin examples with given items take those items, upper-cased in place
        // with their flags kept. Other Latin examples take words split from the text, with both
        // flags false.
        if (shape.script != EHeadwordScript::Latin) {
            for (std::string& w : JapaneseExampleWords(ex[e].text, shape.script))
                itemWords[e].push_back({std::move(w), false, false});
        } else if (!ex[e].items.empty()) {
            itemWords[e] = ex[e].items;
            for (TExampleItem& it : itemWords[e])
                if (!LatinWord(it.word)) {
                    error = "an example item \"" + it.word + "\" is not a word of letters";
                    return false;
                }
        } else {
            for (std::string& w : ExampleWords(ex[e].text))
                itemWords[e].push_back({std::move(w), false, false});
        }
        for (const TExampleItem& it : itemWords[e])
            distinct.insert(it.word);
        // The code must fit bCodeNibs nibbles, which the two-step shift checks: with 2 nibbles,
        // 0xFF passes and 0x100 fails.
        if (shape.bCodeNibs && (ex[e].dwCode >> (4 * shape.bCodeNibs - 1) >> 1) != 0) {
            error = "an example code does not fit its nibbles";
            return false;
        }
    }
    // This also covers an empty input.
    if (distinct.empty()) {
        error = "the examples hold no word";
        return false;
    }
    TBuiltIndex words;
    if (!BuildWordList(distinct, shape.wKind, shape.bNumWidth, shape.wGroupLength, words, error,
                       shape.script))
        return false;
    const std::size_t W = words.words.size(), E = ex.size();
    // Maps each distinct word to its position in the built word list, the number that its example
    // list and its item values use.
    std::map<std::string, std::uint32_t> number;
    for (std::size_t k = 0; k < W; ++k)
        number[words.words[k]] = static_cast<std::uint32_t>(k);

    // Example lists, item streams and records.
    out.lists.assign(W, {});
    out.items.assign(E, {});
    // Examples are visited in ascending order, so each list comes out ascending. A word used twice
    // in one example is listed once, but it appears twice in that example's items.
    for (std::size_t e = 0; e < E; ++e)
        for (const TExampleItem& it : itemWords[e]) {
            const std::uint32_t w = number.at(it.word);
            out.items[e].push_back(w);
            if (out.lists[w].empty() || out.lists[w].back() != e)
                out.lists[w].push_back(static_cast<std::uint32_t>(e));
        }
    // starts holds the prefix sums of the list lengths, W + 1 values. Lengths 2, 0, 3 give 0, 2,
    // 2, 5, so word 2's examples are listed positions 2..4.
    std::vector<std::uint64_t> starts{0};
    std::vector<std::uint64_t> listed;
    for (const auto& l : out.lists) {
        listed.insert(listed.end(), l.begin(), l.end());
        starts.push_back(listed.size());
    }
    std::uint64_t maxEntry = 0, maxLine = 0, itemCount = 0;
    for (std::size_t e = 0; e < E; ++e) {
        maxEntry = std::max<std::uint64_t>(maxEntry, ex[e].dwEntry);
        maxLine = std::max<std::uint64_t>(maxLine, ex[e].wLineOffset);
        itemCount += itemWords[e].size();
    }
    // Each width fits its largest value. List positions run up to listed.size(), with the top bit
    // kept free. Example numbers run up to E - 1, and E is at least 1 since some example had a
    // word. Item word numbers run up to W - 1, with two top bits kept for the marks when bMarked
    // is set.
    const int wordPosNibs = NibblesBelowMarks(listed.size(), 1);
    const int posExNibs = Nibbles(E ? E - 1 : 0);
    const int entryNibs = Nibbles(maxEntry), lineNibs = Nibbles(maxLine);
    const int itemNibs = NibblesBelowMarks(W - 1, shape.bMarked ? 2 : 0);
    const int itemOffNibs = Nibbles(itemCount);
    if (wordPosNibs > kMaxNibbleWidth || posExNibs > kMaxNibbleWidth ||
        itemNibs > kMaxNibbleWidth || itemOffNibs > kMaxNibbleWidth) {
        error = "the example index's tables need values wider than 8 nibbles";
        return false;
    }
    CNibbleWriter wordPos, posEx, records, itemOff, itemStream;
    for (std::uint64_t v : starts)
        wordPos.PutNum(v, wordPosNibs);
    for (std::uint64_t v : listed)
        posEx.PutNum(v, posExNibs);
    // at is the running item count, so example e's items are itemStream values at[e] .. at[e + 1]
    // - 1; the extra value written after the loop closes the last example.
    std::uint64_t at = 0;
    for (std::size_t e = 0; e < E; ++e) {
        // A record is the optional code, then the entry and the line offset, at the widths found
        // above.
        if (shape.bCodeNibs)
            records.PutNum(ex[e].dwCode, shape.bCodeNibs);
        records.PutNum(ex[e].dwEntry, entryNibs);
        records.PutNum(ex[e].wLineOffset, lineNibs);
        itemOff.PutNum(at, itemOffNibs);
        for (std::size_t k = 0; k < itemWords[e].size(); ++k) {
            std::uint64_t v = out.items[e][k];
            // The marks are ORed into the reserved top bits, which the width chosen above keeps
            // clear of word numbers.
            if (shape.bMarked && itemWords[e][k].bGroup)
                v |= ItemGroupMark(itemNibs);
            if (shape.bMarked && itemWords[e][k].bAlt)
                v |= ItemAltMark(itemNibs);
            itemStream.PutNum(v, itemNibs);
        }
        at += itemWords[e].size();
    }
    itemOff.PutNum(at, itemOffNibs);

    // Header: the word list's tables keep their places behind a 2048-byte header.
    using namespace kt::hwindex;
    // b starts as a copy of the word list with its header zeroed and rewritten, so every table
    // address copied from hw still points at the same bytes. hw refers to the untouched original
    // and can still be read after the fill.
    ByteVector b = words.bytes;
    std::fill(b.begin(), b.begin() + kt::exindex::kHeaderBytes, 0);
    const ByteVector& hw = words.bytes;
    Put16(b, kHdKind, shape.wKind);
    Put32(b, kHdValue, static_cast<std::uint32_t>(W));
    const bool kanji = shape.script == EHeadwordScript::Kanji;
    const bool kana = shape.script == EHeadwordScript::Kana;
    // Language byte: 5 for kanji, 4 for kana, 1 for Latin.
    b[kHdLanguage] = kanji ? 5 : kana ? 4 : 1;
    // In the multi-dictionary layout, m moves each of the later fields on by one byte.
    const std::uint32_t m = multi ? 1 : 0;
    std::size_t R = kHdDictIDs;
    if (multi) {
        // The ID list is at least as long as the dictionary list and padded with 0xFFFF. IDs 3 and
        // 7 in 4 slots give 3, 7, 0xFFFF, 0xFFFF and move R on by 8 bytes.
        const std::size_t slots = std::max<std::size_t>(shape.bDictSlots, shape.multiDicts.size());
        for (std::size_t k = 0; k < slots; ++k)
            Put16(b, R + 2 * k, k < shape.multiDicts.size() ? shape.multiDicts[k] : 0xFFFF);
        R += 2 * slots;
    }
    b[R + kExExtension] = 0;
    if (multi) {
        b[R + kExCodeFlagMulti] = shape.bCodeNibs ? 1 : 0;
        b[R + kExCodeWidthMulti] = shape.bCodeNibs;
    }
    b[R + kExWordPosPacking + m] = shape.bPacking;
    // The position-to-example table is always plain nibbles.
    b[R + kExPosExPacking + m] = 0;
    Put32(b, R + kExTotal + m, static_cast<std::uint32_t>(E));
    b[R + kExWordPosNibs + m] = static_cast<std::uint8_t>(wordPosNibs);
    b[R + kExPosExNibs + m] = static_cast<std::uint8_t>(posExNibs);
    b[R + kExEntryNibs + m] = static_cast<std::uint8_t>(entryNibs);
    b[R + kExLineNibs + m] = static_cast<std::uint8_t>(lineNibs);
    // Key lengths in bytes, in characters where the reader takes two bytes a character (kanji
    // words and the kinds 5 and 19, and 128, a user dictionary's kana words); the kanji word
    // list counts characters already.
    const int keyBytes = kanji ? 2 : 1;
    const int keyUnit = (kanji || shape.wKind == 5 || shape.wKind == 19 ||
                         shape.wKind == kt::exindex::kKindUserExampleKana)
                            ? 2
                            : 1;
    // A Latin kind-1 list keeps its length (1 * 1 / 1), and so does a kanji list (2 / 2); a kind-5
    // list with a 10-byte key gets 10 * 1 / 2 = 5.
    b[R + kExPriKeyLen + m] = static_cast<std::uint8_t>(hw[kHdrPriKeyLen] * keyBytes / keyUnit);
    b[R + kExSecKeyLen + m] = static_cast<std::uint8_t>(hw[kHdrSecKeyLen] * keyBytes / keyUnit);
    Put16(b, R + kExPriCount + m, Get16(hw, kHdrPriCount));
    Put16(b, R + kExBlockCount + m, Get16(hw, kHdrBlockCount));
    Put16(b, R + kExGroupStride + m, Get16(hw, kHdrGroupStride));
    Put16(b, R + kExGroupLength + m, Get16(hw, kHdrGroupLength));
    // S, like R, depends on the dictionary count, so every later offset is taken from it.
    std::size_t S = ExS(static_cast<DWORD>(R), m);
    if (multi) {
        // Per-dictionary example counts, in multiDicts order. Since the examples are sorted by
        // dictionary first, these counts split the example numbers into consecutive runs.
        for (std::size_t k = 0; k < shape.multiDicts.size(); ++k) {
            std::uint32_t n = 0;
            for (const TExample& e : ex)
                n += dictPos(e) == k;
            Put32(b, S + 4 * k, n);
        }
        S += 4 * shape.multiDicts.size();
    } else {
        // A single-dictionary index keeps the code flag and width in its own block here instead.
        b[S + kExOwnCodeFlag] = shape.bCodeNibs ? 1 : 0;
        b[S + kExOwnCodeWidth] = shape.bCodeNibs;
        S += kExOwnBlockBytes;
    }
    b[S + kSpOrder] = shape.bWordOrder;
    b[S + kSpItemOffNibs] = static_cast<std::uint8_t>(itemOffNibs);
    b[S + kSpItemNibs] = static_cast<std::uint8_t>(itemNibs);
    b[S + kSpStreamFlag] = shape.bMarked;
    if (kanji)
        std::copy(hw.begin() + kHdrKanjiParams, hw.begin() + kHdrKanjiParams + 5,
                  b.begin() + static_cast<std::ptrdiff_t>(S + kSpKanjiParams));
    Put32(b, S + kSpPriAddr, Get32(hw, kHdrPriAddr));
    Put32(b, S + kSpSecAddr, Get32(hw, kHdrSecAddr));
    Put32(b, S + kSpBlockAddr, Get32(hw, kHdrBlockAddr));
    const std::size_t T = S + (multi ? kSpEndMulti : kSpEndOwn);
    if (kana || kanji) {
        // The word list's code table (kana code pairs or kanji codes) keeps its place.
        Put32(b, T + (multi ? kTMultiCodePair : kTOwnCodePair), Get32(hw, kHdrCodePairAddr));
        Put32(b, T + (multi ? kTMultiCodePairCount : kTOwnCodePairCount),
              Get32(hw, kHdrCodePairCount));
    }
    // Packing 1 and 2 add a segment/offset table or a step table built from the same starts; the
    // plain word-position table is placed in every case.
    if (shape.bPacking == 1) {
        const TPackedSegmentTable p = PackSegmentTable(starts);
        const std::uint8_t params[4] = {p.recordWidth, p.shift, p.highWidth, p.lowWidth};
        std::copy(params, params + 4,
                  b.begin() + static_cast<std::ptrdiff_t>(R + kExWordPosParams + m));
        Place(b, T + kTWordPosScheme1, p.seg);
        Place(b, T + kTWordPosScheme2, p.off);
    } else if (shape.bPacking == 2) {
        ByteVector table, data;
        if (!PackStepTable(starts, table, data, error))
            return false;
        Place(b, T + kTWordPosScheme1, table);
        Place(b, T + kTWordPosScheme2, data);
    }
    Place(b, T + kTWordPos, wordPos.Bytes());
    Place(b, T + kTPosEx, posEx.Bytes());
    Place(b, T + kTRecords, records.Bytes());
    // The item offset and item stream tables are written only when word order is kept.
    if (shape.bWordOrder) {
        Place(b, T + (multi ? kTMultiItemOff : kTOwnItemOff), itemOff.Bytes());
        Place(b, T + (multi ? kTMultiItems : kTOwnItems), itemStream.Bytes());
    }
    // The whole index is padded to a multiple of 16 bytes.
    while (b.size() % 16)
        b.push_back(0);
    out.bytes = std::move(b);
    out.words = std::move(words.words);
    // The sorted copy is returned so that callers can map example numbers back to examples.
    out.examples = std::move(ex);
    return true;
}

bool BuildJapaneseExampleIndexes(TExampleIndexShape shape, const std::vector<TExample>& examples,
                                 const std::array<std::uint16_t, 2>& kinds,
                                 std::array<TBuiltExampleIndex, 2>& out, std::string& error) {
    // shape is a copy, so setting the kind and script for each pass leaves the caller's shape
    // alone. Index 0 is kana and 1 is kanji, and a kanji failure leaves the kana index already
    // built in out[0].
    const EHeadwordScript scripts[2] = {EHeadwordScript::Kana, EHeadwordScript::Kanji};
    for (std::size_t i = 0; i < 2; ++i) {
        shape.wKind = kinds[i];
        shape.script = scripts[i];
        if (!BuildExampleIndex(shape, examples, out[i], error)) {
            error = "index kind " + std::to_string(kinds[i]) + ": " + error;
            return false;
        }
    }
    return true;
}

bool ParseExampleList(std::string_view text, std::vector<TExample>& out, std::string& error) {
    // Lines are ENTRY TAB LINE TAB TEXT, and the text is everything after the second tab, further
    // tabs included. Examples are appended to out, so the emptiness check below also counts any
    // already in it.
    const bool ok = ForEachListLine(text, [&](std::size_t lineNo, std::string_view line) {
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
        std::uint64_t entry = 0, offset = 0;
        // t2 is npos whenever t1 is, so one test covers both missing tabs.
        if (t2 == std::string_view::npos) {
            error = where + "expected ENTRY<TAB>LINE<TAB>TEXT";
            return false;
        }
        if (!ParseDecimal(line.substr(0, t1), 0xFFFFFFFEu, entry) ||
            !ParseDecimal(line.substr(t1 + 1, t2 - t1 - 1), 0xFFFF, offset)) {
            error = where + "the entry or line number is not a number in range";
            return false;
        }
        TExample e;
        e.dwEntry = static_cast<std::uint32_t>(entry);
        e.wLineOffset = static_cast<std::uint16_t>(offset);
        e.text = std::string(line.substr(t2 + 1));
        out.push_back(std::move(e));
        return true;
    });
    if (ok && out.empty()) {
        error = "the example list is empty";
        return false;
    }
    return ok;
}

bool BuildInflectionIndex(const TInflectionIndexShape& shape, const std::vector<TInflection>& pairs,
                          TBuiltInflectionIndex& out, std::string& error) {
    using namespace kt::inflindex;
    if (pairs.empty() || shape.bNumWidth < 1 || shape.bNumWidth > 4 ||
        shape.bDictCount > kMaxDicts) {
        error = "an inflection index needs pairs, a number width of 1-4 and at most 10 "
                "dictionaries";
        return false;
    }
    std::map<std::string, std::set<std::string>> forms;
    std::map<std::string, std::set<std::string>> bases; // word -> its base forms
    std::set<std::string> distinct;
    // p is a copy because LatinWord upper-cases in place.
    for (TInflection p : pairs) {
        if (!LatinWord(p.inflected) || !LatinWord(p.base)) {
            error = "the pair \"" + p.inflected + "\", \"" + p.base +
                    "\" holds a character that is not a letter A-Z";
            return false;
        }
        distinct.insert(p.inflected);
        distinct.insert(p.base);
        // bases and forms are filled both ways. Pairs (RAN, RUN) and (RUNS, RUN) give RAN, RUN and
        // RUNS the base {RUN}, give RUN the forms {RAN, RUNS}, and give RAN and RUNS the form
        // {RUN}. An identity pair adds no form.
        bases[p.inflected].insert(p.base);
        bases[p.base].insert(p.base); // a base form is a base form of itself
        if (p.inflected != p.base) {
            forms[p.base].insert(p.inflected);
            forms[p.inflected].insert(p.base);
        }
    }
    // Search numbers of the headword index beside this one: a base form that is a headword
    // several times (in several dictionaries) gives a record for each; one it lacks gets the
    // headword count, a number no headword has.
    std::map<std::string, std::vector<std::uint32_t>> headNo;
    for (std::size_t k = 0; k < shape.headwords.size(); ++k)
        headNo[shape.headwords[k]].push_back(static_cast<std::uint32_t>(k));
    // absent stands in for a missing headword list, so a base form that no headword has still
    // yields one record.
    const std::vector<std::uint32_t> absent{static_cast<std::uint32_t>(shape.headwords.size())};
    // One record is made for each (word, base form, headword number). With headwords RUN, RUN, the
    // word RAN gets two records, numbered 0 and 1.
    std::vector<THeadword> records;
    for (const std::string& w : distinct)
        for (const std::string& b : bases[w]) {
            const auto it = headNo.find(b);
            for (std::uint32_t n : it == headNo.end() ? absent : it->second) {
                THeadword h;
                h.word = w;
                h.dwEntry = n;
                records.push_back(std::move(h));
            }
        }
    TBuiltIndex words;
    THeadwordIndexShape wshape;
    wshape.wKind = shape.wKind;
    wshape.bNumWidth = shape.bNumWidth;
    wshape.wGroupLength = shape.wGroupLength;
    if (!BuildHeadwordIndex(wshape, records, words, error))
        return false;
    // W counts records, not distinct words, so out.forms has one slot per record.
    const std::size_t W = words.words.size();
    out.forms.assign(W, {});
    std::vector<std::string> stream;
    std::vector<std::uint64_t> sums{0};
    for (std::size_t k = 0; k < W; ++k) {
        const auto it = forms.find(words.words[k]);
        // The forms go with the first record of a run of equal words.
        if (it != forms.end() && (k == 0 || words.words[k - 1] != words.words[k]))
            out.forms[k].assign(it->second.begin(), it->second.end());
        // Records without forms add nothing, so sums repeats a value for them. If the list holds
        // RAN, RUN, RUNS with one record each, the stream is RUN, RAN, RUNS, RUN and sums is 0, 1,
        // 3, 4.
        stream.insert(stream.end(), out.forms[k].begin(), out.forms[k].end());
        sums.push_back(stream.size());
    }
    ByteVector blockData;
    std::vector<std::uint32_t> firsts;
    // The forms stream is front-coded in the same block format, and firsts gets each block's first
    // form number.
    if (!PackLatinBlocks(stream, shape.wGroupLength, blockData, firsts, error))
        return false;
    // One width serves both tables, since sums reach stream.size() and every block's first number
    // is below it.
    const int valueNibs = Nibbles(stream.size());
    CNibbleWriter sumTable, blockTable;
    for (std::uint64_t v : sums)
        sumTable.PutNum(v, valueNibs);
    for (std::uint32_t v : firsts)
        blockTable.PutNum(v, valueNibs);

    const ByteVector& hw = words.bytes;
    ByteVector b = hw;
    // Same header rewrite as the example index: the word list's tables stay where they are, behind
    // the new header.
    std::fill(b.begin(), b.begin() + kt::exindex::kHeaderBytes, 0);
    Put16(b, kt::exindex::kHdKind, shape.wKind);
    Put32(b, kt::exindex::kHdValue, static_cast<std::uint32_t>(W));
    b[kt::exindex::kHdLanguage] = 1;
    // Every dictionary ID slot holds kEndOfIDs, and the fields start after the slots.
    const std::size_t R = kt::exindex::kHdDictIDs + 2 * std::size_t(shape.bDictCount);
    for (std::size_t k = 0; k < shape.bDictCount; ++k)
        Put16(b, kt::exindex::kHdDictIDs + 2 * k, kt::exindex::kEndOfIDs);
    using namespace kt::hwindex;
    b[R + kPriKeyLen] = hw[kHdrPriKeyLen];
    Put16(b, R + kPriCount, Get16(hw, kHdrPriCount));
    Put16(b, R + kGroupStride, Get16(hw, kHdrGroupStride));
    b[R + kSecKeyLen] = hw[kHdrSecKeyLen];
    Put16(b, R + kBlockCount, Get16(hw, kHdrBlockCount));
    Put16(b, R + kGroupLength, Get16(hw, kHdrGroupLength));
    b[R + kValueNibs] = static_cast<std::uint8_t>(valueNibs);
    Put32(b, R + kBlockTableCount, static_cast<std::uint32_t>(firsts.size()));
    b[R + kHasLangTable] = 0;
    Put32(b, R + kPriAddr, Get32(hw, kHdrPriAddr));
    Put32(b, R + kSecAddr, Get32(hw, kHdrSecAddr));
    Put32(b, R + kBlockAddr, Get32(hw, kHdrBlockAddr));
    // The entry table: plain nibbles, its width the first parameter byte.
    b[R + kPacking] = 0;
    // With no headwords, every record's number is 0, the headword count, so the width is 0.
    b[R + kPacking + 1] = shape.headwords.empty() ? 0 : hw[kHdrEntryNibs];
    Put32(b, R + kEntryAddr, Get32(hw, kHdrEntryAddr));
    // Both scheme addresses point at the entry table itself.
    Put32(b, R + kScheme1Addr, Get32(hw, kHdrEntryAddr));
    Put32(b, R + kScheme2Addr, Get32(hw, kHdrEntryAddr));
    Place(b, R + kInflBlockAddr, blockData);
    Place(b, R + kBlockTableAddr, blockTable.Bytes());
    Place(b, R + kSumTableAddr, sumTable.Bytes());
    while (b.size() % 16)
        b.push_back(0);
    out.bytes = std::move(b);
    out.words = std::move(words.words);
    return true;
}

bool ParseInflectionList(std::string_view text, std::vector<TInflection>& out, std::string& error) {
    const bool ok = ForEachListLine(text, [&](std::size_t lineNo, std::string_view line) {
        // A line needs exactly one tab with text on both sides; the letter checks come later, in
        // BuildInflectionIndex.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size() ||
            line.find('\t', tab + 1) != std::string_view::npos) {
            error = "line " + std::to_string(lineNo) + ": expected INFLECTED<TAB>BASE";
            return false;
        }
        // Pairs are appended, so the emptiness check below also counts pairs already in out.
        out.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
        return true;
    });
    if (ok && out.empty()) {
        error = "the inflection list is empty";
        return false;
    }
    return ok;
}

bool BuildKanjiPickIndex(const std::vector<THeadword>& list, std::uint16_t kind,
                         std::uint8_t numWidth, std::uint8_t dictCount, TBuiltIndex& out,
                         std::string& error) {
    using namespace kt::kjpick;
    if (dictCount > kMaxDicts) {
        error = "a kanji-pick index has at most 10 dictionaries";
        return false;
    }
    THeadwordIndexShape shape;
    shape.bKanji = true;
    shape.wKind = kind;
    shape.bNumWidth = numWidth;
    if (!BuildHeadwordIndex(shape, list, out, error))
        return false;
    // hw must be a copy: b is out.bytes itself, and the fill below clears the header fields that
    // the rest of the function reads from hw.
    const ByteVector hw = out.bytes;
    ByteVector& b = out.bytes;
    std::fill(b.begin(), b.begin() + kt::exindex::kHeaderBytes, 0);
    Put16(b, kt::exindex::kHdKind, kind);
    // The value field takes the headword index's word count.
    Put32(b, kt::exindex::kHdValue, Get32(hw, kt::hwindex::kHdrWordCount));
    b[kt::exindex::kHdLanguage] = 5;
    const std::size_t R = kt::exindex::kHdDictIDs + 2 * std::size_t(dictCount);
    for (std::size_t k = 0; k < dictCount; ++k)
        Put16(b, kt::exindex::kHdDictIDs + 2 * k, kt::exindex::kEndOfIDs);
    using namespace kt::hwindex;
    b[R + kPriKeyLen] = hw[kHdrPriKeyLen]; // characters, as the headword header keeps them
    Put16(b, R + kPriCount, Get16(hw, kHdrPriCount));
    Put16(b, R + kGroupStride, Get16(hw, kHdrGroupStride));
    Put16(b, R + kGroupLength, Get16(hw, kHdrGroupLength));
    b[R + kSecKeyLen] = hw[kHdrSecKeyLen];
    Put16(b, R + kBlockCount, Get16(hw, kHdrBlockCount));
    b[R + kPacking] = hw[kHdrPacking];
    std::copy(hw.begin() + kHdrSchemeParams, hw.begin() + kHdrSchemeParams + 4,
              b.begin() + static_cast<std::ptrdiff_t>(R + kParams));
    b[R + kEntryNibs] = hw[kHdrEntryNibs];
    std::copy(hw.begin() + kHdrKanjiParams, hw.begin() + kHdrKanjiParams + 5,
              b.begin() + static_cast<std::ptrdiff_t>(R + kKanjiParams));
    b[R + kPackWidth] = hw[kHdrPackWidth];
    b[R + kExtension] = hw[kHdrExtension];
    // Each address moves from its headword-header field to the matching pick-index field, its
    // value unchanged, since the tables keep their places.
    const std::pair<DWORD, DWORD> moved[] = {
        {kHdrPriAddr, kPriAddr},         {kHdrSecAddr, kSecAddr},
        {kHdrBlockAddr, kBlockAddr},     {kHdrKanjiCodeAddr, kKanjiCodeAddr},
        {kHdrEntryAddr, kEntryAddr},     {kHdrScheme1Addr, kScheme1Addr},
        {kHdrScheme2Addr, kScheme2Addr}, {kHdrDerivedAddr, kDerivedAddr}};
    for (const auto& [from, to] : moved)
        Put32(b, R + to, Get32(hw, from));
    Put32(b, R + kKanjiCodeCount, Get32(hw, kHdrKanjiCodeCount));
    // No word-to-dictionary table: its address is the header's own position.
    Put32(b, R + kWordDictAddr, 0);
    return true;
}

bool BuildKanjiPhraseIndex(const std::map<std::uint32_t, std::vector<std::uint32_t>>& phrases,
                           std::uint16_t slot, ByteVector& out, std::string& error) {
    using namespace kt::kjphrase;
    if (phrases.empty() || slot > 2) {
        error = "a kanji phrase index needs phrases and one of the container's first three slots";
        return false;
    }
    std::uint64_t maxEntry = 0, maxPhrase = 0, total = 0;
    for (const auto& [entry, list] : phrases) {
        maxEntry = std::max<std::uint64_t>(maxEntry, entry);
        for (std::uint32_t p : list)
            maxPhrase = std::max<std::uint64_t>(maxPhrase, p);
        total += list.size();
    }
    // Three widths: a for entry numbers, b for pointers up to the total phrase count, and plain
    // for phrase entry numbers.
    const int a = Nibbles(maxEntry), b = Nibbles(total), plain = Nibbles(maxPhrase);
    CNibbleWriter table, values;
    std::uint64_t at = 0;
    // Entries come in ascending order from the map, each record holding the entry and the position
    // of its first phrase. {5: [10, 11], 9: [12]} gives records (5, 0) and (9, 2), then the
    // closing (9, 3), with values 10, 11, 12, all at width 1.
    for (const auto& [entry, list] : phrases) {
        table.PutNum(entry, a);
        table.PutNum(at, b);
        for (std::uint32_t p : list)
            values.PutNum(p, plain);
        at += list.size();
    }
    // The last record ends the last entry's pointers.
    table.PutNum(maxEntry, a);
    table.PutNum(at, b);
    // The header is kHeaderBytes of zeros; Place then appends each table after it at 4-byte
    // boundaries.
    ByteVector h(kt::exindex::kHeaderBytes, 0);
    Put16(h, kSlot, slot);
    h[kMark2] = 1;
    Put16(h, kKind, kt::exindex::kKindKanjiPhrase);
    h[kMark12] = 1;
    h[kPlainNibs] = static_cast<std::uint8_t>(plain);
    h[kMark15] = 1;
    h[kEntryNibs] = static_cast<std::uint8_t>(a);
    h[kPtrNibs] = static_cast<std::uint8_t>(b);
    h[kTableKind] = 0;
    // The entry table's byte size is stored beside its address.
    Put32(h, kEntryTableSize, static_cast<std::uint32_t>(table.Bytes().size()));
    Place(h, kEntryTableOff, table.Bytes());
    Place(h, kPlainOff, values.Bytes());
    while (h.size() % 16)
        h.push_back(0);
    out = std::move(h);
    return true;
}

bool ParseKanjiPhraseList(std::string_view text,
                          std::map<std::uint32_t, std::vector<std::uint32_t>>& out,
                          std::string& error) {
    const bool ok = ForEachListLine(text, [&](std::size_t lineNo, std::string_view line) {
        // Lines are ENTRY TAB PHRASE-ENTRY, and the phrase field must be all digits, so a second
        // tab fails. Repeated lines are kept, each entry's phrases stay in file order, and results
        // add to whatever out already holds.
        const std::size_t tab = line.find('\t');
        std::uint64_t entry = 0, phrase = 0;
        if (tab == std::string_view::npos ||
            !ParseDecimal(line.substr(0, tab), 0xFFFFFFFEu, entry) ||
            !ParseDecimal(line.substr(tab + 1), 0xFFFFFFFEu, phrase)) {
            error = "line " + std::to_string(lineNo) + ": expected ENTRY<TAB>PHRASE-ENTRY";
            return false;
        }
        out[static_cast<std::uint32_t>(entry)].push_back(static_cast<std::uint32_t>(phrase));
        return true;
    });
    if (ok && out.empty()) {
        error = "the kanji phrase list is empty";
        return false;
    }
    return ok;
}

} // namespace tools::dictbuild
