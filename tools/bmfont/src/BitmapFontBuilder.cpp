// Builder of bitmap font packages: the inverse of CFontArchive.
//
// The package is laid out in one pass after the codes have their glyph
// indexes: head, index tables, the size table, then per size the head-index
// structures, the font-head table and per head type its data, offset table
// and pack header with dictionary. Offsets are relative to the package head,
// which follows a 32-byte item preface.
//
// Compression. Byte runs and nibble runs both turn a glyph into runs
// {count, value}; every distinct run is a dictionary entry, entries are
// numbered by how often they are used (most used first), and ChooseRunCode
// picks the four class limits of the word-number prefix code that make the
// streams shortest (all limit combinations are tried; with prefix sums of
// the uses each costs O(1)). Nibble runs first replace every row but the
// first by its XOR with the row above, so that repeated rows become zero
// runs. Packed bytes use fill runs for three or more equal bytes and literal
// runs for the rest.
#include "tools/BitmapFontBuilder.h"
#include "tools/CharTypes.h"

#include "KTCommon/FontArchiveLayout.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>

using namespace ktfont;

namespace tools {

namespace {

// Words a class can hold per leading-nibble value: class k is written as k + 1 nibbles, so each
// value of its first nibble stands for 16^k word numbers (class 0 one, class 1 sixteen, up to
// 65536 in class 4).
constexpr DWORD kClassCap[5] = {1, 16, 256, 4096, 65536};

// Pads with zero bytes until the size is a multiple of 4; a size already aligned is left as it is.
void Align4(std::vector<BYTE>* v) {
    while (v->size() % 4)
        v->push_back(0);
}

/// Appends bytes at a 4-byte boundary; their offset.
DWORD Append(std::vector<BYTE>* pkg, const std::vector<BYTE>& bytes) {
    // Padding first makes the returned offset 4-aligned; because pkg begins with the reserved
    // package head, the offset counts from that head.
    Align4(pkg);
    const DWORD at = DWORD(pkg->size());
    pkg->insert(pkg->end(), bytes.begin(), bytes.end());
    return at;
}

// Packs two nibbles a byte, the even-indexed one in the high half; an odd count leaves the last
// low half zero, e.g. {1, 2, 3} gives {0x12, 0x30}.
std::vector<BYTE> NibblesToBytes(const std::vector<BYTE>& nibbles) {
    std::vector<BYTE> out((nibbles.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < nibbles.size(); ++i)
        out[i / 2] |= BYTE((i & 1) ? nibbles[i] : nibbles[i] << 4);
    return out;
}

/// Rows of a glyph repacked at another pitch (1-bit rows keep their bits; the
/// rows beyond the glyph's own are zero).
std::vector<BYTE> Repack(const TBmGlyph& g, std::size_t pitch, std::size_t rows) {
    // Each stored row copies min(own, pitch) bytes, so a wider target pitch leaves zero bytes on
    // the right and a narrower one drops the right-hand bytes.
    std::vector<BYTE> out(pitch * rows, 0);
    const std::size_t own = g.Pitch();
    for (std::size_t y = 0; y < rows && y < std::size_t(g.height); ++y)
        std::memcpy(out.data() + y * pitch, g.rows.data() + y * own, std::min(own, pitch));
    return out;
}

struct TRun {
    DWORD count;
    DWORD value; // one byte, or two bytes in output order (first << 8 | second)
    // Ordering by count and then value lets TRun key a std::map, so equal runs from different
    // glyphs meet in one dictionary entry.
    bool operator<(const TRun& o) const {
        return count != o.count ? count < o.count : value < o.value;
    }
};

/// Byte runs of g = 1 (equal bytes) or g = 2 (equal byte pairs), counts up to maxCount.
std::vector<TRun> ByteRuns(const std::vector<BYTE>& data, int g, DWORD maxCount) {
    std::vector<TRun> runs;
    const std::size_t step = std::size_t(g);
    // For g = 2 a pair that starts on the last byte takes 0 as its second byte, so an odd-length
    // row ends in a zero-padded pair.
    auto unit = [&](std::size_t i) -> DWORD {
        if (g == 1)
            return data[i];
        return DWORD(data[i]) << 8 | (i + 1 < data.size() ? data[i + 1] : 0);
    };
    // A run longer than maxCount is cut into several runs; with g = 1 the bytes {5, 5, 5, 0} give
    // {3, 5} then {1, 0}, and with g = 2 the bytes {1, 2, 1, 2, 3} give {2, 0x0102} then {1,
    // 0x0300}.
    for (std::size_t i = 0; i < data.size();) {
        const DWORD v = unit(i);
        DWORD n = 0;
        while (i < data.size() && unit(i) == v && n < maxCount) {
            ++n;
            i += step;
        }
        runs.push_back({n, v});
    }
    return runs;
}

/// A dictionary over the runs of several glyphs: entries by use, and the run code.
struct TDictionary {
    std::vector<TRun> entries;
    std::map<TRun, DWORD> wordOf;
    TRunCode code{};
};

// Counts every run across all glyphs passed in, so those glyphs share one dictionary and one
// word-number code.
TDictionary MakeDictionary(const std::vector<std::vector<TRun>>& glyphRuns) {
    std::map<TRun, std::size_t> uses;
    for (const auto& runs : glyphRuns)
        for (const TRun& r : runs)
            ++uses[r];
    TDictionary d;
    std::vector<std::pair<std::size_t, TRun>> byUse;
    for (const auto& [run, n] : uses)
        byUse.push_back({n, run});
    // Most used first; runs used equally often keep the map's count-then-value order, so the
    // numbering does not depend on glyph order.
    std::stable_sort(byUse.begin(), byUse.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> counts;
    // An entry's word number is its position in this order, so the most used runs get the smallest
    // numbers and, through ChooseRunCode on the counts in the same order, the shortest codes.
    for (const auto& [n, run] : byUse) {
        d.wordOf[run] = DWORD(d.entries.size());
        d.entries.push_back(run);
        counts.push_back(n);
    }
    d.code = ChooseRunCode(counts);
    return d;
}

/// The pack header (five limit entries of 1 byte, five base entries of 3 bytes) and dictionary.
std::vector<BYTE> PackHeader(const TDictionary& d, int h, int g, const std::vector<BYTE>& dict) {
    // Room for the fixed fields, PACK_CLASSES limit bytes and PACK_CLASSES three-byte bases.
    std::vector<BYTE> out(PK_TABLES + PACK_CLASSES * 4, 0);
    out[PK_LIMIT_WIDTH] = 1;
    out[PK_COUNT] = PACK_CLASSES;
    out[PK_BASE_WIDTH] = 3;
    out[PK_COUNT_WIDTH] = BYTE(h);
    PutLE32(out.data() + PK_ENTRIES, DWORD(d.entries.size()));
    out[PK_VALUE_WIDTH] = BYTE(g);
    // The fifth limit is always 16, the same closing limit ChooseRunCode and PutWordNo use.
    for (int i = 0; i < PACK_CLASSES; ++i)
        out[PK_TABLES + i] = BYTE(i < 4 ? d.code.limits[i] : 16);
    for (int i = 0; i < PACK_CLASSES; ++i) {
        // Bases go out least significant byte first; the largest, bases[4], is at most 16 << 16,
        // so three bytes hold it.
        const DWORD b = d.code.bases[i];
        BYTE* p = out.data() + PK_TABLES + PACK_CLASSES + 3 * i;
        p[0] = BYTE(b);
        p[1] = BYTE(b >> 8);
        p[2] = BYTE(b >> 16);
    }
    out.insert(out.end(), dict.begin(), dict.end());
    return out;
}

// Writes the n low nibbles of value, most significant first: value 0x1A3 with n = 4 gives 0, 1, A,
// 3.
void PutNibbles(std::vector<BYTE>* nibbles, DWORD value, int n) {
    for (int i = n - 1; i >= 0; --i)
        nibbles->push_back(BYTE(value >> (4 * i) & 0xF));
}

/// Packed bytes (head type 6).
std::vector<BYTE> PackBytes(const std::vector<BYTE>& data) {
    // The output is a stream of controls: 1-0x7F is a literal of that many bytes, 0 then a
    // little-endian 16-bit count a longer literal, 0x80|n then a byte a fill of n (3-0x7F), and
    // 0x80, the byte and a 16-bit count a longer fill.
    std::vector<BYTE> out;
    std::size_t i = 0;
    std::vector<BYTE> literal;
    auto flush = [&] {
        std::size_t at = 0;
        while (at < literal.size()) {
            // Literals are cut into pieces of at most 0xFFFF bytes so each count fits its field.
            const std::size_t n = std::min<std::size_t>(literal.size() - at, 0xFFFF);
            if (n <= 0x7F) {
                out.push_back(BYTE(n));
            } else {
                out.push_back(0);
                out.push_back(BYTE(n));
                out.push_back(BYTE(n >> 8));
            }
            out.insert(out.end(), literal.begin() + long(at), literal.begin() + long(at + n));
            at += n;
        }
        literal.clear();
    };
    while (i < data.size()) {
        std::size_t n = 1;
        // Measures the run of bytes equal to data[i], capped at 0xFFFF so the long fill count
        // fits.
        while (i + n < data.size() && data[i + n] == data[i] && n < 0xFFFF)
            ++n;
        // Runs of one or two bytes join the pending literal; a fill first flushes that literal to
        // keep the byte order. Example: {7, 7, 7, 7, 1, 2} gives 0x84, 7, then 0x02, 1, 2.
        if (n >= 3) {
            flush();
            // A count of 0x80 or more cannot share the control byte with the 0x80 flag, so it
            // takes the long form.
            if (n <= 0x7F) {
                out.push_back(BYTE(0x80 | n));
                out.push_back(data[i]);
            } else {
                out.push_back(0x80);
                out.push_back(data[i]);
                out.push_back(BYTE(n));
                out.push_back(BYTE(n >> 8));
            }
            i += n;
        } else {
            literal.insert(literal.end(), data.begin() + long(i), data.begin() + long(i + n));
            i += n;
        }
    }
    // Emits whatever literal is left at the end of the data.
    flush();
    return out;
}

/// One head being built.
struct THead {
    // The defaults describe a head that stores nothing (type 7, no glyph), which fills picture
    // slots that have no picture.
    int fontType = 0;
    int headType = 7;
    const TBmGlyph* glyph = nullptr;
    // Either the head's position in its type's offset table or, without a table, the address word
    // of its data.
    DWORD addr = 0;
};

/// The stored rows of a glyph for a head type (pitch and rows as the reader decodes them).
bool StoredRows(const THead& h, int cell, std::vector<BYTE>* rows, std::size_t* pitch,
                std::string* error) {
    const TBmGlyph& g = *h.glyph;
    // Head types 4, 5 and 6 hold 4-bit glyphs and all others 1-bit; the glyph must already have
    // that depth, as nothing here converts it.
    const int bits = h.headType == 4 || h.headType == 5 || h.headType == 6 ? 4 : 1;
    if (g.bits != bits) {
        *error = "a " + std::to_string(g.bits) + "-bit glyph cannot be stored as head type " +
                 std::to_string(h.headType);
        return false;
    }
    if (g.rows.size() != g.Pitch() * std::size_t(g.height)) {
        *error = "a glyph's rows do not match its width and height";
        return false;
    }
    std::size_t p = g.Pitch(), n = std::size_t(g.height);
    // Type 0, and type 1 in cells up to 32 pixels, store rows at the cell's pitch: a 10-pixel
    // 1-bit glyph in a 24-pixel cell goes from 2 bytes a row to 3, the third zero.
    if (h.headType == 0 || (h.headType == 1 && cell <= 32)) {
        if (g.width > cell) {
            *error =
                "a glyph of head type " + std::to_string(h.headType) + " is wider than its cell";
            return false;
        }
        p = (std::size_t(cell) + 7) / 8;
    } else if (h.headType == 2) {
        if (g.height > cell) {
            *error = "a glyph of head type 2 is taller than its cell";
            return false;
        }
        n = std::size_t(cell);
    }
    *rows = Repack(g, p, n);
    *pitch = p;
    return true;
}

// Replaces every row but the first by its XOR with the row above. Going from the bottom up XORs
// each row with the original row above, not one already replaced; identical neighbouring rows
// become zero bytes.
void ApplyDeltaEncode(std::vector<BYTE>* rows, std::size_t pitch) {
    if (pitch == 0)
        return;
    for (std::size_t y = rows->size() / pitch; y-- > 1;)
        for (std::size_t x = 0; x < pitch; ++x)
            (*rows)[y * pitch + x] ^= (*rows)[(y - 1) * pitch + x];
}

/// Glyph indexes of the package's codes and its head fields.
struct TIndex {
    // Glyph index of each code; count is the number of glyph indexes, which exceeds the codes when
    // a range spans codes that are not used.
    std::map<WORD, long> indexOf;
    long count = 0;
    // The three range slots of the package head: codes first..last, the glyph index of first, and
    // a flag (1 for a used range, or the code list's length in slot 0 for index types 2 and 4).
    TBmRange range[3]{};
    WORD base[3]{}, flag[3]{};
    std::vector<BYTE> directTable, codeList;
};

/// Splits sorted codes into at most `parts` ranges at the widest gaps.
std::vector<TBmRange> SplitRanges(const std::vector<WORD>& codes, int parts) {
    std::vector<TBmRange> out;
    if (codes.empty())
        return out;
    std::vector<std::pair<int, std::size_t>> gaps; // size, position after
    for (std::size_t i = 1; i < codes.size(); ++i)
        gaps.push_back({codes[i] - codes[i - 1], i});
    // Descending by gap size; equal gaps put the later position first.
    std::sort(gaps.begin(), gaps.end(), std::greater<>());
    std::vector<std::size_t> cuts;
    // Only gaps over 1, between codes that are not adjacent, are cut, at most parts - 1 of them.
    // With parts 3, codes {1, 2, 3, 10, 11, 50} have gaps 39 and 7 and give ranges 1-3, 10-11 and
    // 50-50.
    for (int i = 0; i + 1 < parts && std::size_t(i) < gaps.size() && gaps[i].first > 1; ++i)
        cuts.push_back(gaps[i].second);
    std::sort(cuts.begin(), cuts.end());
    std::size_t start = 0;
    cuts.push_back(codes.size());
    for (std::size_t c : cuts) {
        // A range runs from its first to its last code and so covers any codes missing between
        // them.
        out.push_back({codes[start], codes[c - 1]});
        start = c;
    }
    return out;
}

bool MakeIndex(const TBmPackage& pkg, const std::vector<WORD>& codes, TIndex* ix,
               std::string* error) {
    // Fills consecutive slots from firstSlot; each range's glyph indexes start where the previous
    // one's ended, so ranges 1-3 and 10-11 from base 0 get bases 0 and 3 and a count of 5.
    auto inRanges = [&](const std::vector<TBmRange>& ranges, int firstSlot, long base) {
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            const int slot = firstSlot + int(r);
            if (slot > 2) {
                *error = "too many code ranges for the index type";
                return false;
            }
            ix->range[slot] = ranges[r];
            ix->base[slot] = WORD(base);
            ix->flag[slot] = 1;
            const long span = long(ranges[r].last) - ranges[r].first + 1;
            // Keeps glyph indexes within 16 bits: base + span above 0xFFFF fails.
            if (span <= 0 || base + span > 0xFFFF) {
                *error = "a code range is empty or its glyph indexes pass 65535";
                return false;
            }
            base += span;
        }
        ix->count = std::max(ix->count, base);
        return true;
    };
    // The i-th code of the list gets glyph index i.
    auto listed = [&](const std::vector<WORD>& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            ix->indexOf[list[i]] = long(i);
        ix->count = long(list.size());
    };
    // Each code not yet indexed gets code - first + base of the first flagged range from firstSlot
    // that contains it.
    auto rangeIndexes = [&](int firstSlot) {
        for (WORD c : codes) {
            for (int r = firstSlot; r < 3; ++r)
                if (ix->flag[r] && c >= ix->range[r].first && c <= ix->range[r].last &&
                    !ix->indexOf.count(c)) {
                    ix->indexOf[c] = long(c - ix->range[r].first) + ix->base[r];
                    break;
                }
        }
    };
    // Codes up to 0x2FFF form the low part that index types 3 and 4 serve from the direct table or
    // the code list; higher codes go to ranges.
    std::vector<WORD> low, high;
    for (WORD c : codes)
        (c <= 0x2FFF ? low : high).push_back(c);
    switch (pkg.indexType) {
    case 0: {
        // Given ranges are used as they stand; otherwise up to three are cut from the codes.
        const auto ranges = pkg.ranges.empty() ? SplitRanges(codes, 3) : pkg.ranges;
        if (!inRanges(ranges, 0, 0))
            return false;
        rangeIndexes(0);
        break;
    }
    case 1:
    case 3: {
        std::vector<WORD> direct = codes;
        std::vector<TBmRange> rest;
        if (pkg.indexType == 3) {
            TBmRange r1;
            if (!pkg.ranges.empty()) {
                r1 = pkg.ranges[0];
                rest.assign(pkg.ranges.begin() + 1, pkg.ranges.end());
            } else {
                // Without given ranges the direct range spans the low codes from lowest to
                // highest, and the high codes are split into at most two more ranges.
                r1 = low.empty() ? TBmRange{0, 0} : TBmRange{low.front(), low.back()};
                rest = SplitRanges(high, 2);
            }
            direct.clear();
            for (WORD c : codes)
                if (c >= r1.first && c <= r1.last)
                    direct.push_back(c);
            ix->range[0] = r1;
        } else {
            // Index type 1 has no ranges: its direct table runs from code 0 to the highest code
            // and lists every code.
            ix->range[0] = {0, codes.empty() ? WORD(0) : codes.back()};
        }
        listed(direct);
        // Two bytes per code from 0 through the range's last code: 0xFFFF where a code has no
        // glyph, else its glyph index big-endian. Direct codes 0x20 and 0x21 give a 68-byte table
        // with indexes 0 and 1 at bytes 64 and 66.
        ix->directTable.assign((std::size_t(ix->range[0].last) + 1) * 2, 0xFF);
        for (std::size_t i = 0; i < direct.size(); ++i)
            PutBE16(ix->directTable.data() + 2 * direct[i], WORD(i));
        // The remaining ranges go to slots 1 and 2, their indexes following the direct ones; for
        // type 1 the list is empty and changes nothing.
        if (!inRanges(rest, 1, ix->count))
            return false;
        rangeIndexes(1);
        break;
    }
    case 2:
    case 4: {
        // Type 2 lists every code, type 4 only the low ones, each as a big-endian 16-bit code; a
        // code's glyph index is its position in the list.
        const std::vector<WORD>& list = pkg.indexType == 2 ? codes : low;
        listed(list);
        for (WORD c : list) {
            ix->codeList.push_back(BYTE(c >> 8));
            ix->codeList.push_back(BYTE(c));
        }
        if (list.size() > 0xFFFF) {
            *error = "more than 65535 codes in the code list";
            return false;
        }
        // For these index types slot 0's flag carries the list's length.
        ix->flag[0] = WORD(list.size());
        if (pkg.indexType == 4) {
            const auto ranges = pkg.ranges.empty() ? SplitRanges(high, 2) : pkg.ranges;
            if (!inRanges(ranges, 1, ix->count))
                return false;
            rangeIndexes(1);
        }
        break;
    }
    default:
        *error = "index type " + std::to_string(pkg.indexType) + " is not 0-4";
        return false;
    }
    // Refuses codes the chosen or given ranges leave out, such as a code of index type 0 outside
    // every given range.
    for (WORD c : codes)
        if (!ix->indexOf.count(c)) {
            *error = "code " + std::to_string(c) + " lies outside every index rule";
            return false;
        }
    return true;
}

/// Builds one size; writes its record into rec (176 bytes).
bool BuildSize(const TBmSize& size, const TIndex& ix, std::vector<BYTE>* pkg, BYTE* rec,
               std::size_t* windowOut, std::string* error) {
    if (size.cell < 1 || size.cell > 255 || size.mode < 0 || size.mode > 2 ||
        (size.runValueBytes != 1 && size.runValueBytes != 2)) {
        *error = "a size's cell (1-255), mode (0-2) or run value width (1-2) is out of range";
        return false;
    }
    // The picture size indexes its heads by code: picture n is head n.
    const bool pictures = size.sizeIndex == PICTURE_SIZE_INDEX;
    std::vector<THead> heads;
    // Collects a code's faces sorted by font type, refusing one font type twice for a code; a code
    // without glyphs in this size yields no faces and succeeds.
    auto facesOf = [&](WORD code, std::vector<THead>* out) {
        auto it = size.glyphs.find(code);
        if (it == size.glyphs.end())
            return true;
        std::set<int> seen;
        for (const TBmFace& f : it->second) {
            if (f.fontType < 0 || f.fontType > MAX_FONT_TYPE || f.headType < 0 || f.headType > 15 ||
                !seen.insert(f.fontType).second) {
                *error = "a face's font type (0-63, once a code) or head type (0-15) is wrong";
                return false;
            }
            out->push_back({f.fontType, f.headType, &f.glyph, 0});
        }
        std::sort(out->begin(), out->end(),
                  [](const THead& a, const THead& b) { return a.fontType < b.fontType; });
        return true;
    };
    std::vector<BYTE> headIndex, faceLists, codeFace;
    if (pictures) {
        // Heads 0 through the highest picture code; a code without a picture keeps the default
        // head, which stores nothing.
        const WORD last = size.glyphs.empty() ? 0 : size.glyphs.rbegin()->first;
        heads.resize(size.glyphs.empty() ? 0 : std::size_t(last) + 1);
        for (const auto& [code, faces] : size.glyphs) {
            if (faces.size() != 1) {
                *error = "a picture has one face";
                return false;
            }
            heads[code] = {0, faces[0].headType, &faces[0].glyph, 0};
        }
    } else if (size.mode == 2) {
        // Mode 2 writes a 3-byte record per head (code big-endian, then font type), in code order
        // and by font type within a code.
        for (const auto& [code, faces] : size.glyphs) {
            std::vector<THead> f;
            if (!facesOf(code, &f))
                return false;
            for (const THead& h : f) {
                codeFace.push_back(BYTE(code >> 8));
                codeFace.push_back(BYTE(code));
                codeFace.push_back(BYTE(h.fontType));
                heads.push_back(h);
            }
        }
    } else {
        // Inverts indexOf so records follow glyph-index order; an index that no code has gets a
        // record with no faces.
        std::map<long, WORD> codeOf;
        for (const auto& [code, idx] : ix.indexOf)
            codeOf[idx] = code;
        // One record per glyph index, each starting with the big-endian number of its first head;
        // the loop runs one past the last index so mode 1 gets a closing record marking where the
        // last face list ends.
        for (long i = 0; i <= ix.count; ++i) {
            const DWORD first = DWORD(heads.size());
            std::vector<BYTE> r(size.mode == 0 ? MODE0_RECORD_SIZE : 4, 0);
            PutBE32(r.data(), first);
            if (i < ix.count) {
                std::vector<THead> f;
                auto c = codeOf.find(i);
                if (c != codeOf.end() && !facesOf(c->second, &f))
                    return false;
                if (f.size() > 255) {
                    *error = "more than 255 faces of a code";
                    return false;
                }
                for (const THead& h : f) {
                    if (size.mode == 0)
                        r[4 + h.fontType / 8] |= BYTE(0x80 >> (h.fontType % 8));
                    // Face lists are built in every mode but written only in mode 1, whose 4-byte
                    // records carry no font-type bits.
                    faceLists.push_back(BYTE(h.fontType));
                    heads.push_back(h);
                }
            } else if (size.mode == 0) {
                break; // mode 1 alone needs the end of the last list
            }
            headIndex.insert(headIndex.end(), r.begin(), r.end());
        }
    }
    for (const auto& [code, faces] : size.glyphs)
        if (!pictures && !ix.indexOf.count(code)) {
            *error = "a glyph's code has no glyph index";
            return false;
        }

    // Every offset field from byte 8 starts as ABSENT_OFFSET, so a structure this size lacks reads
    // as missing.
    std::memset(rec, 0, SIZE_RECORD_SIZE);
    rec[SR_CELL] = BYTE(size.cell);
    rec[SR_MODE] = BYTE(size.mode);
    PutLE32(rec + SR_HEAD_COUNT, DWORD(heads.size()));
    for (std::size_t off = 8; off < SIZE_RECORD_SIZE; off += 4)
        PutLE32(rec + off, ABSENT_OFFSET);
    auto setOffset = [&](std::size_t field, DWORD value) { PutLE32(rec + field, value); };
    if (!headIndex.empty())
        setOffset(SR_HEAD_INDEX, Append(pkg, headIndex));
    if (size.mode == 1 && !pictures)
        setOffset(SR_FACE_LISTS, Append(pkg, faceLists));
    if (!codeFace.empty())
        setOffset(SR_CODE_FACE, Append(pkg, codeFace));

    // Data of every head type.
    std::size_t window = 0;
    // Each head type gets its own data block; type 7 heads and heads without a glyph are skipped
    // and keep address 0.
    for (int type = 0; type < HEAD_TYPE_COUNT; ++type) {
        std::vector<THead*> of;
        for (THead& h : heads)
            if (h.headType == type && h.glyph)
                of.push_back(&h);
        if (of.empty() || type == 7)
            continue;
        const TTypeFields& f = kTypeFields[type];
        // With an offset table a head's address is its position in the table; without one it is
        // the entry itself.
        const bool table = type == 6 || (size.offsetTables && f.offsets != 0);
        std::vector<std::vector<BYTE>> rows(of.size());
        std::vector<std::size_t> pitch(of.size());
        for (std::size_t i = 0; i < of.size(); ++i)
            if (!StoredRows(*of[i], size.cell, &rows[i], &pitch[i], error))
                return false;
        std::vector<BYTE> data;
        std::vector<DWORD> entries; // offset-table entries or address words
        if (type == 0 || type == 2 || type == 4 || type == 8) {
            for (std::size_t i = 0; i < of.size(); ++i) {
                const DWORD at = DWORD(data.size());
                data.insert(data.end(), rows[i].begin(), rows[i].end());
                DWORD e = at;
                // In an offset table type 2 and 8 entries are byte offsets shifted left 1 and type
                // 4 entries shifted left 5; type 0 entries are plain byte offsets.
                if (table && type != 0)
                    e = type == 2 ? at << 1 : type == 4 ? at << 5 : at << 1;
                // The limits keep the shifted entries in range: 0x800000 << 1 is 2^24 and
                // 0x8000000 << 5 is 2^32.
                if ((type == 8 && table && at >= 0x800000) ||
                    (type == 4 && table && at >= 0x8000000)) {
                    *error = "too much raw glyph data for an offset table";
                    return false;
                }
                entries.push_back(e);
            }
        } else if (type == 6) {
            for (std::size_t i = 0; i < of.size(); ++i) {
                const std::vector<BYTE> packed = PackBytes(rows[i]);
                // Entries are byte offsets shifted left 4, and a closing entry marks the end, so a
                // glyph's packed length is the next entry minus its own.
                entries.push_back(DWORD(data.size()) << 4);
                data.insert(data.end(), packed.begin(), packed.end());
            }
            entries.push_back(DWORD(data.size()) << 4);
        } else { // 1, 3: byte runs; 5, 9: nibble runs with row delta
            const bool byteRuns = type == 1 || type == 3;
            // Byte runs take the size's value width; nibble runs are built over single delta
            // bytes, while g = 2 goes into their header's value width.
            const int g = byteRuns ? size.runValueBytes : 2;
            std::vector<std::vector<TRun>> runs(of.size());
            for (std::size_t i = 0; i < of.size(); ++i) {
                std::vector<BYTE> r = rows[i];
                if (!byteRuns)
                    ApplyDeltaEncode(&r, pitch[i]);
                // Counts are capped at 0xFF for byte runs, one dictionary byte, and at 0xFFFF for
                // nibble runs, four dictionary nibbles.
                runs[i] = ByteRuns(r, byteRuns ? g : 1, byteRuns ? 0xFF : 0xFFFF);
                // The item's tail padding must cover twice the largest stored glyph plus 2: a 32
                // by 32 1-bit glyph of 128 bytes asks for 258.
                window = std::max(window, 2 * r.size() + 2);
            }
            const TDictionary d = MakeDictionary(runs);
            std::vector<BYTE> nibbles;
            for (std::size_t i = 0; i < of.size(); ++i) {
                const DWORD start = DWORD(nibbles.size());
                // Entries are nibble positions in the shared stream; type 5 entries in a table are
                // shifted left 4, which the 0x10000000 limit keeps within 32 bits.
                entries.push_back(type == 5 && table ? start << 4 : start);
                if ((byteRuns && start > 0xFFFFFF) || (type == 5 && start >= 0x10000000)) {
                    *error = "too much compressed glyph data for its offset entries";
                    return false;
                }
                for (const TRun& r : runs[i])
                    PutWordNo(&nibbles, d.code, d.wordOf.at(r));
            }
            // A closing entry holding the stream's length ends the last glyph.
            entries.push_back(type == 5 && table ? DWORD(nibbles.size()) << 4
                                                 : DWORD(nibbles.size()));
            data = NibblesToBytes(nibbles);
            std::vector<BYTE> dict;
            // Byte-run entries are a count byte, then the value in g bytes; a pair is stored
            // second byte first, so 0x0102, output 01 then 02, is stored 02, 01.
            if (byteRuns) {
                for (const TRun& r : d.entries) {
                    dict.push_back(BYTE(r.count));
                    if (g == 1) {
                        dict.push_back(BYTE(r.value));
                    } else { // output order first, second: stored second, first
                        dict.push_back(BYTE(r.value));
                        dict.push_back(BYTE(r.value >> 8));
                    }
                }
            } else {
                // Nibble-run entries are four nibbles of count and two of value, packed into bytes
                // like the glyph stream.
                std::vector<BYTE> dn;
                for (const TRun& r : d.entries) {
                    PutNibbles(&dn, r.count, 4);
                    PutNibbles(&dn, r.value, 2);
                }
                dict = NibblesToBytes(dn);
            }
            // The pack header with its dictionary is appended before the data and found through
            // the type's pack field.
            setOffset(f.pack, Append(pkg, PackHeader(d, byteRuns ? 1 : 4, g, dict)));
        }
        setOffset(f.base, Append(pkg, data));
        if (table) {
            std::vector<BYTE> t(entries.size() * 4);
            for (std::size_t i = 0; i < entries.size(); ++i)
                PutBE32(t.data() + 4 * i, entries[i]);
            setOffset(f.offsets, Append(pkg, t));
            // Heads of this type are numbered in collection order, matching their table entries.
            for (std::size_t i = 0; i < of.size(); ++i)
                of[i]->addr = DWORD(i);
        } else {
            // Without a table the closing entry of the run-coded and packed types belongs to no
            // head and is not stored.
            for (std::size_t i = 0; i < of.size(); ++i)
                of[i]->addr = entries[i];
        }
    }
    // Built after the data so every address is known: 8 bytes a head, the head type in the top 4
    // bits above the height, then the width, then the address, all big-endian.
    std::vector<BYTE> fontHeads(heads.size() * FONT_HEAD_SIZE, 0);
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const THead& h = heads[i];
        const int height = h.glyph ? h.glyph->height : 0, width = h.glyph ? h.glyph->width : 0;
        if (height > MAX_GLYPH_HEIGHT || width > 0xFFFF) {
            *error = "a glyph is taller than 4095 rows or wider than 65535 pixels";
            return false;
        }
        // A head without a glyph is written as type 7 of zero size; head type 1, 16 rows high,
        // gives 0x1010.
        PutBE16(fontHeads.data() + 8 * i, WORD((h.glyph ? h.headType : 7) << 12 | height));
        PutBE16(fontHeads.data() + 8 * i + 2, WORD(width));
        PutBE32(fontHeads.data() + 8 * i + 4, h.addr);
    }
    setOffset(SR_FONT_HEADS, Append(pkg, fontHeads));
    *windowOut = std::max(*windowOut, window);
    return true;
}

} // namespace

// Tries every non-decreasing choice of four limits from 0 to 16 (4845 of them) and keeps the
// cheapest that holds all m entries; on equal cost the first found stays.
TRunCode ChooseRunCode(const std::vector<std::size_t>& uses) {
    const std::size_t m = uses.size();
    // Prefix sums make the uses of any word-number range one subtraction.
    std::vector<std::uint64_t> prefix(m + 1, 0);
    for (std::size_t i = 0; i < m; ++i)
        prefix[i + 1] = prefix[i] + uses[i];
    auto sum = [&](std::uint64_t from, std::uint64_t to) {
        // Clamping to m lets a class reach past the last entry; its unused part costs nothing.
        from = std::min<std::uint64_t>(from, m);
        to = std::min<std::uint64_t>(to, m);
        return prefix[to] - prefix[from];
    };
    TRunCode best{{16, 16, 16, 16}, {0, 0, 0, 0, 0}};
    std::uint64_t bestCost = ~std::uint64_t{0};
    for (DWORD l0 = 0; l0 <= 16; ++l0)
        for (DWORD l1 = l0; l1 <= 16; ++l1)
            for (DWORD l2 = l1; l2 <= 16; ++l2)
                for (DWORD l3 = l2; l3 <= 16; ++l3) {
                    const DWORD lim[5] = {l0, l1, l2, l3, 16};
                    std::uint64_t start = 0, cost = 0;
                    DWORD prev = 0;
                    for (int k = 0; k < 5; ++k) {
                        // Class k holds (lim[k] - lim[k-1]) leading-nibble values times 16^k
                        // words, each use costing k + 1 nibbles.
                        const std::uint64_t cap = std::uint64_t(lim[k] - prev) * kClassCap[k];
                        cost += sum(start, start + cap) * std::uint64_t(k + 1);
                        start += cap;
                        prev = lim[k];
                    }
                    // A choice whose classes hold fewer than m words cannot number every entry.
                    if (start < m || cost >= bestCost)
                        continue;
                    bestCost = cost;
                    best.limits[0] = l0;
                    best.limits[1] = l1;
                    best.limits[2] = l2;
                    best.limits[3] = l3;
                    // s counts words in the classes before k; base k turns word s, the first of
                    // class k, into lim[k-1] << 4k. Limits {8, 12, 14, 15} give base 1 = 128 - 8 =
                    // 120, so word 8 becomes 0x80 and word 71 becomes 0xBF.
                    std::uint64_t s = l0;
                    best.bases[0] = 0;
                    for (int k = 1; k <= 4; ++k) {
                        best.bases[k] = DWORD((std::uint64_t(lim[k - 1]) << (4 * k)) - s);
                        s += std::uint64_t(lim[k] - lim[k - 1]) * kClassCap[k];
                    }
                }
    return best;
}

// Locates the word's class by the same counting as ChooseRunCode and writes word plus that class's
// base in k + 1 nibbles; a class 0 word is its own single nibble.
void PutWordNo(std::vector<BYTE>* nibbles, const TRunCode& code, DWORD word) {
    const DWORD lim[5] = {code.limits[0], code.limits[1], code.limits[2], code.limits[3], 16};
    std::uint64_t start = 0;
    DWORD prev = 0;
    for (int k = 0; k < 5; ++k) {
        const std::uint64_t cap = std::uint64_t(lim[k] - prev) * kClassCap[k];
        if (word < start + cap) {
            const DWORD value = k == 0 ? word : word + code.bases[k];
            PutNibbles(nibbles, value, k + 1);
            return;
        }
        start += cap;
        prev = lim[k];
    }
}

bool BuildFontPackage(const TBmPackage& package, std::vector<BYTE>* out, std::string* error) {
    // Codes of all non-picture sizes together, since every size shares one index.
    std::set<WORD> codeSet;
    std::set<int> sizesSeen;
    for (const TBmSize& s : package.sizes) {
        // Each size index 0 to SIZE_COUNT - 1 may occur once, as each owns one record of the size
        // table.
        if (s.sizeIndex < 0 || s.sizeIndex >= SIZE_COUNT || !sizesSeen.insert(s.sizeIndex).second) {
            *error = "size indexes are 0-6, each once";
            return false;
        }
        if (s.sizeIndex != PICTURE_SIZE_INDEX)
            for (const auto& [code, faces] : s.glyphs)
                codeSet.insert(code);
    }
    // A typed code needs a glyph index even when the package draws no glyph for it.
    for (const auto& [code, record] : package.codeTypes)
        codeSet.insert(code);
    // Extended attributes keyed by code need no glyph index, so only index-keyed ones add codes.
    for (const auto& [code, record] : package.extAttrs)
        if (!package.extAttrByCode)
            codeSet.insert(code);
    const std::vector<WORD> codes(codeSet.begin(), codeSet.end());
    TIndex ix;
    if (!MakeIndex(package, codes, &ix, error))
        return false;

    // Reserving the head as zeros makes Append's offsets count from the head; the real head is
    // copied over it once every offset is known.
    std::vector<BYTE> pkg(PACKAGE_HEAD_SIZE, 0);
    BYTE head[PACKAGE_HEAD_SIZE] = {};
    // Offset fields from byte 8 default to ABSENT_OFFSET so tables not written read as missing.
    for (std::size_t off = 8; off < PACKAGE_HEAD_SIZE; off += 4)
        PutLE32(head + off, ABSENT_OFFSET);
    head[PH_INDEX_TYPE] = BYTE(package.indexType);
    // Each slot puts first and last code at PH_RANGE_CODES and base and flag at PH_RANGE_BASES,
    // four bytes a slot, little-endian.
    for (int r = 0; r < RANGE_COUNT; ++r) {
        PutLE16(head + PH_RANGE_CODES + 4 * r, ix.range[r].first);
        PutLE16(head + PH_RANGE_CODES + 4 * r + 2, ix.range[r].last);
        PutLE16(head + PH_RANGE_BASES + 4 * r, ix.base[r]);
        PutLE16(head + PH_RANGE_BASES + 4 * r + 2, ix.flag[r]);
    }
    // Fields 32 and 48 are set to 0 instead of keeping the ABSENT_OFFSET default.
    PutLE32(head + 32, 0);
    PutLE32(head + 48, 0);
    if (!ix.directTable.empty())
        PutLE32(head + PH_DIRECT_TABLE, Append(&pkg, ix.directTable));
    if (!ix.codeList.empty())
        PutLE32(head + PH_CODE_LIST, Append(&pkg, ix.codeList));
    std::map<std::size_t, std::vector<BYTE>> tables = package.tables;
    // A table already given in package.tables takes precedence over records built from codeTypes
    // and extAttrs.
    if (!package.codeTypes.empty() && !tables.count(PH_CODEATTR_TABLE)) {
        // One 8-byte record per glyph index, zero where the index has no typed code.
        std::vector<BYTE> table(8 * std::size_t(ix.count), 0);
        for (const auto& [code, record] : package.codeTypes)
            if (const auto at = ix.indexOf.find(code); at != ix.indexOf.end())
                std::memcpy(table.data() + 8 * std::size_t(at->second), record.data(), 8);
        tables[PH_CODEATTR_TABLE] = std::move(table);
    }
    if (!package.extAttrs.empty() && !tables.count(PH_EXTATTR_TABLE)) {
        // Bytes 4-5 the record width in nibbles (6), records from byte 8.
        const std::size_t records = package.extAttrByCode
                                        ? std::size_t(package.extAttrs.rbegin()->first) + 1
                                        : std::size_t(ix.count);
        // With extAttrByCode the records run from code 0 to the highest code: a highest code of
        // 0x100 gives 257 records and 779 bytes.
        std::vector<BYTE> table(8 + 3 * records, 0);
        PutLE16(table.data() + 4, 6);
        for (const auto& [code, record] : package.extAttrs) {
            long index = code;
            if (!package.extAttrByCode) {
                const auto at = ix.indexOf.find(code);
                if (at == ix.indexOf.end())
                    continue;
                index = at->second;
            }
            std::memcpy(table.data() + 8 + 3 * std::size_t(index), record.data(), 3);
        }
        tables[PH_EXTATTR_TABLE] = std::move(table);
    }
    // The map visits fields in ascending order, so tables are appended in head-field order.
    for (const auto& [field, bytes] : tables) {
        if (field < PH_EXTCHAR_TABLE || field > PH_UNICODE_MAP || field % 4) {
            *error = "a table's head field is not one of 60, 64, ..., 80";
            return false;
        }
        PutLE32(head + field, Append(&pkg, bytes));
    }
    // Each size's record sits at SizeRecordOffset of its index; a size the package lacks keeps an
    // all-zero record.
    std::vector<BYTE> sizeTable(SIZE_RECORD_SIZE * SIZE_COUNT, 0);
    // Starts at PACKAGE_TAIL_PAD; any size may raise it to cover its largest run-coded glyph.
    std::size_t window = PACKAGE_TAIL_PAD;
    for (const TBmSize& s : package.sizes)
        if (!BuildSize(s, ix, &pkg, sizeTable.data() + SizeRecordOffset(s.sizeIndex), &window,
                       error))
            return false;
    // Appended after every size's structures; it is the last head field filled before the head is
    // copied in.
    PutLE32(head + PH_SIZE_TABLE, Append(&pkg, sizeTable));
    std::memcpy(pkg.data(), head, PACKAGE_HEAD_SIZE);

    // The preface is zeros except its head-offset field, which points just past the preface, where
    // the package head starts.
    out->assign(PREFACE_SIZE, 0);
    PutLE32(out->data() + PREFACE_HEAD_OFFSET, DWORD(PREFACE_SIZE));
    out->insert(out->end(), pkg.begin(), pkg.end());
    out->resize(out->size() + window, 0); // readers take whole input windows
    return true;
}

bool BuildUnicodeMapItem(WORD first, WORD last, const std::vector<std::uint32_t>& unicode,
                         std::vector<BYTE>* out, std::string* error,
                         const std::vector<TBmGlyph>& pictures, std::vector<BYTE> extCharTable,
                         const std::map<WORD, std::uint32_t>& typedCodes) {
    // first must be above 0 and unicode must hold exactly one point per code of first..last.
    if (first == 0 || last < first || unicode.size() != std::size_t(last - first) + 1) {
        *error = "the Unicode map's code range is empty, starts at 0 or does not match its points";
        return false;
    }
    // The map: u32 count, four bytes the reader skips, then one 3-byte big-endian
    // code point per glyph index.
    std::vector<BYTE> map(8 + 3 * unicode.size(), 0);
    PutLE32(map.data(), DWORD(unicode.size()));
    for (std::size_t i = 0; i < unicode.size(); ++i) {
        const std::uint32_t u = unicode[i];
        if (u > 0xFFFFFF) {
            *error = "a code point of the Unicode map passes 0xFFFFFF";
            return false;
        }
        map[8 + 3 * i] = BYTE(u >> 16);
        map[8 + 3 * i + 1] = BYTE(u >> 8);
        map[8 + 3 * i + 2] = BYTE(u);
    }
    // Index type 0 with the one range first..last and base 0 makes glyph index code - first; with
    // no glyphs the range alone sets the glyph count.
    TBmPackage package;
    package.indexType = 0;
    package.ranges = {{first, last}};
    package.tables[PH_UNICODE_MAP] = std::move(map);
    if (!extCharTable.empty())
        package.tables[PH_EXTCHAR_TABLE] = std::move(extCharTable);
    // Codes outside first..last are skipped, since the single range gives them no glyph index and
    // the build would refuse them; characters with no class get no record.
    for (const auto& [code, cp] : typedCodes) {
        if (code < first || code > last)
            continue;
        const TCharTypes t = CharTypesOf(cp);
        if (!t.any())
            continue;
        package.codeTypes[code] = t.type;
        package.extAttrs[code] = t.ext;
    }
    if (!pictures.empty()) {
        // Picture numbers become 16-bit codes, so more than 0xFFFF pictures cannot be numbered.
        if (pictures.size() > 0xFFFF) {
            *error = "more than 65535 pictures";
            return false;
        }
        // The picture size's codes are neither indexed nor added to the package's codes, so
        // pictures do not touch the Unicode range's glyph indexes.
        TBmSize size;
        size.sizeIndex = PICTURE_SIZE_INDEX;
        size.cell = 64;
        // The text view steps through a picture's rows by its own width, not by the cell's:
        // head type 1 in a cell wider than 32 keeps each row at the picture's width.
        for (std::size_t n = 0; n < pictures.size(); ++n)
            size.glyphs[WORD(n)].push_back({0, 1, pictures[n]});
        package.sizes.push_back(std::move(size));
    }
    // Faults in the pictures, such as a picture that is not 1-bit and so cannot be head type 1,
    // come back from here through error.
    return BuildFontPackage(package, out, error);
}

} // namespace tools
