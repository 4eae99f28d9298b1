// Unicode font file builder: header, code table, glyph sizes (raw and
// compressed) and the per-character tables, laid out as KTCommon/UCFontLayout.h
// declares and the reader expects.
//
// Compression: every glyph's stored rows are cut into runs of equal bytes (or
// of equal byte pairs with two value bytes), at most kMaxRun long; the
// distinct {count, value} runs of a size form its dictionary, most frequent
// first, so that frequent runs get the shortest word numbers. Word numbers
// are written as a nibble prefix code with five ranges (limits 8, 12, 14, 15
// and bases 120, 3000, 56760, 978824 for the ranges past the first), glyph
// streams packed back to back, so a glyph may start at a low nibble.
#include "tools/UCFontBuilder.h"

#include "KTCommon/UCFontLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "cli/FontFace.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace tools {

using namespace ucfont;

namespace {

// Runs are cut at this many values, so one dictionary word never covers more than 64 bytes (or 64
// byte pairs with two value bytes).
constexpr int kMaxRun = 64;
constexpr std::uint32_t kLimits[5] = {8, 12, 14, 15, 16};
constexpr std::uint32_t kBases[5] = {0, 120, 3000, 56760, 978824};
// Bytes of the run count in each dictionary entry, also stored in the pack header and used in the
// dictionary size check.
constexpr int kCountWidth = 2;

// Big-endian writers fill bytes already present at `at`; the buffer must be long enough, as they
// do not grow it.
void Put16BE(UcBytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}
void Put24BE(UcBytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 16);
    b[at + 1] = std::uint8_t(v >> 8);
    b[at + 2] = std::uint8_t(v);
}
void Put32BE(UcBytes& b, std::size_t at, std::uint32_t v) {
    Put16BE(b, at, v >> 16);
    Put16BE(b, at + 2, v & 0xFFFF);
}
// Header words and pair records are little-endian, unlike the big-endian table fields.
void Put32LE(UcBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}
// Grows the buffer, unlike the Put writers, for tables built record by record.
void Append16BE(UcBytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

/// One glyph entry: its glyphs by size.
using Entry = const TUcFace*;

/// A nibble writer, high nibble of a byte first.
struct NibbleSink {
    UcBytes bytes;
    // Counts nibbles, not bytes: an even count opens a new byte in its high nibble, an odd one
    // fills the low nibble of the last byte. A glyph's offset is taken from this count, so it is a
    // nibble offset.
    std::size_t count = 0;
    void Put(int v) {
        if (count % 2 == 0)
            bytes.push_back(std::uint8_t((v & 15) << 4));
        else
            bytes.back() |= std::uint8_t(v & 15);
        ++count;
    }
};

/// File builder: tables appended one after another, each pair recorded.
struct FileImage {
    // The header starts zeroed; tables follow it in the order Pair is called.
    UcBytes bytes = UcBytes(kHeaderBytes, 0);
    void Pair(int pair, const UcBytes& table) {
        // Each table starts on a 4-byte boundary; the recorded size excludes the padding.
        while (bytes.size() % 4)
            bytes.push_back(0);
        // Pair `pair` is two words at kPairsOffset + 8 * pair: the table's file offset, then its
        // length.
        Put32LE(bytes, kPairsOffset + 8 * pair, std::uint32_t(bytes.size()));
        Put32LE(bytes, kPairsOffset + 8 * pair + 4, std::uint32_t(table.size()));
        bytes.insert(bytes.end(), table.begin(), table.end());
    }
};

/// The compressed tables of one size: offset table, data and pack header with dictionary.
void CompressSize(int s, const std::vector<Entry>& entries, int valueWidth, UcBytes* offsets,
                  UcBytes* data, UcBytes* pack) {
    using Run = std::pair<std::uint32_t, std::uint32_t>; // {count, value}
    // Runs are kept per entry so the second pass can emit word numbers once the dictionary order
    // is known.
    std::vector<std::vector<Run>> runs(entries.size());
    std::map<Run, std::size_t> frequency;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const TUcGlyph& g = entries[e]->sizes[s];
        // A width above kMaxWidth means no glyph: it adds no runs and, later, no data.
        if (g.width > kMaxWidth)
            continue;
        const UcBytes& r = g.rows;
        const std::size_t step = std::size_t(valueWidth);
        for (std::size_t i = 0; i < r.size();) {
            const std::uint32_t v = valueWidth == 1 ? r[i] : (std::uint32_t(r[i]) << 8 | r[i + 1]);
            std::uint32_t n = 1;
            // Extends the run while the next value is equal, fits in the rows and the run is below
            // kMaxRun. With one value byte, rows 00 00 00 FF give {3, 0x00} and {1, 0xFF}.
            while (n < kMaxRun && i + (n + 1) * step <= r.size() &&
                   (valueWidth == 1 ? r[i + n] == v
                                    : (std::uint32_t(r[i + n * 2]) << 8 | r[i + n * 2 + 1]) == v))
                ++n;
            runs[e].push_back({n, v});
            ++frequency[{n, v}];
            i += n * step;
        }
    }
    std::vector<std::pair<std::size_t, Run>> order;
    for (const auto& [run, n] : frequency)
        order.push_back({n, run});
    // Most frequent runs first; stable sort keeps the map's order, run by count then value, among
    // equal frequencies, so the output is repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Checked before the filler entry below is added: each entry costs kCountWidth plus valueWidth
    // bytes.
    if (order.size() * (kCountWidth + valueWidth) > kMaxDictionaryBytes)
        throw std::runtime_error("compressed size " + std::to_string(kPixelSize[s]) +
                                 " px: dictionary too large");
    std::map<Run, std::uint32_t> word;
    // A run's word number is its rank, so the most frequent run is word 0 and costs one nibble.
    for (std::size_t i = 0; i < order.size(); ++i)
        word[order[i].second] = std::uint32_t(i);
    // The filler is added after word numbers are given out, so no glyph refers to it.
    if (order.empty())
        order.push_back({0, {1, 0}}); // a dictionary of one entry keeps the header valid

    NibbleSink sink;
    // Absent glyphs keep zero in their three offset bytes; only the width byte is set.
    offsets->assign(entries.size() * kOffsetRecord, 0);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const TUcGlyph& g = entries[e]->sizes[s];
        (*offsets)[e * kOffsetRecord] = std::uint8_t(std::min(g.width, 0xFF));
        if (g.width > kMaxWidth)
            continue;
        // The offset field is 24 bits, so the nibble count must be below 2^24 before it is stored.
        if (sink.count >= (1u << 24))
            throw std::runtime_error("compressed glyph data too large");
        Put24BE(*offsets, e * kOffsetRecord + 1, std::uint32_t(sink.count));
        for (const Run& run : runs[e])
            for (int nib : UcWordNibbles(word[run]))
                sink.Put(nib);
    }
    *data = sink.bytes;
    // Read-ahead room: the reader takes twice a glyph's size from its start.
    data->resize(data->size() + 2 * UcGlyphBytes(s), 0);

    pack->assign(kPackTablesOffset, 0);
    (*pack)[0] = 1;           // limit entries: 1 byte
    (*pack)[1] = 5;           // entries of each table
    (*pack)[2] = 4;           // base entries: 4 bytes
    (*pack)[3] = kCountWidth; // h
    // Dictionary entry count, little-endian at byte 4, including the filler when the dictionary
    // was empty.
    Put32LE(*pack, 4, std::uint32_t(order.size()));
    (*pack)[8] = std::uint8_t(valueWidth); // g
    // Five one-byte limits, then five four-byte little-endian bases, matching the table shape
    // written above.
    for (std::uint32_t l : kLimits)
        pack->push_back(std::uint8_t(l));
    for (std::uint32_t b : kBases)
        for (int i = 0; i < 4; ++i)
            pack->push_back(std::uint8_t(b >> (8 * i)));
    // Each entry is its count, low byte first, then its value bytes, in word-number order.
    for (const auto& [n, run] : order) {
        pack->push_back(std::uint8_t(run.first));
        pack->push_back(std::uint8_t(run.first >> 8));
        if (valueWidth == 1) {
            pack->push_back(std::uint8_t(run.second));
        } else {
            // Written high byte first: the second value byte is the first one drawn.
            pack->push_back(std::uint8_t(run.second));
            // For rows AB CD the value is 0xABCD, and the entry holds CD then AB.
            pack->push_back(std::uint8_t(run.second >> 8));
        }
    }
}

// Raw sizes use fixed entries: a width byte, then the glyph's rows. Absent glyphs leave their rows
// zero.
UcBytes RawSize(int s, const std::vector<Entry>& entries) {
    const int entrySize = s == 0 ? kRawEntry12 : s == 1 ? kRawEntry16 : kRawEntry24;
    UcBytes out(entries.size() * entrySize, 0);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const TUcGlyph& g = entries[e]->sizes[s];
        out[e * entrySize] = std::uint8_t(std::min(g.width, 0xFF));
        if (g.width <= kMaxWidth)
            std::copy(g.rows.begin(), g.rows.end(), out.begin() + e * entrySize + 1);
    }
    return out;
}

} // namespace

// BuildUCFont requires each present glyph to hold exactly this many row bytes.
std::size_t UcGlyphBytes(int sizeIndex) {
    return std::size_t(kPixelSize[sizeIndex]) * kRowPitch[sizeIndex];
}

// The first nibble tells the length: 0-7 one nibble, 8-11 two, 12-13 three, 14 four, 15 five. Word
// 10 gives 10 + 120 = 0x82, nibbles {8, 2}; word 72 gives 3072 = 0xC00, nibbles {12, 0, 0}.
std::vector<int> UcWordNibbles(std::uint32_t w) {
    if (w < 8)
        return {int(w)};
    if (w < 72) {
        const std::uint32_t v = w + kBases[1];
        return {int(v >> 4), int(v & 15)};
    }
    if (w < 584) {
        const std::uint32_t v = w + kBases[2];
        return {int(v >> 8), int(v >> 4 & 15), int(v & 15)};
    }
    if (w < 4680) {
        const std::uint32_t v = w + kBases[3];
        return {int(v >> 12), int(v >> 8 & 15), int(v >> 4 & 15), int(v & 15)};
    }
    const std::uint32_t v = w + kBases[4];
    return {int(v >> 16), int(v >> 12 & 15), int(v >> 8 & 15), int(v >> 4 & 15), int(v & 15)};
}

UcBytes BuildUCFont(const TUcFontSource& src) {
    if (src.valueWidth != 1 && src.valueWidth != 2)
        throw std::runtime_error("value width must be 1 or 2");
    // A sorted copy: the direct table is indexed by code and the sorted table lists codes
    // ascending.
    std::vector<TUcCode> codes = src.codes;
    std::sort(codes.begin(), codes.end(),
              [](const TUcCode& a, const TUcCode& b) { return a.code < b.code; });
    std::vector<Entry> entries;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> records; // {mask24, first entry}
    for (TUcCode& c : codes) {
        // Faces go bit 31 first, so entry numbers follow the order the header describes.
        std::sort(c.faces.begin(), c.faces.end(),
                  [](const TUcFace& a, const TUcFace& b) { return a.bit > b.bit; });
        std::uint32_t mask = 0;
        // Index of this code's first glyph entry; its faces take the following entries in order.
        const std::uint32_t first = std::uint32_t(entries.size());
        for (const TUcFace& f : c.faces) {
            if (f.bit < kLastFaceBit || f.bit > kFirstFaceBit)
                throw std::runtime_error("face bit out of range");
            mask |= 1u << f.bit;
            // Every present glyph is checked, even at sizes the file does not store.
            for (int s = 0; s < kSizeCount; ++s)
                if (f.sizes[s].width <= kMaxWidth && f.sizes[s].rows.size() != UcGlyphBytes(s))
                    throw std::runtime_error("glyph rows do not match the size");
            // Entries point into the local `codes`, which is not resized afterwards, so they stay
            // valid until the function returns.
            entries.push_back(&f);
        }
        // A code without faces has no glyph of its own: it is written as absent.
        records.push_back({c.faces.empty() ? kMaskAbsent : mask >> 8, first});
    }

    FileImage file;
    Put32LE(file.bytes, 0, 0x4655); // "UF"
    Put32LE(file.bytes, 4, std::uint32_t(codes.size()));
    Put32LE(file.bytes, 4 * kHdrCodeTypeSize, std::uint32_t(src.codeTypeSize));
    // Header word 3 holds the glyph entry count, which every stored size's entry tables follow.
    Put32LE(file.bytes, 12, std::uint32_t(entries.size()));

    // Code table.
    UcBytes table;
    if (src.sortedTable) {
        // Sorted record: 16-bit code, 24-bit mask, 32-bit first entry, all big-endian.
        table.assign(records.size() * kSortedRecord, 0);
        for (std::size_t i = 0; i < records.size(); ++i) {
            Put16BE(table, i * kSortedRecord, codes[i].code);
            Put24BE(table, i * kSortedRecord + 2, records[i].first);
            Put32BE(table, i * kSortedRecord + 5, records[i].second);
        }
    } else {
        // Direct table spans codes 0 to the highest code; with codes 0x41 and 0x43 it has 0x44
        // records, and 0x42 stays absent.
        const std::size_t n = codes.empty() ? 0 : std::size_t(codes.back().code) + 1;
        table.assign(n * kDirectRecord, 0);
        for (std::size_t c = 0; c < n; ++c)
            Put24BE(table, c * kDirectRecord, kMaskAbsent);
        for (std::size_t i = 0; i < records.size(); ++i) {
            Put24BE(table, codes[i].code * kDirectRecord, records[i].first);
            Put32BE(table, codes[i].code * kDirectRecord + 3, records[i].second);
        }
    }
    file.Pair(kPairCodeTable, table);

    // Glyph sizes.
    for (int s = 0; s < kSizeCount; ++s) {
        // Sizes left out get no pair at all.
        if (!src.sizes[s])
            continue;
        if (s < 2) {
            file.Pair(s == 0 ? kPair12 : kPair16, RawSize(s, entries));
        } else if (s == 2 && src.raw24) {
            // Raw 24 px goes in the data slot of the 24 px triple, with no offset or pack table.
            file.Pair(kPairTriple[2] + 1, RawSize(s, entries));
        } else {
            UcBytes offsets, data, pack;
            CompressSize(s, entries, src.valueWidth, &offsets, &data, &pack);
            file.Pair(kPairTriple[s], offsets);
            file.Pair(kPairTriple[s] + 1, data);
            file.Pair(kPairTriple[s] + 2, pack);
        }
    }

    // Per-character tables.
    if (!src.commonCodes.empty()) {
        // One 16-bit value per code up to the highest; unlisted codes read 0xFFFF.
        UcBytes t(2 * (std::size_t(src.commonCodes.rbegin()->first) + 1), 0xFF);
        for (const auto& [c, v] : src.commonCodes)
            Put16BE(t, 2 * std::size_t(c), v);
        file.Pair(kPairCommonCodes, t);
    }
    if (!src.codeTypes.empty()) {
        const std::size_t size = std::size_t(src.codeTypeSize);
        // Fixed-size records per code up to the highest; a longer record is cut to codeTypeSize, a
        // shorter one zero-padded.
        UcBytes t(size * (std::size_t(src.codeTypes.rbegin()->first) + 1), 0);
        for (const auto& [c, rec] : src.codeTypes)
            std::copy_n(rec.begin(), std::min(rec.size(), size), t.begin() + c * size);
        file.Pair(kPairCodeTypes, t);
    }
    if (!src.sjis.empty()) {
        // Pass 0 builds Shift_JIS to Unicode, pass 1 Unicode to Shift_JIS; the map sorts keys, and
        // emplace keeps a key's first value.
        for (int dir = 0; dir < 2; ++dir) {
            std::map<std::uint16_t, std::uint16_t> m;
            for (const auto& [sj, uc] : src.sjis) {
                if (dir == 0)
                    m.emplace(sj, uc);
                else if (src.ucToSjis.empty())
                    m.emplace(uc, sj); // the first Shift_JIS code of a code point wins
            }
            // A given ucToSjis replaces the derived reverse table entirely.
            if (dir == 1)
                for (const auto& [uc, sj] : src.ucToSjis)
                    m.emplace(uc, sj);
            if (m.size() > kConvMaxRecords)
                throw std::runtime_error("more than 8192 conversion records");
            UcBytes t;
            for (const auto& [k, v] : m) {
                // Each record is key then value, both 16-bit big-endian.
                Append16BE(t, k);
                Append16BE(t, v);
            }
            file.Pair(dir == 0 ? kPairSjisToUc : kPairUcToSjis, t);
        }
    }
    if (!src.replace.empty()) {
        std::size_t longest = 0;
        for (const auto& [c, units] : src.replace)
            longest = std::max(longest, units.size());
        // Records share one size: the code plus room for the longest list and one zero unit after
        // it. A longest list of 3 gives 10 bytes.
        const std::size_t size = 2 + 2 * (longest + 1);
        UcBytes t;
        for (const auto& [c, units] : src.replace) {
            UcBytes rec(size, 0);
            Put16BE(rec, 0, c);
            for (std::size_t i = 0; i < units.size(); ++i)
                Put16BE(rec, 2 + 2 * i, units[i]);
            t.insert(t.end(), rec.begin(), rec.end());
        }
        // The header holds the record count, as the records have no end marker.
        Put32LE(file.bytes, 4 * kHdrReplaceCount, std::uint32_t(src.replace.size()));
        file.Pair(kPairReplace, t);
    }
    if (!src.replaceDirect.empty()) {
        // Head: first code, then unit count, big-endian, with one unit per code after it.
        UcBytes t(4, 0);
        Put16BE(t, 0, src.replaceFirst);
        Put16BE(t, 2, std::uint32_t(src.replaceDirect.size()));
        for (std::uint16_t u : src.replaceDirect)
            Append16BE(t, u);
        file.Pair(kPairReplaceDirect, t);
    }
    if (src.extAttrSize > 0 && !src.extAttrs.empty()) {
        // Record: 16-bit code, then extAttrSize bytes, cut or zero-padded to fit.
        const std::size_t size = 2 + std::size_t(src.extAttrSize);
        UcBytes t;
        for (const auto& [c, rec] : src.extAttrs) {
            UcBytes r(size, 0);
            Put16BE(r, 0, c);
            std::copy_n(rec.begin(), std::min(rec.size(), size - 2), r.begin() + 2);
            t.insert(t.end(), r.begin(), r.end());
        }
        Put32LE(file.bytes, 4 * kHdrExtAttrCount, std::uint32_t(src.extAttrs.size()));
        // The header stores twice the record size, as the code computes it.
        Put32LE(file.bytes, 4 * kHdrExtAttrSize2, std::uint32_t(2 * size));
        file.Pair(kPairExtAttr, t);
    }
    // Pad to a whole block: readers may read a block past the last table.
    file.bytes.resize((file.bytes.size() + 511) / 512 * 512, 0);
    return file.bytes;
}

std::vector<TUcCode> RenderUcCodes(const std::string& fontPath,
                                   const std::vector<std::uint16_t>& codes,
                                   std::uint32_t pointOffset, const std::vector<int>& faces,
                                   const std::array<bool, 6>& sizes,
                                   const std::map<std::uint16_t, std::uint32_t>& points) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        throw std::runtime_error("FreeType cannot start");
    if (std::string why; !files::OpenFontFace(lib, fontPath, &face, &why)) {
        // The library is freed before throwing, since no face was opened.
        FT_Done_FreeType(lib);
        throw std::runtime_error(why);
    }
    std::vector<TUcCode> out;
    for (std::uint16_t code : codes) {
        const auto point = points.find(code);
        const FT_UInt index =
            FT_Get_Char_Index(face, point != points.end() ? point->second : code + pointOffset);
        if (index == 0)
            continue;
        TUcCode c;
        c.code = code;
        // Faces are rendered in the order given; BuildUCFont sorts them by bit later.
        for (int bit : faces) {
            TUcFace f;
            f.bit = bit;
            for (int s = 0; s < kSizeCount; ++s) {
                if (!sizes[s])
                    continue;
                const int px = kPixelSize[s], pitch = kRowPitch[s];
                TUcGlyph& g = f.sizes[s];
                // Rows are filled before loading, so a failed load or render leaves zeroed rows
                // with the default width 0xFF, the no-glyph width.
                g.rows.assign(UcGlyphBytes(s), 0);
                // Set for every size, as the one face is reused across sizes and codes.
                FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
                if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0)
                    continue;
                if (bit != 31 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                    FT_Outline_Embolden(&face->glyph->outline, px * 64 / 16);
                if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
                    continue;
                const FT_Bitmap& bm = face->glyph->bitmap;
                // The baseline sits at 0.86 of the size: 24 px gives 21, and bitmap_top above it
                // gives the first row.
                const int baseline = int(std::lround(px * 0.86));
                const int top = baseline - face->glyph->bitmap_top;
                // A negative left bearing is clamped, moving the glyph right rather than cutting
                // its left columns.
                const int left = std::max(0, int(face->glyph->bitmap_left));
                for (int y = 0; y < int(bm.rows); ++y) {
                    const int row = top + y;
                    if (row < 0 || row >= px)
                        continue;
                    for (int x = 0; x < int(bm.width); ++x) {
                        const int col = left + x;
                        // Pixels past the stored row width are dropped, as are rows outside the
                        // box above.
                        if (col >= pitch * 8)
                            break;
                        // Both bitmaps are 1-bit, most significant bit first; set pixels are ORed
                        // into the glyph's rows.
                        if (bm.buffer[y * bm.pitch + x / 8] & (0x80 >> (x % 8)))
                            g.rows[std::size_t(row) * pitch + col / 8] |=
                                std::uint8_t(0x80 >> (col % 8));
                    }
                }
                // The advance in 26.6 is turned into whole pixels and kept within 1 to the stored
                // row width.
                const int advance = int(face->glyph->advance.x >> 6);
                g.width = std::clamp(advance, 1, pitch * 8);
            }
            c.faces.push_back(std::move(f));
        }
        out.push_back(std::move(c));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> Cp932Pairs() {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == iconv_t(-1))
        return pairs;
    // Lead bytes 0x81-0x9F and 0xE0-0xFC, trail bytes 0x40-0xFC except 0x7F.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        if (lead >= 0xF0 && lead <= 0xF9)
            continue; // the user-defined area: private code points, not stored
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            char in[2] = {char(lead), char(trail)};
            char outBuf[8];
            char* ip = in;
            char* op = outBuf;
            std::size_t il = 2, ol = sizeof outBuf;
            // Resets the converter state so each code converts on its own.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Only conversions producing exactly one UTF-16 unit (two bytes) are kept.
            if (iconv(cd, &ip, &il, &op, &ol) == std::size_t(-1) || ol != sizeof outBuf - 2)
                continue;
            const std::uint16_t u =
                std::uint16_t(std::uint8_t(outBuf[0]) | std::uint8_t(outBuf[1]) << 8);
            // The code is lead then trail: lead 0x82, trail 0xA0 gives 0x82A0.
            pairs.push_back({std::uint16_t(lead << 8 | trail), u});
        }
    }
    iconv_close(cd);
    return pairs;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>>
Cp932Reverse(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    if (cd == iconv_t(-1))
        return out;
    std::map<std::uint16_t, std::uint16_t> seen;
    for (const auto& [sj, uc] : pairs) {
        // Only a code point's first pair is used; later pairs for it are skipped.
        if (seen.count(uc))
            continue;
        // UTF-16LE input: low byte first.
        char in[2] = {char(uc & 0xFF), char(uc >> 8)};
        char outBuf[4];
        char* ip = in;
        char* op = outBuf;
        std::size_t il = 2, ol = sizeof outBuf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::uint16_t code = sj;
        // A two-byte converter result replaces the code from the first pair; otherwise that code
        // stays.
        if (iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && ol == sizeof outBuf - 2)
            code = std::uint16_t(std::uint8_t(outBuf[0]) << 8 | std::uint8_t(outBuf[1]));
        seen[uc] = code;
    }
    iconv_close(cd);
    // The map returns the pairs sorted by code point.
    for (const auto& [uc, sj] : seen)
        out.push_back({uc, sj});
    return out;
}

} // namespace tools
