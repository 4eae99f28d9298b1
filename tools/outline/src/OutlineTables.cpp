// Writers of the per-glyph tables of the outline font: per-glyph indexed tables
// ("RCDT" composite glyphs and any table indexed in blocks of glyphs),
// embedded gray bitmaps ("EBGM" strikes: indexed, by glyph, compressed), glyph
// patch data ("GDHT") and the size sets of a size-adjustment table.
//
// Compressed strikes are written with an all-zero context table: a 0 bit then
// repeats value 0 and every other byte is a literal (1, 1111, eight bits), which
// the reader's general prediction scheme decodes like any other table.
#include <algorithm>

#include "tools/OutlineFontBuilder.h"

using namespace ofmt;

namespace tools {

namespace {

// Length of the all-zero context table in a compressed strike; 68 bytes of header and fields plus
// these 4096 give the 4164 at which the start offsets begin.
constexpr std::uint32_t kContextTableSize = 4096;

// Rounds up to the next multiple of 4 by adding 3 and clearing the two low bits: 5 gives 8, while
// 8 and 0 stay as they are.
std::uint32_t Align4(std::uint32_t v) {
    return (v + 3) & ~3u;
}

// Bits appended most significant first.
struct TBitWriter {
    // Holds one byte per started group of eight bits, so its size is bits rounded up to whole
    // bytes, and the unused tail bits of the last byte stay 0.
    ByteVector bytes;
    std::uint32_t bits = 0;
    // Writes the low count bits of value. A fresh zero byte is appended whenever bits reaches a
    // byte boundary, so Put(0x1F, 5) on an empty writer leaves the byte 0xF8 and bits at 5.
    void Put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= std::uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
    }
};

// Pixels outside the stored rows read as 0, so short, ragged or missing rows are padded with blank
// pixels. Only the low 4 bits of a stored value are kept.
std::uint8_t Pixel(const TGrayImage& image, std::uint32_t row, std::uint32_t column) {
    if (row >= image.rows.size() || column >= image.rows[row].size())
        return 0;
    return std::uint8_t(image.rows[row][column] & 15);
}

// 4-bit pixels, two a byte (the high nibble first), rows x (size + 1) / 2 bytes.
ByteVector PackImage(const TGrayImage& image, std::uint32_t size) {
    // For size 3, perRow is 2 and the image takes 6 bytes. Pixel (row 1, column 2) lands in the
    // high nibble of byte 1 * 2 + 1 = 3, and the low nibble of each row's last byte stays 0.
    const std::uint32_t perRow = (size + 1) / 2;
    ByteVector out(std::size_t(perRow) * size, 0);
    for (std::uint32_t r = 0; r < size; ++r) {
        for (std::uint32_t c = 0; c < size; ++c)
            out[r * perRow + c / 2] |= std::uint8_t(Pixel(image, r, c) << (c % 2 ? 0 : 4));
    }
    return out;
}

ByteVector StrikeHeader(std::uint32_t size, std::uint32_t depth, std::uint32_t bytesPerRow,
                        std::uint32_t rows, TStrikeFormat format, std::uint32_t first,
                        std::uint32_t count) {
    // Eight 32-bit fields in order: size twice, depth, bytes per row, rows, format, first glyph
    // and glyph count, 32 bytes in all.
    ByteVector h(32, 0);
    const std::uint32_t v[8] = {size,  size, depth, bytesPerRow, rows, std::uint32_t(format),
                                first, count};
    for (int k = 0; k < 8; ++k)
        Put32(h, 4 * std::size_t(k), v[k]);
    return h;
}

ByteVector BuildStrike(const TGrayStrike& s) {
    // Sorts a copy by glyph number, so the caller's strike is unchanged and every layout below
    // lists its images in ascending glyph order.
    std::vector<TGrayImage> images = s.images;
    std::sort(images.begin(), images.end(),
              [](const TGrayImage& a, const TGrayImage& b) { return a.glyph < b.glyph; });
    const std::uint32_t perRow = (s.size + 1) / 2;
    const std::uint32_t count = std::uint32_t(images.size());
    ByteVector out;
    if (s.format == TStrikeFormat::ByGlyph) {
        const std::uint32_t first = images.empty() ? 0 : images.front().glyph;
        // Every glyph from the lowest to the highest gets a slot of perRow * size bytes, left
        // blank when the glyph has no image. Glyphs 5 and 8 give first 5, span 4 and glyph 8 in
        // slot 3. No images give first 0 and span 0.
        const std::uint32_t span = images.empty() ? 0 : images.back().glyph - first + 1;
        out = StrikeHeader(s.size, 4, perRow, s.size, s.format, first, span);
        ByteVector slots(std::size_t(span) * perRow * s.size, 0);
        for (const TGrayImage& im : images) {
            const ByteVector packed = PackImage(im, s.size);
            // packed.size() equals perRow * size, the slot length, so (glyph - first) *
            // packed.size() is the start of that glyph's slot.
            std::copy(packed.begin(), packed.end(),
                      slots.begin() + std::ptrdiff_t((im.glyph - first) * packed.size()));
        }
        out.insert(out.end(), slots.begin(), slots.end());
        return out;
    }
    if (s.format == TStrikeFormat::Indexed) {
        // Packed images go back to back in glyph order, followed by count index entries, each
        // holding two 32-bit values: the image's position and its glyph number.
        out = StrikeHeader(s.size, 4, perRow, s.size, s.format, 0, count);
        for (const TGrayImage& im : images) {
            const ByteVector packed = PackImage(im, s.size);
            out.insert(out.end(), packed.begin(), packed.end());
        }
        // Pads the image data to a multiple of 4 bytes counted from the end of the 32-byte header,
        // so the index that follows starts aligned.
        out.resize(32 + Align4(std::uint32_t(out.size()) - 32), 0);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = out.size();
            Put32(out, at, i);
            Put32(out, at + 4, images[i].glyph);
        }
        return out;
    }
    // Compressed with an index: header, index offset, k, context table, start
    // offsets (k + 1), data, then the index.
    out = StrikeHeader(s.size, 4, perRow, s.size, s.format, 0, count);
    // Of bytes 32-67 only the index offset (at 32) and the image count (at 44) are filled. The
    // context table after them stays all zero.
    out.resize(68 + kContextTableSize, 0);
    Put32(out, 44, count);
    const std::uint32_t offsetsAt = 4164;
    // Writes count + 1 start offsets relative to the data: image i spans offset i up to offset i +
    // 1, and the last offset holds the data's total length.
    out.resize(offsetsAt + 4 * (std::size_t(count) + 1), 0);
    ByteVector data;
    for (std::uint32_t i = 0; i < count; ++i) {
        Put32(out, offsetsAt + 4 * i, std::uint32_t(data.size()));
        const ByteVector bits = CompressGrayImage(images[i].rows, s.size);
        data.insert(data.end(), bits.begin(), bits.end());
    }
    Put32(out, offsetsAt + 4 * count, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.resize(Align4(std::uint32_t(out.size())), 0);
    // Aligns the index. Its offset at byte 32 is measured from the end of the header, hence the
    // minus 32.
    Put32(out, 32, std::uint32_t(out.size()) - 32);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = out.size();
        // Index entries are 16-bit: the image's position and its glyph number cut to 16 bits.
        Put16(out, at, std::uint16_t(i));
        Put16(out, at + 2, std::uint16_t(images[i].glyph));
    }
    return out;
}

} // namespace

// Walks the rows two at a time. For each column it joins the upper row's pixel (high nibble) and
// the lower row's pixel (low nibble) into one byte. A 0 byte costs a single 0 bit; any other byte
// costs five 1 bits followed by the byte itself. An odd last row pairs with a blank row through
// Pixel. Example: 0x3A writes 11111 00111010, 13 bits.
ByteVector CompressGrayImage(const std::vector<std::vector<std::uint8_t>>& rows,
                             std::uint32_t columns) {
    TGrayImage image;
    image.rows = rows;
    TBitWriter w;
    const std::uint32_t count = std::uint32_t(rows.size());
    for (std::uint32_t pair = 0; pair < (count + 1) / 2; ++pair) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            const std::uint32_t v =
                std::uint32_t(Pixel(image, 2 * pair, c) << 4 | Pixel(image, 2 * pair + 1, c));
            if (v == 0) {
                w.Put(0, 1);
            } else {
                w.Put(0x1F, 5);
                w.Put(v, 8);
            }
        }
    }
    return w.bytes;
}

ByteVector IndexedGlyphTable(ByteVector t, std::uint32_t indexAt, std::uint32_t per,
                             const std::vector<std::optional<ByteVector>>& records) {
    // Groups the records into blocks of per glyphs, rounded up: 300 records at 128 per block make
    // 3 blocks. No records make no blocks, and t comes back at least indexAt bytes long.
    const std::uint32_t blocks = std::uint32_t((records.size() + per - 1) / per);
    // Reserves the block offset slots at indexAt before any block is appended; max keeps a header
    // that is already longer.
    t.resize(std::max<std::size_t>(t.size(), indexAt + 4 * std::size_t(blocks)), 0);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        t.resize(Align4(std::uint32_t(t.size())), 0);
        // Each block starts on a 4-byte boundary, and its offset from the table start is stored in
        // slot b.
        const std::uint32_t block = std::uint32_t(t.size());
        Put32(t, indexAt + 4 * b, block);
        // Each block holds per 16-bit entries, then the records' bytes. An entry is its record's
        // offset from the block start, so with 128 per block the first present record sits at 256.
        // Absent, empty and past-the-end glyphs get 0x7FFF.
        ByteVector entries(2 * std::size_t(per), 0);
        ByteVector data;
        for (std::uint32_t k = 0; k < per; ++k) {
            const std::size_t g = std::size_t(b) * per + k;
            if (g >= records.size() || !records[g] || records[g]->empty()) {
                Put16(entries, 2 * k, 0x7FFF);
                continue;
            }
            Put16(entries, 2 * k, std::uint16_t(entries.size() + data.size()));
            data.insert(data.end(), records[g]->begin(), records[g]->end());
        }
        t.insert(t.end(), entries.begin(), entries.end());
        t.insert(t.end(), data.begin(), data.end());
    }
    return t;
}

ByteVector
CompositeGlyphTable(const std::vector<std::optional<std::vector<TCompositeGlyphPart>>>& glyphs) {
    // Builds one record per glyph and leaves no record for nullopt. A record is a zero 16-bit
    // word, the flags word and the part count byte, then for each part its 16-bit glyph and the
    // offsets the flags call for.
    std::vector<std::optional<ByteVector>> records;
    for (const auto& parts : glyphs) {
        if (!parts) {
            records.emplace_back();
            continue;
        }
        // offsets is set when any part moves; bytes stays true while every offset fits a signed
        // byte. An empty part list gives flags 0 and a 5-byte record, which still counts as
        // present.
        bool offsets = false, bytes = true;
        for (const TCompositeGlyphPart& p : *parts) {
            offsets = offsets || p.dx != 0 || p.dy != 0;
            bytes = bytes && p.dx >= -128 && p.dx <= 127 && p.dy >= -128 && p.dy <= 127;
        }
        // Glyph numbers only; signed-byte offsets; or 16-bit offsets.
        const std::uint16_t flags = !offsets ? 0 : bytes ? 2 : 6;
        ByteVector r(5, 0);
        Put16(r, 2, flags);
        r[4] = std::uint8_t(parts->size());
        for (const TCompositeGlyphPart& p : *parts) {
            const std::size_t at = r.size();
            Put16(r, at, p.glyph);
            if (flags == 2) {
                // Signed bytes are stored in two's complement, so dy -2 becomes 0xFE. A part at
                // glyph 10 with offsets 3, -2 makes a record of 5 + 4 = 9 bytes.
                Put8(r, at + 2, std::uint8_t(p.dx));
                Put8(r, at + 3, std::uint8_t(p.dy));
            } else if (flags == 6) {
                Put16(r, at + 2, std::uint16_t(p.dx));
                Put16(r, at + 4, std::uint16_t(p.dy));
            }
        }
        records.push_back(std::move(r));
    }
    // Uses a 24-byte header, with the block index right after it and 128 glyphs per block.
    return IndexedGlyphTable(TableBytes(kTables[kTblRCDT].tag, 24), 24, 128, records);
}

ByteVector
EmbeddedBitmapTable(const std::vector<TGrayStrike>& strikes,
                    const std::vector<std::uint8_t>& grayMap,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& baselines) {
    ByteVector t = TableBytes(kTables[kTblEBGM].tag, 12);
    // The gray map is written only when it has exactly 16 entries, after the tag 0xFFFFFFFF; a map
    // of any other size is left out.
    if (grayMap.size() == 16) {
        Put32(t, t.size(), 0xFFFFFFFFu);
        t.insert(t.end(), grayMap.begin(), grayMap.end());
    }
    if (!baselines.empty()) {
        // Baselines follow the tag 0xFFFFFFFE, as a count and then (ySize, row) pairs.
        Put32(t, t.size(), 0xFFFFFFFEu);
        Put32(t, t.size(), std::uint32_t(baselines.size()));
        for (const auto& [ySize, row] : baselines) {
            Put32(t, t.size(), ySize);
            Put32(t, t.size(), row);
        }
    }
    Put32(t, t.size(), std::uint32_t(strikes.size()));
    const std::size_t offsetsAt = t.size();
    t.resize(offsetsAt + 4 * strikes.size(), 0);
    for (std::size_t i = 0; i < strikes.size(); ++i) {
        // Each strike starts 4-aligned, and its offset from the table start goes in the array.
        t.resize(Align4(std::uint32_t(t.size())), 0);
        Put32(t, offsetsAt + 4 * i, std::uint32_t(t.size()));
        const ByteVector s = BuildStrike(strikes[i]);
        t.insert(t.end(), s.begin(), s.end());
    }
    return t;
}

ByteVector GlyphPatchTable(const std::vector<TPatchSet>& sets) {
    constexpr std::uint32_t kRecordSize = 16;
    // Sizes the header and one 16-byte record per set up front; each set's index and block are
    // appended after them.
    ByteVector t = TableBytes(kTables[kTblGDHT].tag, kGdhtRecords + kRecordSize * sets.size());
    Put32(t, kGdhtVersion, 1);
    Put32(t, kGdhtCount, std::uint32_t(sets.size()));
    Put32(t, kGdhtRecSize, kRecordSize);
    std::uint32_t largest = 1;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const TPatchSet& s = sets[i];
        // A set with no data still covers one glyph with empty data, so count is at least 1.
        // firstGlyph 100 with 3 entries gives last glyph 102.
        const std::uint32_t count = std::uint32_t(std::max<std::size_t>(s.data.size(), 1));
        const std::size_t rec = kGdhtRecords + kRecordSize * i;
        Put16(t, rec, s.ySize);
        Put16(t, rec + 2, s.xSize);
        Put16(t, rec + 4, s.firstGlyph);
        Put16(t, rec + 6, std::uint16_t(s.firstGlyph + count - 1));
        Put16(t, rec + 8, std::uint16_t(count));
        // One block holding every glyph: its offset, the start/end pairs, the data.
        t.resize(Align4(std::uint32_t(t.size())), 0);
        const std::uint32_t index = std::uint32_t(t.size());
        Put32(t, rec + 12, index);
        // The index holds a single 32-bit offset, 4, from the index to its only block.
        Put32(t, index, 4);
        const std::uint32_t block = index + 4;
        // The block opens with count + 1 16-bit start offsets from the block start, and the data
        // follows right after them. With 3 glyphs the first data begins at 8, and the last offset
        // marks the end of the data.
        std::uint32_t at = 2 * (count + 1);
        t.resize(block + at, 0);
        for (std::uint32_t g = 0; g < count; ++g) {
            Put16(t, block + 2 * g, std::uint16_t(at));
            if (g < s.data.size()) {
                t.insert(t.end(), s.data[g].begin(), s.data[g].end());
                at += std::uint32_t(s.data[g].size());
                // largest, at least 1, is the longest single glyph patch over all sets, and it is
                // written to the buffer size field.
                largest = std::max<std::uint32_t>(largest, std::uint32_t(s.data[g].size()));
            }
        }
        Put16(t, block + 2 * count, std::uint16_t(at));
    }
    Put32(t, kGdhtBufSize, largest);
    return t;
}

ByteVector SizeSetTable(const std::vector<std::uint32_t>& xSizes,
                        const std::vector<std::uint32_t>& ySizes) {
    // Writes a 92-byte size-adjustment header that holds no programs; bytes 24-27 stay zero.
    ByteVector t = TableBytes(kTables[kTblKJHT].tag, 92);
    Put32(t, kKjhtVersion, kKjhtVersionValue);
    // Sets the glyph range to first 1 and last 0, so no glyph falls inside it.
    Put32(t, 16, 1); // no glyph has a program: first above last
    Put32(t, 20, 0);
    // Fills two 32-byte bitmaps of sizes 0-255, x sizes from byte 28 and y sizes from byte 60.
    // Size s sets bit s % 8 of byte s / 8, so size 12 sets 0x10 in byte 29. Sizes 0 and above 255
    // are dropped.
    for (std::uint32_t s : xSizes) {
        if (s >= 1 && s <= 255)
            t[28 + s / 8] |= std::uint8_t(1 << (s % 8));
    }
    for (std::uint32_t s : ySizes) {
        if (s >= 1 && s <= 255)
            t[60 + s / 8] |= std::uint8_t(1 << (s % 8));
    }
    return t;
}

} // namespace tools
