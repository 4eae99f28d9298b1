// The dictionary data file builder (see tools/DictBuilder.h for what it
// writes and the source format).
//
// How the entry text is coded, from the bottom up:
//  - every line is split into words (runs of letters and digits, and single
//    other characters); each word library collects the words of the lines
//    whose tag code selects it and numbers them by falling frequency, so
//    frequent words get short numbers;
//  - a word number is written in the class its number falls in: class k has
//    k + 1 nibbles and the first nibbles [tk, tk+1); the thresholds are the
//    ones that give the fewest nibbles over the whole text (every choice is
//    tried, there are a few thousand); the same is done for the character
//    indexes of a library's words and for the run codes of pictures;
//  - words are stored in groups of "words per group", front-coded against
//    the word before them in the group;
//  - entries follow one another without gaps, so an entry may start at a low
//    nibble; each entry's lines start on a byte boundary after its tag codes.
// The entry table is written in the asked scheme: a plain table of nibble
// offsets, a segment/offset table (16 values a segment, the low-part width
// that gives the smallest table), or a step table (16 values a segment).
#include "tools/DictBuilder.h"
#include "tools/NibbleWriter.h"
#include "tools/IndexBuilder.h"

#include "KTCommon/DictDataLayout.h"
#include "tools/ByteFields.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace tools::dictbuild {

using namespace kt::dictfile;

namespace {

// ---- Threshold classes --------------------------------------------------------

/// A chosen class layout: symbol s of class k is written as s + base[k] in k + 1 nibbles.
struct TClassCode {
    std::vector<std::uint32_t> thresholds; // t1..tm
    std::vector<std::uint32_t> bases;      // base of class 0..m (base[0] = 0)
    // start[k] is the first symbol of class k and capacity[k] the number of symbols it holds: its
    // (hi - lo) first nibbles times 16^k values of its k further nibbles.
    std::vector<std::uint64_t> start, capacity;

    // Fails when no threshold choice numbers every symbol of freq. On success every symbol below
    // freq.size() lies in some class, so Write finds a class for each of them.
    bool Make(const std::vector<std::uint64_t>& freq, int count, int top) {
        if (!ChooseClassThresholds(freq, count, top, thresholds, bases))
            return false;
        start.assign(count + 1, 0);
        capacity.assign(count + 1, 0);
        // Example with count 1, top 15 and t1 = 12: class 0 holds symbols 0-11 (capacity 12);
        // class 1 starts at symbol 12 and holds 3 * 16 = 48.
        std::uint64_t at = 0, scale = 1;
        for (int k = 0; k <= count; ++k, scale *= 16) {
            const std::uint64_t lo = k == 0 ? 0 : thresholds[k - 1];
            const std::uint64_t hi = k == count ? top : thresholds[k];
            start[k] = at;
            capacity[k] = (hi - lo) * scale;
            at += capacity[k];
        }
        return true;
    }
    // Takes the first class whose range holds the symbol. Adding bases[k] moves its offset within
    // the class to a number whose leading nibble lies in [lo, hi). In the example above, base[1] =
    // 12 * 16 - 12 = 180, so symbol 12 is written as 0xC0 in two nibbles and symbol 0 as the
    // single nibble 0.
    void Write(CNibbleWriter& w, std::uint64_t symbol) const {
        for (std::size_t k = 0; k < start.size(); ++k) {
            if (symbol < start[k] + capacity[k]) {
                w.PutNum(symbol + bases[k], static_cast<int>(k) + 1);
                return;
            }
        }
    }
};

// ---- Words ----------------------------------------------------------------------

bool IsWordUnit(char16_t c) {
    // ASCII digits and letters, and every code from 0xC0 up except the ideographic space, the CJK
    // punctuation 0x3001-0x303F and the full-width signs 0xFF01-0xFF0F. Runs of these form words;
    // every other code is a word by itself.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           (c >= 0xC0 && c != 0x3000 && !(c >= 0x3001 && c <= 0x303F) &&
            !(c >= 0xFF01 && c <= 0xFF0F));
}

/// One word library being built.
struct TLibrary {
    // Occurrences of each word over all lines whose tag selects this library; PrepareLibrary turns
    // it into the numbering.
    std::unordered_map<std::u16string, std::uint64_t> wordCount;
    std::vector<std::u16string> words; // by word number
    std::unordered_map<std::u16string, std::uint32_t> wordNo;
    // Distinct characters of the library's words, most frequent first; their index is what
    // charCode writes in the word data.
    std::vector<char16_t> chars; // by character index
    std::unordered_map<char16_t, std::uint32_t> charIndex;
    TClassCode wordCode, charCode;
    // Nibble offset in wordData of the first word of each group.
    std::vector<std::uint32_t> groupPointers;
    ByteVector wordData;
};

// Expects wordCount filled and wordsPerGroup nonzero (Build checks both). Fills every other field
// of the library. Fails when the numbers outgrow their classes or the word data outgrows the
// 24-bit group pointers.
bool PrepareLibrary(TLibrary& lib, int wordsPerGroup, std::string& error) {
    for (const auto& [word, count] : lib.wordCount)
        lib.words.push_back(word);
    // Ties are broken by the word itself, so the numbering does not depend on the unordered_map's
    // iteration order and two builds of the same source give the same file.
    std::sort(lib.words.begin(), lib.words.end(), [&](const auto& a, const auto& b) {
        const auto ca = lib.wordCount.at(a), cb = lib.wordCount.at(b);
        return ca != cb ? ca > cb : a < b;
    });
    std::vector<std::uint64_t> wordFreq;
    std::unordered_map<char16_t, std::uint64_t> charCount;
    for (std::uint32_t i = 0; i < lib.words.size(); ++i) {
        lib.wordNo[lib.words[i]] = i;
        wordFreq.push_back(lib.wordCount.at(lib.words[i]));
        // Characters are counted once per occurrence in the distinct word list, not weighted by
        // how often a word appears in the text, because each word is spelled out only once, in the
        // word data.
        for (char16_t c : lib.words[i])
            ++charCount[c];
    }
    for (const auto& [c, n] : charCount)
        lib.chars.push_back(c);
    std::sort(lib.chars.begin(), lib.chars.end(), [&](char16_t a, char16_t b) {
        const auto ca = charCount.at(a), cb = charCount.at(b);
        return ca != cb ? ca > cb : a < b;
    });
    std::vector<std::uint64_t> charFreq;
    for (std::uint32_t i = 0; i < lib.chars.size(); ++i) {
        lib.charIndex[lib.chars[i]] = i;
        charFreq.push_back(charCount.at(lib.chars[i]));
    }
    // Word numbers: 5 thresholds below 15 (15 ends a line). Character indexes: 3 chosen
    // thresholds below 15 and a fourth of 15, so no index is written as its first nibble alone.
    if (!lib.wordCode.Make(wordFreq, 5, 15) || !lib.charCode.Make(charFreq, 3, 15)) {
        error = "a word library has more words or characters than its classes can number";
        return false;
    }
    // Word data per word: one nibble with the length of the prefix shared with the previous word,
    // the character codes of the rest, then 15.
    CNibbleWriter data;
    for (std::size_t i = 0; i < lib.words.size(); ++i) {
        const std::u16string& word = lib.words[i];
        std::size_t keep = 0;
        // The first word of each group is written whole, so a reader can start decoding at any
        // group pointer.
        if (i % wordsPerGroup == 0) {
            // Group pointers are stored in three bytes (see the group table written in Build),
            // hence the 2^24-nibble limit.
            if (data.Nibbles() >= (1u << 24)) {
                error = "a word library's word data is too long for its group pointers";
                return false;
            }
            lib.groupPointers.push_back(static_cast<std::uint32_t>(data.Nibbles()));
        } else {
            const std::u16string& before = lib.words[i - 1];
            // The shared prefix is capped at 15 so it fits the one nibble written next. Example:
            // "cart" after "cat" in the same group keeps 2 and spells only 'r' and 't'.
            while (keep < 15 && keep < word.size() && keep < before.size() &&
                   word[keep] == before[keep])
                ++keep;
        }
        data.Put(static_cast<unsigned>(keep));
        for (std::size_t k = keep; k < word.size(); ++k)
            lib.charCode.Write(data, lib.charIndex.at(word[k]));
        // The terminator 15 cannot be confused with a character code, because every character code
        // starts with a nibble below 15.
        data.Put(15);
    }
    lib.wordData = data.Bytes();
    return true;
}

// ---- Entry tables -------------------------------------------------------------------

constexpr int kSegmentShift = 4; // 16 values a segment
constexpr int kStepValues = 16;

// Every value takes the same width nibbles, so entry i sits at nibble i * width.
ByteVector PlainTable(const std::vector<std::uint64_t>& values, int width) {
    CNibbleWriter w;
    for (std::uint64_t v : values)
        w.PutNum(v, width);
    return w.Bytes();
}

struct TSegmentTable {
    ByteVector seg, off;
    int highWidth = 1, lowWidth = 8, recordWidth = 1;
};

// Tries every low-part width w from 1 to 8 nibbles and keeps the smallest table. A segment record
// holds the high part (the value shifted right by 4w) of its first value, then one count nibble
// for each high part the segment spans. The off list holds each value's low w nibbles. Assumes
// rising values, such as entry addresses.
TSegmentTable SegmentTable(const std::vector<std::uint64_t>& values) {
    TSegmentTable best;
    std::uint64_t bestSize = ~0ull;
    const std::size_t per = std::size_t(1) << kSegmentShift;
    for (int w = 1; w <= 8; ++w) {
        // With w = 8 the whole 32-bit value is in the low part and the high part is 0.
        auto high = [w](std::uint64_t v) { return w >= 8 ? 0 : v >> (4 * w); };
        std::uint64_t maxHigh = 0, maxList = 1;
        for (std::size_t s = 0; s < values.size(); s += per) {
            const std::size_t end = std::min(values.size(), s + per);
            maxHigh = std::max(maxHigh, high(values[s]));
            // maxList is the most high parts any segment spans, so it is the number of count
            // nibbles every record must have room for.
            maxList = std::max<std::uint64_t>(maxList, 1 + high(values[end - 1]) - high(values[s]));
        }
        const int hw = NibblesFor(maxHigh);
        // The record width is stored in one byte of the entry table header.
        if (hw + maxList > 255)
            continue;
        const std::uint64_t segments = (values.size() + per - 1) / per;
        // Total size in nibbles: one record per segment of 16 values plus w nibbles per value. A
        // tie keeps the smaller w tried first.
        const std::uint64_t size = segments * (hw + maxList) + values.size() * w;
        if (size >= bestSize)
            continue;
        bestSize = size;
        TSegmentTable t;
        t.highWidth = hw;
        t.lowWidth = w;
        t.recordWidth = static_cast<int>(hw + maxList);
        CNibbleWriter seg, off;
        for (std::size_t s = 0; s < values.size(); s += per) {
            const std::size_t end = std::min(values.size(), s + per);
            const std::uint64_t start = seg.Nibbles();
            const std::uint64_t h0 = high(values[s]);
            seg.PutNum(h0, hw);
            // Group sizes by high part: the first counted less one, then one per high part.
            std::size_t i = s;
            // A segment holds at most 16 values and its first value always has high part h0.
            // Storing h0's count less one (at most 15) and every later count (at most 15, since h0
            // takes at least one value) therefore keeps each count in one nibble. A high part with
            // no values gets a 0. Example with w = 1 and values 0x10, 0x12, 0x25: h0 = 1, then
            // counts 1 and 1.
            for (std::uint64_t h = h0; i < end; ++h) {
                std::size_t n = 0;
                while (i < end && high(values[i]) == h) {
                    ++n;
                    ++i;
                }
                seg.Put(static_cast<unsigned>(h == h0 ? n - 1 : n));
            }
            // Short records are padded with zeros to the common width, so record s starts at
            // nibble s * recordWidth.
            while (seg.Nibbles() < start + t.recordWidth)
                seg.Put(0);
        }
        for (std::uint64_t v : values)
            off.PutNum(v & (w >= 8 ? 0xFFFFFFFFull : ((1ull << (4 * w)) - 1)), w);
        t.seg = seg.Bytes();
        t.off = off.Bytes();
        best = std::move(t);
    }
    return best;
}

// Each segment of 16 values starts at a recorded position in the step data with its first value
// written in full (l nibbles). Each later value is coded against the one before it. The table
// holds a byte 16, a byte with the position width h in the high nibble and l in the low nibble,
// then every position in h nibbles.
bool StepTable(const std::vector<std::uint64_t>& values, ByteVector& table, ByteVector& data,
               std::string& error) {
    CNibbleWriter d;
    std::vector<std::uint64_t> positions;
    std::uint64_t maxStart = 0;
    for (std::size_t s = 0; s < values.size(); s += kStepValues)
        maxStart = std::max(maxStart, values[s]);
    // l fits the largest first value of any segment.
    const int l = NibblesFor(maxStart);
    for (std::size_t s = 0; s < values.size(); s += kStepValues) {
        const std::size_t end = std::min(values.size(), s + kStepValues);
        positions.push_back(d.Nibbles());
        d.PutNum(values[s], l);
        for (std::size_t i = s + 1; i < end;) {
            const std::uint64_t prev = values[i - 1], v = values[i];
            // Runs of equal values or of steps of +1 are coded by run length k. Step 0: a single
            // repeat is the nibble 0; a longer run is 8 followed by k, or by 15 and k in two
            // nibbles. Step 1: k up to 5 is the nibble 8 + k (9-13); up to 15 it is 14 then k;
            // longer it is 15 then k in two nibbles.
            if (v == prev || v == prev + 1) {
                const std::uint64_t step = v - prev;
                std::size_t k = 0;
                // k also stops at the end of the segment, so within 16 values it never exceeds 15.
                while (i + k < end && k < 255 && values[i + k] == values[i + k - 1] + step)
                    ++k;
                if (step == 0 && k == 1)
                    d.Put(0);
                else if (step == 0) {
                    d.Put(8);
                    if (k < 15)
                        d.Put(static_cast<unsigned>(k));
                    else {
                        d.Put(15);
                        d.PutNum(k, 2);
                    }
                } else if (k <= 5)
                    d.Put(static_cast<unsigned>(8 + k));
                else if (k < 16) {
                    d.Put(14);
                    d.Put(static_cast<unsigned>(k));
                } else {
                    d.Put(15);
                    d.PutNum(k, 2);
                }
                i += k;
                continue;
            }
            // Any other value is written as c, the number of low nibbles in which it differs from
            // the previous value, then the value in c nibbles. Example: after 0x1234 the value
            // 0x1250 agrees from the third nibble up, so it is written as 2, 0x50. The nibbles 1-7
            // keep this case apart from the run codes 0 and 8-15.
            int c = 1;
            while (c <= 7 && (v >> (4 * c)) != (prev >> (4 * c)))
                ++c;
            if (c > 7) {
                error = "the entry text is too long for a step table";
                return false;
            }
            d.Put(static_cast<unsigned>(c));
            d.PutNum(v, c);
            ++i;
        }
    }
    // Positions rise, so the last one is the widest.
    const int h = NibblesFor(positions.empty() ? 0 : positions.back());
    // h and l share one header byte.
    if (h > 8 || l > 8) {
        error = "the entry text is too long for a step table";
        return false;
    }
    CNibbleWriter p;
    for (std::uint64_t pos : positions)
        p.PutNum(pos, h);
    table.clear();
    table.push_back(kStepValues);
    table.push_back(static_cast<std::uint8_t>(h << 4 | l));
    table.insert(table.end(), p.Bytes().begin(), p.Bytes().end());
    data = d.Bytes();
    return true;
}

// ---- Pictures -------------------------------------------------------------------

constexpr std::uint32_t kMaxRun = 255;

// Builds the picture item: a header, a record per picture (data offset, width, height), a run
// table, and the coded runs. Each picture's rows are XORed with the row above, then cut into runs
// of equal bytes. Every distinct (length, byte) run gets a code ranked by frequency and written in
// threshold classes.
bool PictureItem(const std::vector<TSourcePicture>& pictures, ByteVector& out, std::string& error) {
    // Rows as differences to the row above, then runs of equal bytes.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint8_t>>> runs(pictures.size());
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint64_t> runCount;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        const TSourcePicture& pic = pictures[p];
        // One bit per pixel, so a row takes its width rounded up to whole bytes.
        const std::size_t rowBytes = (pic.wWidth + 7) / 8;
        ByteVector diff(pic.rows);
        // Walking from the last byte backwards leaves each row above still unchanged when it is
        // XORed in. The first row is kept as it is.
        for (std::size_t i = diff.size(); i-- > rowBytes;)
            diff[i] ^= diff[i - rowBytes];
        for (std::size_t i = 0; i < diff.size();) {
            std::uint32_t n = 1;
            // Runs stop at 255 bytes, the largest length the run table holds.
            while (i + n < diff.size() && n < kMaxRun && diff[i + n] == diff[i])
                ++n;
            runs[p].push_back({n, diff[i]});
            ++runCount[{n, diff[i]}];
            i += n;
        }
    }
    std::vector<std::pair<std::uint32_t, std::uint8_t>> table;
    for (const auto& [run, n] : runCount)
        table.push_back(run);
    // The map's order (length, then byte) decides among runs with equal counts, so the codes are
    // the same on every build.
    std::stable_sort(table.begin(), table.end(),
                     [&](const auto& a, const auto& b) { return runCount[a] > runCount[b]; });
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> code;
    std::vector<std::uint64_t> freq;
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        code[table[i]] = i;
        freq.push_back(runCount[table[i]]);
    }
    TClassCode classes;
    // All 16 first-nibble values are usable here, with no terminator. Each picture is found by its
    // offset and its run count follows from its size.
    if (!classes.Make(freq, 3, 16)) {
        error = "the pictures have more distinct runs than run codes can number";
        return false;
    }
    const int lengthWidth = NibblesFor(kMaxRun);
    CNibbleWriter runTable, data;
    for (const auto& [length, byte] : table) {
        runTable.PutNum(length, lengthWidth);
        runTable.PutNum(byte, 2);
    }
    std::vector<std::uint64_t> offsets;
    for (const auto& list : runs) {
        offsets.push_back(data.Nibbles());
        for (const auto& run : list)
            classes.Write(data, code[run]);
    }
    // Offsets rise, so the last picture's offset is the widest.
    const int offsetWidth = NibblesFor(offsets.empty() ? 0 : offsets.back());
    if (offsetWidth > 8) {
        error = "the pictures are too large";
        return false;
    }
    CNibbleWriter records;
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        records.PutNum(offsets[p], offsetWidth);
        // Width and height take four nibbles each, so each is at most 0xFFFF.
        records.PutNum(pictures[p].wWidth, 4);
        records.PutNum(pictures[p].wHeight, 4);
    }
    CByteWriter w;
    w.Zeros(kPicHeaderBytes);
    w.Set16(kPicCount, static_cast<std::uint32_t>(pictures.size()));
    w.Data()[kPicPackedFlag] = 1;
    w.Set16(kPicOffsetWidth, offsetWidth);
    w.Set16(kPicRunWidth, lengthWidth + 2);
    w.Set16(kPicWidthWidth, 4);
    w.Set16(kPicHeightWidth, 4);
    // Limits L0 L1 L2 and the end value 16; bases of classes 0-3.
    w.Data()[kPicLimitCount] = 4;
    w.Data()[kPicBaseCount] = 4;
    // The limits list is the three chosen thresholds followed by 16, matching the limit count 4.
    w.Set32(kPicLimits, w.Size());
    for (std::uint32_t t : classes.thresholds)
        w.U8(t);
    w.U8(16);
    for (std::uint32_t b : classes.bases)
        w.U16(b);
    w.AlignTo(4);
    w.Set32(kPicRecordTable, w.Size());
    w.Bytes(records.Bytes());
    w.AlignTo(4);
    w.Set32(kPicRunTable, w.Size());
    w.Bytes(runTable.Bytes());
    w.AlignTo(4);
    w.Set32(kPicData, w.Size());
    w.Bytes(data.Bytes());
    out = std::move(w.Data());
    return true;
}

} // namespace

// ---- Public helpers ---------------------------------------------------------------

std::vector<std::u16string> SplitLineWords(const std::u16string& text) {
    // Example: "ab, c" splits into "ab", ",", " ", "c". A run of word units longer than 24 codes
    // is cut into pieces of 24.
    constexpr std::size_t kLongestWord = 24;
    std::vector<std::u16string> words;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        if (IsWordUnit(text[i]))
            while (i + n < text.size() && n < kLongestWord && IsWordUnit(text[i + n]))
                ++n;
        words.push_back(text.substr(i, n));
        i += n;
    }
    return words;
}

// Finds the strictly rising thresholds that minimise the total nibbles (frequency times class
// length) when symbols are numbered in freq order. It tries all C(top, count) choices: 3003 for 5
// below 15, 455 for 3 below 15, 560 for 3 below 16. freq should fall, so that frequent symbols get
// the short classes. Fails when no choice has room for all freq.size() symbols.
bool ChooseClassThresholds(const std::vector<std::uint64_t>& freq, int count, int top,
                           std::vector<std::uint32_t>& thresholds,
                           std::vector<std::uint32_t>& bases) {
    // prefix[i] is the total frequency of the first i symbols, so the cost of a class is one
    // subtraction.
    std::vector<std::uint64_t> prefix(freq.size() + 1, 0);
    for (std::size_t i = 0; i < freq.size(); ++i)
        prefix[i + 1] = prefix[i] + freq[i];
    const std::uint64_t n = freq.size();
    std::vector<std::uint32_t> t(count);
    std::uint64_t bestCost = ~0ull;
    bool found = false;
    // Every strictly rising choice t1 < ... < tcount below top.
    auto evaluate = [&]() {
        std::uint64_t at = 0, cost = 0, scale = 1;
        for (int k = 0; k <= count; ++k, scale *= 16) {
            const std::uint64_t lo = k == 0 ? 0 : t[k - 1];
            const std::uint64_t hi = k == count ? top : t[k];
            // Each class takes the next symbols up to its capacity, and only symbols that exist
            // count toward the cost.
            const std::uint64_t end = std::min(n, at + (hi - lo) * scale);
            if (end > at)
                cost += (prefix[end] - prefix[at]) * (k + 1);
            at = std::max(at, end);
        }
        // A choice counts only if its classes hold every symbol. On equal cost the first one
        // found, the lexicographically smallest, is kept.
        if (at >= n && cost < bestCost) {
            bestCost = cost;
            thresholds = t;
            found = true;
        }
    };
    auto choose = [&](auto&& self, int k, std::uint32_t from) -> void {
        if (k == count) {
            evaluate();
            return;
        }
        // The bound leaves room for the later thresholds, so the last one stays at most top - 1. A
        // first threshold of 0 leaves class 0 empty.
        for (std::uint32_t v = from; v + (count - k) <= static_cast<std::uint32_t>(top); ++v) {
            t[k] = v;
            self(self, k + 1, v + 1);
        }
    };
    choose(choose, 0, 0);
    if (!found)
        return false;
    // bases[k] = lo * 16^k minus the first symbol of class k, computed over full class capacities
    // the same way TClassCode::Make computes start.
    bases.assign(count + 1, 0);
    std::uint64_t at = 0, scale = 1;
    for (int k = 0; k <= count; ++k, scale *= 16) {
        const std::uint64_t lo = k == 0 ? 0 : thresholds[k - 1];
        const std::uint64_t hi = k == count ? top : thresholds[k];
        bases[k] = static_cast<std::uint32_t>(lo * scale - at);
        at += (hi - lo) * scale;
    }
    return true;
}

// The entry number and line offset widths cover the highest entry and line of both the entries and
// the patches, since patch keys are written in these widths.
TTextAddressWidths TextAddressWidths(const TDictSource& source) {
    std::uint64_t maxEntry = source.entries.empty() ? 0 : source.entries.size() - 1;
    std::uint64_t maxLine = 0;
    for (const TSourceEntry& e : source.entries)
        if (!e.lines.empty())
            maxLine = std::max<std::uint64_t>(maxLine, e.lines.size() - 1);
    for (const TSourcePatch& p : source.patches) {
        maxEntry = std::max<std::uint64_t>(maxEntry, p.dwEntry);
        maxLine = std::max<std::uint64_t>(maxLine, p.wLine);
    }
    TTextAddressWidths w;
    w.bEntryNoWidth = static_cast<std::uint8_t>(NibblesFor(maxEntry));
    w.bLineOffWidth = static_cast<std::uint8_t>(NibblesFor(maxLine));
    return w;
}

// ---- The builder --------------------------------------------------------------------

CDictFileBuilder::CDictFileBuilder(TDictSource source) : m_source(std::move(source)) {}

// Only item numbers below kItemCount - 1 are accepted; others are ignored. A stored item replaces
// the built item of the same number in Build.
void CDictFileBuilder::SetItem(int item, ByteVector bytes) {
    if (item >= 0 && item < kItemCount - 1)
        m_extraItems[item] = std::move(bytes);
}

// Checks the source against the format limits, builds the word libraries from all lines, then the
// entry text, URL area, entry table, rule item, word library item, patch item and picture item.
// Writes them behind a directory indexed by item number. On failure sets error and leaves out
// unchanged.
bool CDictFileBuilder::Build(ByteVector& out, std::string& error) {
    const TDictSource& src = m_source;
    // Limits of the format.
    auto lineOk = [&](const TSourceLine& line, const char* what) {
        if (line.text.size() > static_cast<std::size_t>(kMaxLineCodes)) {
            error =
                std::string(what) + " is longer than " + std::to_string(kMaxLineCodes) + " codes";
            return false;
        }
        // Patch lines are stored ending in a code 0 (see the patch data below), so a 0 inside a
        // line would cut it short.
        if (line.text.find(u'\0') != std::u16string::npos) {
            error = std::string(what) + " holds the code 0";
            return false;
        }
        return true;
    };
    for (const TSourceEntry& e : src.entries) {
        if (e.lines.size() > static_cast<std::size_t>(kMaxEntryLines)) {
            error = "an entry has more than " + std::to_string(kMaxEntryLines) + " lines";
            return false;
        }
        for (const TSourceLine& line : e.lines)
            if (!lineOk(line, "a line"))
                return false;
    }
    if (src.patches.size() > static_cast<std::size_t>(kMaxPatches)) {
        error = "more than " + std::to_string(kMaxPatches) + " patches";
        return false;
    }
    for (const TSourcePatch& p : src.patches)
        if (!lineOk(p.line, "a patch"))
            return false;
    // Words per group is used as a divisor in PrepareLibrary.
    if (src.bWordsPerGroup == 0 || src.bScheme > 2) {
        error = "words per group must be 1-255 and the scheme 0-2";
        return false;
    }
    int libraries = 1;
    WORD selectors = 0;
    // A tag without an entry here uses library 1. selectors ends up one past the highest mapped
    // tag.
    for (const auto& [tag, lib] : src.tagLibrary) {
        if (tag >= kMaxSelectors || lib < 1 || lib > kMaxLibraries) {
            error = "library selectors are for tag codes 0-299 and libraries 1-16";
            return false;
        }
        libraries = std::max(libraries, lib);
        selectors = static_cast<WORD>(std::max<int>(selectors, tag + 1));
    }
    auto libraryOf = [&](std::uint16_t tag) {
        auto it = src.tagLibrary.find(tag);
        return it == src.tagLibrary.end() ? 0 : it->second - 1;
    };

    // Word libraries.
    std::vector<TLibrary> libs(libraries);
    // The split is kept so the entry text writes exactly the words that were counted into the
    // libraries.
    std::vector<std::vector<std::vector<std::u16string>>> split(src.entries.size());
    for (std::size_t e = 0; e < src.entries.size(); ++e) {
        for (const TSourceLine& line : src.entries[e].lines) {
            split[e].push_back(SplitLineWords(line.text));
            for (const std::u16string& word : split[e].back())
                ++libs[libraryOf(line.wTag)].wordCount[word];
        }
    }
    for (TLibrary& lib : libs)
        if (!PrepareLibrary(lib, src.bWordsPerGroup, error))
            return false;

    // Entry text.
    CNibbleWriter text;
    std::vector<std::uint64_t> entryAddr;
    for (std::size_t e = 0; e < src.entries.size(); ++e) {
        entryAddr.push_back(text.Nibbles());
        for (const TSourceLine& line : src.entries[e].lines) {
            unsigned rest = line.wTag;
            // A tag is written as a nibble 14 for each 14 it holds, then the remainder below 14;
            // for example, tag 30 becomes 14, 14, 2. A 15 then ends the entry's tag list.
            if (rest >= 14) {
                for (; rest >= 14; rest -= 14)
                    text.Put(14);
            }
            text.Put(rest);
        }
        text.Put(15);
        text.Align();
        for (std::size_t l = 0; l < src.entries[e].lines.size(); ++l) {
            const TLibrary& lib = libs[libraryOf(src.entries[e].lines[l].wTag)];
            for (const std::u16string& word : split[e][l])
                lib.wordCode.Write(text, lib.wordNo.at(word));
            text.Put(15);
        }
    }
    // Entry addresses are nibble offsets and must stay below 2^28.
    if (text.Nibbles() >= (1ull << 28)) {
        error = "the entry text is too long";
        return false;
    }

    // Text item: header, entry text, web-address area.
    CByteWriter textItem;
    textItem.Zeros(kTextHdrBytes);
    textItem.Set32(kTextHdrDataOff, textItem.Size());
    textItem.Set32(kTextHdrDataLen, static_cast<std::uint32_t>(text.Bytes().size()));
    textItem.Bytes(text.Bytes());
    textItem.AlignTo(4);
    textItem.Set32(kTextHdrUrlOff, textItem.Size());
    // URL area: the count, then count + 1 offsets measured from just after the count, then the
    // URLs' codes. Consecutive offsets bound each URL. Example: URLs of 3 and 5 codes give offsets
    // 12, 18 and 28.
    textItem.U32BE(static_cast<std::uint32_t>(src.urls.size()));
    std::uint32_t urlOffset = 4 * static_cast<std::uint32_t>(src.urls.size() + 1);
    for (const std::u16string& url : src.urls) {
        textItem.U32BE(urlOffset);
        urlOffset += 2 * static_cast<std::uint32_t>(url.size());
    }
    textItem.U32BE(urlOffset);
    for (const std::u16string& url : src.urls)
        for (char16_t c : url)
            textItem.U16(c);

    // Entry table.
    const TTextAddressWidths widths = TextAddressWidths(src);
    CByteWriter table;
    table.Zeros(kEtHeaderBytes);
    ByteVector& h = table.Data();
    h[kEtEntryNoWidth] = widths.bEntryNoWidth;
    h[kEtLineOffWidth] = widths.bLineOffWidth;
    h[kEtScheme] = src.bScheme;
    table.Set32(kEtEntryCount, static_cast<std::uint32_t>(src.entries.size()));
    // Addresses rise, so the last one sets the widest value.
    const std::uint64_t maxAddr = entryAddr.empty() ? 0 : entryAddr.back();
    if (src.bScheme == SCHEME_PLAIN) {
        const int width = NibblesFor(maxAddr);
        table.Set16(kEtAddrWidth, width);
        table.Set32(kEtPlainTable, table.Size());
        table.Bytes(PlainTable(entryAddr, width));
    } else if (src.bScheme == SCHEME_SEGMENT) {
        const TSegmentTable seg = SegmentTable(entryAddr);
        h[kEtSegShift] = kSegmentShift;
        h[kEtHighWidth] = static_cast<std::uint8_t>(seg.highWidth);
        h[kEtLowWidth] = static_cast<std::uint8_t>(seg.lowWidth);
        h[kEtSegRecWidth] = static_cast<std::uint8_t>(seg.recordWidth);
        table.Set32(kEtSegOrStepTable, table.Size());
        table.Bytes(seg.seg);
        table.AlignTo(4);
        table.Set32(kEtOffOrStepData, table.Size());
        table.Bytes(seg.off);
    } else {
        ByteVector steps, data;
        if (!StepTable(entryAddr, steps, data, error))
            return false;
        table.Set32(kEtSegOrStepTable, table.Size());
        table.Bytes(steps);
        table.AlignTo(4);
        table.Set32(kEtOffOrStepData, table.Size());
        table.Bytes(data);
    }

    // The rule item: the library selectors, then the mark-up rules.
    if (!CheckRules(src.rules, error))
        return false;
    // A user dictionary needs a rule for every tag that has a library selector.
    if (src.rules.user && selectors > src.rules.rules.size()) {
        error = "rules: a user dictionary has a rule for every tag with a library selector";
        return false;
    }
    // The library number (1-based) for each tag below selectors; unmapped tags get 1.
    std::vector<std::uint16_t> selectorLibraries(selectors);
    for (WORD tag = 0; tag < selectors; ++tag)
        selectorLibraries[tag] = static_cast<std::uint16_t>(libraryOf(tag) + 1);
    ByteVector rules = TagRuleItemBytes(src.rules, selectorLibraries);

    // Word library item.
    CByteWriter wl;
    wl.Zeros(kWlHeaderBytes);
    const auto L = static_cast<std::uint32_t>(libraries);
    // Points a table's header fields at the current end of the item. Its length is libraries times
    // values per library times bytes per value.
    auto describe = [&](DWORD tab, std::uint32_t per, std::uint32_t width) {
        wl.Set32(tab + kWlTabOffset, wl.Size());
        wl.Set32(tab + kWlTabLength, L * per * width);
        wl.Set16(tab + kWlTabLibs, L);
        wl.Data()[tab + kWlTabPerLib] = static_cast<std::uint8_t>(per);
    };
    describe(kWlWordThresh, 5, 1);
    for (const TLibrary& lib : libs)
        for (std::uint32_t t : lib.wordCode.thresholds)
            wl.U8(t);
    describe(kWlWordBases, 6, 4);
    for (const TLibrary& lib : libs)
        for (std::uint32_t b : lib.wordCode.bases)
            wl.U32(b);
    describe(kWlCharThresh, 4, 1);
    // Three chosen character thresholds per library plus a fixed 15, which gives the four per
    // library described above.
    for (const TLibrary& lib : libs) {
        for (std::uint32_t t : lib.charCode.thresholds)
            wl.U8(t);
        wl.U8(15);
    }
    describe(kWlCharBases, 4, 4);
    for (const TLibrary& lib : libs)
        for (std::uint32_t b : lib.charCode.bases)
            wl.U32(b);
    wl.U8(2 * kGroupPointerBytes);
    wl.U8(src.bWordsPerGroup);
    const std::uint32_t records = wl.Size();
    wl.Zeros(L * kWlLibRecordBytes);
    for (std::uint32_t i = 0; i < L; ++i) {
        const TLibrary& lib = libs[i];
        const std::uint32_t rec = records + i * kWlLibRecordBytes;
        wl.Set32(rec + kWlLibCharTable, wl.Size());
        for (char16_t c : lib.chars)
            wl.U16BE(c);
        wl.Set32(rec + kWlLibGroupTable, wl.Size());
        // Each group pointer is a nibble offset in three bytes, high byte first. PrepareLibrary
        // keeps them below 2^24.
        for (std::uint32_t p : lib.groupPointers) {
            wl.U8(p >> 16);
            wl.U16BE(p);
        }
        wl.Zeros(kGroupPointerBytes); // a word number past the library finds a pointer here
        wl.Set32(rec + kWlLibWordData, wl.Size());
        wl.Bytes(lib.wordData);
        wl.U8(0xFF);
    }

    // Patches, in groups of eight.
    CByteWriter patchItem;
    // Patches sit in groups of eight. Each group has an offset list, a key list (entry number and
    // line in the text address widths) and data. Each patch's data is its tag, then its codes,
    // each as two bytes high byte first, then a code 0.
    if (!src.patches.empty()) {
        constexpr std::size_t kPerGroup = 8;
        const std::size_t groups = (src.patches.size() + kPerGroup - 1) / kPerGroup;
        patchItem.U8(1);
        patchItem.U8(static_cast<std::uint32_t>(groups));
        const std::size_t widthAt = patchItem.Size();
        patchItem.U8(0);
        patchItem.Zeros(kPatHeaderBytes - 3);
        const std::uint32_t groupRecords = patchItem.Size();
        patchItem.Zeros(groups * kPatGroupBytes);
        // Offsets are written with an even number of nibbles, so no half byte is left over.
        std::size_t longest = 0;
        for (std::size_t g = 0; g < groups; ++g) {
            std::size_t bytes = 0;
            for (std::size_t i = g * kPerGroup;
                 i < std::min(src.patches.size(), (g + 1) * kPerGroup); ++i)
                bytes += 2 + 2 * src.patches[i].line.text.size() + 2;
            longest = std::max(longest, bytes);
        }
        int offWidth = NibblesFor(longest);
        // Example: the longest group of 300 bytes needs 3 nibbles, rounded up to 4.
        offWidth += offWidth & 1;
        patchItem.Data()[widthAt] = static_cast<std::uint8_t>(offWidth);
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t first = g * kPerGroup;
            const std::size_t last = std::min(src.patches.size(), first + kPerGroup);
            ByteVector data;
            CNibbleWriter offs, keys;
            for (std::size_t i = first; i < last; ++i) {
                const TSourcePatch& p = src.patches[i];
                offs.PutNum(data.size(), offWidth);
                keys.PutNum(p.dwEntry, widths.bEntryNoWidth);
                keys.PutNum(p.wLine, widths.bLineOffWidth);
                data.push_back(static_cast<std::uint8_t>(p.line.wTag >> 8));
                data.push_back(static_cast<std::uint8_t>(p.line.wTag));
                for (char16_t c : p.line.text) {
                    data.push_back(static_cast<std::uint8_t>(c >> 8));
                    data.push_back(static_cast<std::uint8_t>(c));
                }
                data.push_back(0);
                data.push_back(0);
            }
            const std::uint32_t rec = groupRecords + static_cast<std::uint32_t>(g) * kPatGroupBytes;
            patchItem.Set32(rec + kPatGrpOffList, patchItem.Size());
            patchItem.Set32(rec + kPatGrpOffListLen,
                            static_cast<std::uint32_t>(offs.Bytes().size()));
            patchItem.Bytes(offs.Bytes());
            patchItem.Set32(rec + kPatGrpKeyList, patchItem.Size());
            patchItem.Set32(rec + kPatGrpKeyListLen,
                            static_cast<std::uint32_t>(keys.Bytes().size()));
            patchItem.Bytes(keys.Bytes());
            patchItem.Set32(rec + kPatGrpData, patchItem.Size());
            patchItem.Bytes(data);
        }
    }

    ByteVector pictures;
    if (!src.pictures.empty()) {
        // The picture count is stored in 16 bits.
        if (src.pictures.size() > 0xFFFF) {
            error = "more than 65535 pictures";
            return false;
        }
        if (!PictureItem(src.pictures, pictures, error))
            return false;
    }

    // The items in file order, then the directory.
    std::map<int, ByteVector> items;
    // The map orders items by item number, which is their order in the file.
    items[ITEM_TEXT] = std::move(textItem.Data());
    items[ITEM_ENTRYTABLE] = std::move(table.Data());
    items[ITEM_WORDLIB] = std::move(wl.Data());
    items[ITEM_TAGRULE] = std::move(rules);
    if (!src.patches.empty())
        items[ITEM_PATCH] = std::move(patchItem.Data());
    if (!pictures.empty())
        items[ITEM_BITMAP] = std::move(pictures);
    // Added items overwrite built ones with the same number.
    for (auto& [item, bytes] : m_extraItems)
        items[item] = bytes;

    CByteWriter file;
    file.Zeros(kFirstItemOffset);
    std::memcpy(file.Data().data(), kLeadSignature,
                std::min<std::size_t>(kLeadBytes, sizeof kLeadSignature));
    // Every directory tag starts as 0xFFFF, so items not built are marked absent.
    for (int i = 0; i < kItemCount; ++i)
        file.Set16(kLeadBytes + i * kDirRecordBytes + kDirRecTag, 0xFFFF);
    for (auto& [item, bytes] : items) {
        // Each item starts on a 16-byte boundary. Its directory record gets its tag and its file
        // offset.
        file.AlignTo(16);
        const std::uint32_t at = kLeadBytes + static_cast<std::uint32_t>(item) * kDirRecordBytes;
        file.Set16(at + kDirRecTag, kItemTags[item]);
        file.Set32(at + kDirRecAddr, file.Size());
        file.Bytes(bytes);
    }
    file.AlignTo(16);
    out = std::move(file.Data());
    return true;
}

// Builds with a copy of source, since the builder holds its own.
bool BuildDictFile(const TDictSource& source, ByteVector& out, std::string& error) {
    CDictFileBuilder builder(source);
    return builder.Build(out, error);
}

} // namespace tools::dictbuild

// ---- Packed number tables for the index builders ---------------------------------

namespace tools::dictbuild {

// Gives the index builders the same segment coding the entry table uses, with the shift included.
TPackedSegmentTable PackSegmentTable(const std::vector<std::uint64_t>& values) {
    TSegmentTable t = SegmentTable(values);
    TPackedSegmentTable p;
    p.seg = std::move(t.seg);
    p.off = std::move(t.off);
    p.recordWidth = static_cast<std::uint8_t>(t.recordWidth);
    p.shift = kSegmentShift;
    p.highWidth = static_cast<std::uint8_t>(t.highWidth);
    p.lowWidth = static_cast<std::uint8_t>(t.lowWidth);
    return p;
}

// Gives the index builders the same step coding and limits the entry table uses.
bool PackStepTable(const std::vector<std::uint64_t>& values, ByteVector& table, ByteVector& data,
                   std::string& error) {
    return StepTable(values, table, data, error);
}

} // namespace tools::dictbuild
