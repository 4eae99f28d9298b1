// Per-glyph readers of the glyph driver: the bitmap tuning record (variants,
// dots, weights, given metrics), "GBLT" weight groups and the bold-offset
// switch, "GADJ" gray adjustment bytes, "MHNT" 1-bit hint data and its parse,
// the "RCDT" composite record with its "LCHT" layer record, and the glyph
// patch data of "GDHT" with its parse and the point, contour and hidden-contour
// lists applied to an assembled outline.
//
// Every table is read through the engine's bounded reads, and every list is
// filled only up to its capacity: a record that names more than a list holds
// is refused with an error instead of being written past the list.
#include <algorithm>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "FontShared.h"

using namespace ofmt;

namespace {

using ofont::Components;

// Limit on weight groups that can be claimed for one glyph; ClaimGroup refuses the next distinct
// component once groupCount reaches it.
constexpr int kMaxClaims = 27;

// The u32 block offset of a glyph in an index at table + at (blocks of per
// glyphs), then the glyph's u16 record offset; the record's position, or 0.
std::uint32_t IndexedRecord(TFontEngine* e, std::uint32_t table, std::uint32_t at,
                            std::uint32_t per, std::uint32_t glyph) {
    // A table position of 0 means the table is absent, so no glyph has a record.
    if (table == 0)
        return 0;
    // Blocks hold per glyphs each: with per = 256, glyph 600 reads the block offset at table + at
    // + 8, and kAbsent there means the whole block has no records.
    const std::uint32_t block = FontU32(e, table + at + (glyph / per) * 4);
    if (block == kAbsent)
        return 0;
    // Within the block, glyph 600 takes slot 600 % 256 = 88, the u16 at block + 176; 0x7FFF in a
    // slot marks a glyph without a record.
    const std::uint32_t entry = FontU16(e, table + block + (glyph % per) * 2);
    if (entry == 0x7FFF)
        return 0;
    // Both offsets are relative to the table start, so the record sits at table + block + entry.
    return table + block + entry;
}

// Claims component c's (from 1) weight group: its index, or -14 past 27 claims.
int ClaimGroup(TFontEngine* e, std::uint32_t c) {
    TGlyphData& d = e->data;
    // Callers treat any negative result other than kErrGroups as "no group", so the entry is read
    // but changes nothing.
    if (c == 0 || c > std::uint32_t(kMaxComponents))
        return -1; // no such component: the entry changes nothing
    TGlyphComponent& comp = Components(e)[c - 1];
    // A group byte of 255 means unclaimed; a component claims at most once, and later calls return
    // the same index.
    if (comp.group != 255)
        return comp.group;
    // A refused claim leaves groupCount and the component's group byte unchanged.
    if (d.groupCount >= kMaxClaims)
        return kErrGroups;
    TWeightGroup& g = d.groups[d.groupCount];
    // Zeroed weights mean "not set yet"; ReadWeightGroups fills only strokes whose three weights
    // are still zero.
    std::memset(&g, 0, sizeof g);
    // -1 marks that the group has no replacement until a kind 10 or 25 entry sets one.
    g.replacement = -1;
    comp.group = std::uint8_t(d.groupCount);
    // Returns the new index, then advances the count.
    return d.groupCount++;
}

} // namespace

// Finds the byte range of glyph i in a table at G: a u16 offset per glyph from first, added to a
// u32 base of its 64-glyph block (i >> 6); the record ends where the next present glyph starts, or
// at the next block's base.
bool GlyphTableExtent(TFontEngine* e, std::uint32_t G, std::uint32_t first, std::uint32_t last,
                      std::uint32_t i, std::uint32_t* start, std::uint32_t* end) {
    auto offset = [&](std::uint32_t j) { return FontU16(e, G + kGlyphOffsets + 2 * (j - first)); };
    auto block = [&](std::uint32_t k) { return FontU32(e, G + kGlyphBlocks + 4 * (k & 1023)); };
    // Glyphs outside first..last, or whose offset is kGlyphMissing, have no record.
    if (i < first || i > last || offset(i) == kGlyphMissing)
        return false;
    *start = G + block(i >> 6) + offset(i);
    *end = G + block((i >> 6) + 1);
    // The scan stops at the first later glyph that is present, even one in the next block; a
    // missing glyph in the next block stops it with end left at that block's base. For i == last
    // the loop is skipped and end is the next block's base.
    for (std::uint32_t j = i + 1; i != last && j <= last; ++j) {
        if (offset(j) != kGlyphMissing) {
            *end = G + block(j >> 6) + offset(j);
            break;
        }
        if ((j >> 6) != (i >> 6))
            break;
    }
    return true;
}

// Reads the glyph's tuning record into rec, picks the section for the used size and walks its
// entries of component byte, kind byte and payload. Returns 0, or a negative error from the length
// check or a group claim. With measureOnly set, groups are not claimed and dots are not stored,
// but the metric kinds 22, 23 and 24 are still written.
int ReadTuningRecord(TFontEngine* e, std::uint32_t glyph, bool measureOnly) {
    TFaceRecord* f = e->current;
    TGlyphData& d = e->data;
    TGlyphState& gs = e->glyph;
    std::uint32_t start, end;
    // An absent table, a glyph without a record or an empty range all return 0 with nothing
    // changed.
    if (f->tuningTable == 0 ||
        !GlyphTableExtent(e, f->tuningBlocks - kGlyphBlocks, f->tuningFirst, f->tuningLast, glyph,
                          &start, &end) ||
        end <= start)
        return 0;
    // The length is checked before FontRead so the record never overruns the local buffer.
    if (end - start > kMaxGlyphRecord)
        return kErrRecordLong;
    std::uint8_t rec[kMaxGlyphRecord];
    const std::uint32_t size = end - start;
    FontRead(e, start, size, rec);
    // In a non-zero render mode, sections are keyed by size + 128 and compared on the low byte:
    // usedY 20 looks for 148.
    const std::uint32_t add = f->renderMode == 0 ? 0 : 128;
    const std::uint32_t wantY = std::uint32_t(f->usedY) + add,
                        wantX = std::uint32_t(f->usedX) + add;
    // The first section of the used size, or one marked (255, 255).
    std::uint32_t pos = 0, sectionEnd = 0;
    bool found = false;
    // Each section is y, x, a byte count n and n bytes; the first section matching the used size
    // or marked (255, 255) wins, in record order, and sectionEnd is clipped to the record size.
    while (pos + 3 <= size) {
        const std::uint32_t y = rec[pos], x = rec[pos + 1], n = rec[pos + 2];
        if ((y == (wantY & 0xFF) && x == (wantX & 0xFF)) || (y == 255 && x == 255)) {
            found = true;
            sectionEnd = std::min(size, pos + 3 + n);
            pos += 3;
            break;
        }
        pos += 3 + n;
    }
    if (!found)
        return 0;
    // All reads check against sectionEnd, so entries never run into the next section.
    auto has = [&](std::uint32_t n) { return pos + n <= sectionEnd; };
    auto u8 = [&]() { return std::uint32_t(rec[pos++]); };
    auto u16 = [&]() {
        const std::uint32_t v = rec[pos] | rec[pos + 1] << 8;
        pos += 2;
        return v;
    };
    // Only kErrGroups is passed on; for measureOnly or an unknown component, group stays null and
    // the entry's bytes are still consumed.
    auto claim = [&](std::uint32_t c, TWeightGroup** group) -> int {
        *group = nullptr;
        if (measureOnly)
            return 0;
        const int k = ClaimGroup(e, c);
        if (k == kErrGroups)
            return k;
        if (k >= 0)
            *group = &d.groups[k];
        return 0;
    };
    // Per-part direction pairs of a type-11 variant.
    auto partCodes = [&](TWeightGroup* group) {
        if (!has(1))
            return false;
        const std::uint32_t n = u8();
        if (!has(2 * n))
            return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t part = u8(), code = u8();
            // Part numbers at or beyond kGroupParts are consumed but dropped.
            if (group != nullptr && part < std::uint32_t(kGroupParts))
                group->partCode[part] = std::uint8_t(code);
        }
        // The type becomes 11 only after the whole part list has been read.
        if (group != nullptr)
            group->type = 11;
        return true;
    };
    // The dot lists are shared by all components and filled up to kMaxDots; further pairs are
    // consumed and dropped, which keeps the position in step.
    auto dots = [&](TDot* list, std::int32_t* count) {
        if (!has(1))
            return false;
        const std::uint32_t n = u8();
        if (!has(2 * n))
            return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint8_t x = std::uint8_t(u8()), y = std::uint8_t(u8());
            if (!measureOnly && *count < kMaxDots)
                list[(*count)++] = {x, y};
        }
        return true;
    };
    // A truncated payload breaks out, keeping everything read before it, and the function still
    // returns 0.
    while (has(2)) {
        const std::uint32_t c = u8(), kind = u8();
        TWeightGroup* group = nullptr;
        bool ok = true;
        // Kinds 0 to 9 are codes in themselves and carry no payload.
        if (kind <= 9) {
            if (const int r = claim(c, &group); r < 0)
                return r;
            if (group != nullptr)
                group->code = std::uint8_t(kind);
        } else if (kind == 10 || kind == 25) {
            // Kind 10 carries a 16-bit replacement and kind 25 a 32-bit one, little-endian,
            // followed by a type byte that has(width + 1) already covers; bytes 34 12 give 0x1234.
            const std::uint32_t width = kind == 10 ? 2 : 4;
            if (!has(width + 1))
                break;
            std::uint32_t replacement = u16();
            if (width == 4)
                replacement |= u16() << 16;
            if (const int r = claim(c, &group); r < 0)
                return r;
            if (group != nullptr)
                group->replacement = std::int32_t(replacement);
            const std::uint32_t type = u8();
            // Type 0 keeps the group's code; type 11 is followed by a part-code list.
            if (type == 11)
                ok = partCodes(group);
            else if (type != 0 && group != nullptr)
                group->code = std::uint8_t(type);
        } else if (kind == 11) {
            if (const int r = claim(c, &group); r < 0)
                return r;
            ok = partCodes(group);
        } else if (kind == 12) {
            ok = dots(d.setDots, &d.setDotCount);
        } else if (kind == 13) {
            ok = dots(d.clearDots, &d.clearDotCount);
        } else if (kind == 14) {
            if (!has(4))
                break;
            if (const int r = claim(c, &group); r < 0)
                return r;
            // The three base weights go to stroke 0, scaled by 256, and are written before the
            // override list is checked; each override is a stroke number followed by its three
            // weights.
            const std::uint32_t w1 = u8(), w2 = u8(), w3 = u8(), n = u8();
            if (group != nullptr) {
                group->weight[0][0] = std::int32_t(w1 * 256);
                group->weight[1][0] = std::int32_t(w2 * 256);
                group->weight[2][0] = std::int32_t(w3 * 256);
            }
            if (!has(4 * n))
                break;
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t s = u8(), a = u8(), b = u8(), v = u8();
                // Overrides for strokes at or beyond kGroupStrokes are consumed but dropped.
                if (group != nullptr && s < std::uint32_t(kGroupStrokes)) {
                    group->weight[0][s] = std::int32_t(a * 256);
                    group->weight[1][s] = std::int32_t(b * 256);
                    group->weight[2][s] = std::int32_t(v * 256);
                }
            }
        } else if (kind == 19) {
            if (!has(2))
                break;
            if (const int r = claim(c, &group); r < 0)
                return r;
            const std::uint8_t t0 = std::uint8_t(u8()), t1 = std::uint8_t(u8());
            if (group != nullptr) {
                group->tuning[0] = t0;
                group->tuning[1] = t1;
            }
        } else if (kind == 20) {
            if (!has(1))
                break;
            if (const int r = claim(c, &group); r < 0)
                return r;
            const std::uint32_t n = u8();
            if (!has(3 * n))
                break;
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint8_t p = std::uint8_t(u8()), v1 = std::uint8_t(u8()),
                                   v2 = std::uint8_t(u8());
                // Kind 20 triples fill the point lists up to kGroupPoints; the rest are consumed
                // and dropped.
                if (group != nullptr && group->pointCount < kGroupPoints) {
                    group->point[group->pointCount] = p;
                    group->value1[group->pointCount] = v1;
                    group->value2[group->pointCount++] = v2;
                }
            }
        } else if (kind == 22) {
            if (!has(2))
                break;
            // Stored; the metrics step recomputes them (no metrics-given switch).
            gs.leftBearing = std::int32_t(u8());
            gs.advance = std::int32_t(u8());
        } else if (kind == 23) {
            if (!has(6))
                break;
            // Kind 23 gives signed little-endian 16-bit bearing, advance and top, and, unlike kind
            // 22, sets metricsGiven.
            gs.leftBearing = std::int16_t(u16());
            gs.advance = std::int16_t(u16());
            gs.top = std::int16_t(u16());
            gs.metricsGiven = true;
        } else if (kind == 24) {
            if (!has(4))
                break;
            // Kind 24 is not tied to a component, so it claims no group and ignores c.
            d.offsetWords[0] = std::uint16_t(u16());
            d.offsetWords[1] = std::uint16_t(u16());
        } else if (kind == 26) {
            if (!has(1))
                break;
            if (const int r = claim(c, &group); r < 0)
                return r;
            // Kind 26 keeps the switch byte in the group, then skips 4 more bytes when it is 10
            // and 6 otherwise.
            const std::uint32_t sw = u8();
            if (group != nullptr)
                group->switchByte = std::uint8_t(sw);
            const std::uint32_t rest = sw == 10 ? 4 : 6;
            if (!has(rest))
                break;
            pos += rest;
        } else {
            break; // a kind of unknown length ends the record
        }
        // A dot or part list that runs past the section also ends the record.
        if (!ok)
            break;
    }
    return 0;
}

// Returns 1 when the glyph's GBLT record has a kind-2 entry with its flag set. A header byte with
// bit 7 set is itself the only entry, kind in bits 4 to 6 and flag in bit 3; h = 0xA8 gives kind 2
// with the flag, so 1. Otherwise the low 6 bits count u16 entries with kind in bits 12 to 14 and
// flag 0x800.
int ReadBoldOffset(TFontEngine* e, std::uint32_t glyph) {
    const TFaceRecord* f = e->current;
    const std::uint32_t rec = IndexedRecord(e, f->table[kTblGBLT], 12, 256, glyph);
    if (rec == 0)
        return 0;
    const std::uint32_t h = FontU8(e, rec);
    if (h & 0x80)
        return ((h >> 4) & 7) == 2 && (h & 8) ? 1 : 0;
    for (std::uint32_t k = 0; k < (h & 0x3F); ++k) {
        const std::uint32_t v = FontU16(e, rec + 1 + 2 * k);
        if (((v >> 12) & 7) == 2 && (v & 0x800))
            return 1;
    }
    return 0;
}

// Walks the same GBLT entries as ReadBoldOffset: a flagged kind-2 entry sets boldOffset even when
// measuring, and each kind-1 entry names a component (bits 6 to 11), a stroke (bits 2 to 5) and a
// weight class (bits 0 to 1, passed as 1 to 4) whose weights StrokeWeights computes for the used
// size.
int ReadWeightGroups(TFontEngine* e, std::uint32_t glyph, bool measureOnly) {
    TFaceRecord* f = e->current;
    TGlyphData& d = e->data;
    const std::uint32_t rec = IndexedRecord(e, f->table[kTblGBLT], 12, 256, glyph);
    if (rec == 0)
        return 0;
    const std::uint32_t h = FontU8(e, rec);
    // The packed one-byte form carries no kind-1 entries.
    if (h & 0x80)
        return 0;
    for (std::uint32_t k = 0; k < (h & 0x3F); ++k) {
        const std::uint32_t v = FontU16(e, rec + 1 + 2 * k);
        const std::uint32_t kind = (v >> 12) & 7;
        if (kind == 2 && (v & 0x800))
            d.boldOffset = true;
        if (kind != 1 || measureOnly)
            continue;
        // Component 0 or one beyond kMaxComponents yields -1 and the entry is skipped.
        const int index = ClaimGroup(e, (v >> 6) & 0x3F);
        if (index == kErrGroups)
            return index;
        if (index < 0)
            continue;
        TWeightGroup& g = d.groups[index];
        const std::uint32_t stroke = (v >> 2) & 15;
        // Weights already set, such as by a kind-14 tuning entry for the same group, are kept.
        if (g.weight[0][stroke] != 0 || g.weight[1][stroke] != 0 || g.weight[2][stroke] != 0)
            continue;
        std::int32_t w[3];
        if (const int r = StrokeWeights(e, f, int(v & 3) + 1, f->usedY, f->usedX, w); r < 0)
            return r;
        for (int j = 0; j < 3; ++j)
            g.weight[j][stroke] = w[j];
    }
    return 0;
}

// Copies the glyph's GADJ bytes into d.grayAdjust; the count is reset first so every early return
// leaves no data.
int ReadGrayAdjust(TFontEngine* e, std::uint32_t glyph) {
    const TFaceRecord* f = e->current;
    TGlyphData& d = e->data;
    d.grayAdjustCount = 0;
    const std::uint32_t t = f->table[kTblGADJ];
    if (t == 0)
        return 0;
    // The version is assembled big-endian from bytes 4 to 7, and tables below 0x02000000 are
    // ignored.
    const std::uint32_t version =
        FontU8(e, t + 4) << 24 | FontU8(e, t + 5) << 16 | FontU8(e, t + 6) << 8 | FontU8(e, t + 7);
    if (version < 0x02000000u)
        return 0;
    const std::uint32_t n = FontU32(e, t + 16);
    // The count at t + 16 places a check word, which must be 1, and the record header; counts
    // above 0xFFFFFF are refused, which keeps 28 * n and 44 * n within 32 bits.
    if (n > 0xFFFFFF || FontU32(e, t + 20 + 28 * n) != 1)
        return 0;
    const std::uint32_t rec = t + 24 + 44 * n;
    // The header holds the first and last glyph, offsets of a byte index and of the data, then
    // from rec + 16 a u32 base for each 16-glyph group.
    const std::uint32_t first = FontU32(e, rec), last = FontU32(e, rec + 4);
    const std::uint32_t index = rec + FontU32(e, rec + 8), data = rec + FontU32(e, rec + 12);
    if (glyph < first || glyph > last)
        return 0;
    // A glyph starts at its 16-glyph group's base plus its own byte offset: with first 0, glyph 37
    // uses the base at rec + 24 and the byte at index + 37.
    auto startOf = [&](std::uint32_t g) {
        return data + FontU32(e, rec + 16 + 4 * (g / 16 - first / 16)) +
               FontU8(e, index + g - first);
    };
    // The length runs to the next glyph's start.
    const std::uint32_t start = startOf(glyph), end = startOf(glyph + 1);
    // Computed in 64 bits so an end before the start gives a negative length instead of wrapping.
    const std::int64_t length = std::int64_t(end) - std::int64_t(start);
    if (length > kMaxGrayAdjust)
        return kErrGrayAdjust;
    if (length <= 0)
        return 0;
    FontRead(e, start, std::uint32_t(length), d.grayAdjust);
    d.grayAdjustCount = std::int32_t(length);
    return 0;
}

// The MHNT record is a u16 byte count followed by that many bytes, copied into d.monoHint for
// ParseMonoHints; a count above kMaxMonoHint is refused before reading.
int ReadMonoHintData(TFontEngine* e, std::uint32_t glyph) {
    const TFaceRecord* f = e->current;
    TGlyphData& d = e->data;
    d.monoHintLength = 0;
    const std::uint32_t rec = IndexedRecord(e, f->table[kTblMHNT], 16, 256, glyph);
    if (rec == 0)
        return 0;
    const std::uint32_t n = FontU16(e, rec);
    if (n > std::uint32_t(kMaxMonoHint))
        return kErrRecordLong;
    FontRead(e, rec + 2, n, d.monoHint);
    d.monoHintLength = std::int32_t(n);
    return 0;
}

// Returns 1 for a parsed record, 0 when it is too short to hold a kind, or a negative error; h is
// zeroed first, so on failure valid stays false while fields read so far remain. Layout from
// offset 2: kind, extra bytes, stroke count, strokes, then a trailer byte and tagged lists.
int ParseMonoHints(const std::uint8_t* data, std::int32_t length, TMonoHints* h) {
    std::memset(h, 0, sizeof *h);
    h->selected = -1;
    std::int32_t pos = 2;
    auto has = [&](std::int32_t n) { return pos + n <= length; };
    // A buffer of 2 bytes or fewer is not an error, but h->valid stays false.
    if (!has(1))
        return 0;
    h->kind = data[pos++];
    // Kinds 53 and 57 carry 4 extra bytes, the other kinds from 51 to 56 carry 2, and all others
    // none; kind 55 gives 2.
    const std::int32_t extra = (h->kind == 53 || h->kind == 57)   ? 4
                               : (h->kind >= 51 && h->kind <= 57) ? 2
                                                                  : 0;
    if (!has(extra + 1))
        return kErrRecordEmpty;
    std::memcpy(h->extra, data + pos, std::size_t(extra));
    pos += extra;
    const std::uint32_t strokes = data[pos++];
    // With no strokes the record is valid at once; the trailer and lists are not read.
    if (strokes == 0) {
        h->valid = true;
        return 1;
    }
    // Counts are checked against the array sizes (8 strokes, 8 ops, 63 lists, 10 list bytes)
    // before anything is written.
    if (strokes > 8)
        return kErrRecordLong;
    h->strokeCount = std::uint8_t(strokes);
    for (std::uint32_t s = 0; s < strokes; ++s) {
        TMonoHintStroke& st = h->strokes[s];
        if (!has(4))
            return kErrRecordEmpty;
        // Each stroke header is part, size limit, one byte not kept, and the sub-entry count.
        st.part = data[pos];
        st.sizeLimit = data[pos + 1];
        const std::uint32_t subs = data[pos + 3];
        pos += 4;
        if (subs > 8)
            return kErrRecordLong;
        st.subCount = std::uint8_t(subs);
        for (std::uint32_t k = 0; k < subs; ++k) {
            if (!has(1))
                return kErrRecordEmpty;
            const std::uint8_t op = data[pos++];
            std::int32_t operands = 0;
            switch (op) {
            case 1:
            case 2:
            case 4:
            case 5:
            case 11:
                operands = 3;
                break;
            case 3:
            case 14:
            case 88:
                operands = 2;
                break;
            case 6:
            case 8:
            case 9:
            case 19:
                operands = 4;
                break;
            case 10:
            case 15:
            case 16:
            case 17:
            case 18:
            case 99:
                operands = 1;
                break;
            case 31:
            case 32:
                operands = 5;
                break;
            // An unknown op takes no operands but is still stored.
            default:
                break;
            }
            if (!has(operands))
                return kErrRecordEmpty;
            st.op[k] = op;
            std::memcpy(st.operand[k], data + pos, std::size_t(operands));
            pos += operands;
        }
    }
    if (!has(2))
        return kErrRecordEmpty;
    h->trailer = data[pos];
    const std::uint32_t lists = data[pos + 1];
    pos += 2;
    if (lists > 63)
        return kErrRecordLong;
    h->listCount = std::uint8_t(lists);
    for (std::uint32_t l = 0; l < lists; ++l) {
        if (!has(2))
            return kErrRecordEmpty;
        TMonoHintList& list = h->lists[l];
        list.tag = data[pos];
        const std::uint32_t n = data[pos + 1];
        pos += 2;
        if (n > 10)
            return kErrRecordLong;
        if (!has(std::int32_t(n)))
            return kErrRecordEmpty;
        list.count = std::uint8_t(n);
        std::memcpy(list.bytes, data + pos, n);
        pos += std::int32_t(n);
    }
    h->valid = true;
    return 1;
}

// Returns kErrNoComposite when the RCDT table is absent, 1 with the record position when the glyph
// has one, and 0 otherwise; position is 0 in both non-1 cases.
int FindCompositeRecord(TFontEngine* e, std::uint32_t glyph, std::uint32_t* position) {
    const TFaceRecord* f = e->current;
    *position = 0;
    if (f->table[kTblRCDT] == 0)
        return kErrNoComposite;
    *position = IndexedRecord(e, f->table[kTblRCDT], 24, 128, glyph);
    return *position != 0 ? 1 : 0;
}

// Copies a fixed kMaxLayerRecord bytes of the glyph's LCHT record and keeps it only when its kind
// suits the render mode (0 mono, 1 gray, 2 both) and the used sizes fall in its ranges, read from
// bytes 5 to 8 for mono and 10 to 13 for gray.
int ReadLayerRecord(TFontEngine* e, std::uint32_t glyph) {
    const TFaceRecord* f = e->current;
    TGlyphData& d = e->data;
    d.layerLength = 0;
    const std::uint32_t t = f->table[kTblLCHT];
    // Glyphs outside the range stored at t + 16 and t + 20 have no record.
    if (t == 0 || glyph < FontU32(e, t + 16) || glyph > FontU32(e, t + 20))
        return 0;
    const std::uint32_t rec = IndexedRecord(e, t, 24, 256, glyph);
    if (rec == 0)
        return 0;
    FontRead(e, rec, kMaxLayerRecord, d.layer);
    const std::uint8_t kind = d.layer[2];
    const bool gray = f->renderMode != 0;
    const std::uint32_t at = gray ? 10 : 5;
    if ((!gray && kind != 0 && kind != 2) || (gray && kind != 1 && kind != 2))
        return 0;
    // The record applies when the used sizes lie in its two size ranges.
    if (f->usedY < d.layer[at] || f->usedY > d.layer[at + 1] || f->usedX < d.layer[at + 2] ||
        f->usedX > d.layer[at + 3])
        return 0;
    // A non-zero layerLength marks the record usable by LayerEntry.
    d.layerLength = kMaxLayerRecord;
    return 1;
}

// Looks up the offset and optional replacement of component (from 0) at the used size. Entries
// start at byte 14, each two size bytes and five bytes per component; kind 0 counts them at byte
// 4, kind 1 at byte 9, and kind 2 keeps a mono list counted at byte 4 before a gray list counted
// at byte 9.
int LayerEntry(TFontEngine* e, std::uint32_t component, std::uint32_t componentCount,
               std::int32_t* dx, std::int32_t* dy, std::int32_t* replacement) {
    const TFaceRecord* f = e->current;
    const TGlyphData& d = e->data;
    *dx = *dy = 0;
    *replacement = -1;
    if (d.layerLength == 0)
        return 0;
    const std::uint8_t kind = d.layer[2];
    const bool gray = f->renderMode != 0;
    // With 3 components an entry takes 17 bytes; for kind 2 in gray with 2 mono entries, skip is
    // 34 and the first gray entry sits at byte 48.
    const std::uint32_t entrySize = 5 * componentCount + 2;
    std::uint32_t listCount, skip = 0;
    if (kind == 0) {
        listCount = d.layer[4];
    } else {
        listCount = d.layer[9];
        if (kind == 2) {
            if (gray)
                skip = entrySize * d.layer[4];
            else
                listCount = d.layer[4];
        }
    }
    for (std::uint32_t k = 0; k < listCount; ++k) {
        const std::uint32_t at = 14 + skip + k * entrySize;
        // An entry that would pass the copied buffer ends the search with no match.
        if (at + entrySize > kMaxLayerRecord)
            return 0;
        // Only an exact size match counts, and the first one wins.
        if (d.layer[at] != f->usedY || d.layer[at + 1] != f->usedX)
            continue;
        const std::uint8_t* block = d.layer + at + 2 + 5 * component;
        // A component block is a flag, a little-endian replacement used only when the flag is 1,
        // and signed dx and dy.
        if (block[0] == 1)
            *replacement = block[1] | block[2] << 8;
        *dx = std::int8_t(block[3]);
        *dy = std::int8_t(block[4]);
        return 1;
    }
    return 0;
}

// Copies the glyph's GDHT patch bytes into f->patchBuffer and returns their length, 0 when there
// are none, -69 for reversed offsets, or -70 when they exceed patchBufferSize. Start and end are
// adjacent u16 slots, so a glyph's data ends where the next slot's begins.
int LoadGlyphPatches(TFontEngine* e, std::uint32_t glyph, std::uint32_t* length) {
    TFaceRecord* f = e->current;
    *length = 0;
    const std::uint32_t t = f->table[kTblGDHT];
    // The glyph is compared in 64 bits so it meets the signed patchFirst and patchLast without
    // wrapping.
    if (t == 0 || !f->patchesEnabled || f->patchBuffer == nullptr ||
        std::int64_t(glyph) < f->patchFirst || std::int64_t(glyph) > f->patchLast)
        return 0;
    const std::uint32_t g = glyph - std::uint32_t(f->patchFirst);
    const std::uint32_t per = std::uint32_t(f->patchPerBlock);
    const std::uint32_t blockOffset = FontU32(e, t + f->patchIndex + (g / per) * 4);
    if (blockOffset == kAbsent)
        return 0;
    const std::uint32_t block = t + f->patchIndex + blockOffset;
    const std::int32_t start = FontU16(e, block + (g % per) * 2);
    const std::int32_t end = FontU16(e, block + (g % per) * 2 + 2);
    if (start == end)
        return 0;
    if (end < start)
        return -69;
    if (std::uint32_t(end - start) > f->patchBufferSize)
        return -70;
    FontRead(e, block + std::uint32_t(start), std::uint32_t(end - start), f->patchBuffer);
    *length = std::uint32_t(end - start);
    return std::int32_t(*length);
}

int ReadGlyphPatches(TFontEngine* e) {
    TFaceRecord* f = e->current;
    std::uint32_t length = 0;
    const int r = LoadGlyphPatches(e, e->glyph.glyphNumber, &length);
    if (r <= 0)
        return r;
    // ParseGlyphPatches appends after the counts already in e->data.patches.
    return ParseGlyphPatches(f->patchBuffer, length, &e->data.patches);
}

void ResetGlyphPatches(TGlyphPatches* p) {
    p->pointShiftCount = p->contourShiftCount = p->factorCount = p->dotCount = p->hiddenCount = 0;
    // Style stays 0xFFFF unless an op-1 entry is parsed.
    p->style = 0xFFFF;
    p->styleParameter = 0;
    p->weights[0] = p->weights[1] = p->weights[2] = 0;
}

// Each entry is an op byte and a payload of fixed or counted size; every list is bounded by
// kMaxPatchEntries. A truncated entry gives kErrPatchEnd and an unknown op kErrPatchOp, because
// its length cannot be known; entries parsed before an error remain.
int ParseGlyphPatches(const std::uint8_t* data, std::uint32_t length, TGlyphPatches* p) {
    std::uint32_t pos = 0;
    auto room = [](std::int32_t count) { return count < kMaxPatchEntries; };
    while (pos < length) {
        const std::uint32_t op = data[pos];
        const std::uint32_t left = length - pos;
        const std::uint8_t* b = data + pos;
        std::uint32_t size;
        switch (op) {
        case 1:
            size = 8;
            if (left < size)
                return kErrPatchEnd;
            p->styleParameter = b[1];
            p->weights[0] = b[2];
            p->weights[1] = b[3];
            p->weights[2] = b[4];
            // Byte 5 is skipped and the style is big-endian: bytes 01 02 give 0x0102.
            p->style = std::uint16_t(b[6] << 8 | b[7]);
            break;
        case 3:
        case 4:
        case 5: {
            // Contour shifts hold group b1 and contour b2: op 3 carries dx and dy, op 4 only dx,
            // and op 5 only dy.
            size = op == 3 ? 5 : 4;
            if (left < size)
                return kErrPatchEnd;
            const std::int8_t dx = std::int8_t(op == 5 ? 0 : b[3]);
            const std::int8_t dy = std::int8_t(op == 3 ? b[4] : op == 5 ? b[3] : 0);
            if (!room(p->contourShiftCount))
                return kErrRecordLong;
            p->contourShifts[p->contourShiftCount++] = {b[1], b[2], dx, dy};
            break;
        }
        case 6:
            size = 5;
            if (left < size)
                return kErrPatchEnd;
            if (!room(p->pointShiftCount))
                return kErrRecordLong;
            p->pointShifts[p->pointShiftCount++] = {b[1], b[2], std::int8_t(b[3]),
                                                    std::int8_t(b[4])};
            break;
        case 7: {
            if (left < 3)
                return kErrPatchEnd;
            // Op 7 holds one group b1 and k triples of point selector, dx and dy; k = 2 gives a
            // 9-byte entry.
            const std::uint32_t k = b[2];
            size = 3 + 3 * k;
            if (left < size)
                return kErrPatchEnd;
            for (std::uint32_t j = 0; j < k; ++j) {
                if (!room(p->pointShiftCount))
                    return kErrRecordLong;
                p->pointShifts[p->pointShiftCount++] = {
                    b[1], b[3 + 3 * j], std::int8_t(b[4 + 3 * j]), std::int8_t(b[5 + 3 * j])};
            }
            break;
        }
        case 8:
            size = 3;
            if (left < size)
                return kErrPatchEnd;
            if (!room(p->factorCount))
                return kErrRecordLong;
            p->factors[p->factorCount++] = {b[1], std::int8_t(b[2])};
            break;
        case 9:
        case 10: {
            if (left < 2)
                return kErrPatchEnd;
            // The high nibble is the level and the low nibble the count, so b1 = 0x23 gives 3 dots
            // at level 2; op 9 packs x and y as nibbles 0 to 15 in one byte, op 10 uses signed
            // bytes.
            const std::uint32_t level = b[1] >> 4, k = b[1] & 15;
            size = op == 9 ? 2 + k : 2 + 2 * k;
            if (left < size)
                return kErrPatchEnd;
            for (std::uint32_t j = 0; j < k; ++j) {
                if (!room(p->dotCount))
                    return kErrRecordLong;
                std::int8_t x, y;
                if (op == 9) {
                    x = std::int8_t(b[2 + j] >> 4);
                    y = std::int8_t(b[2 + j] & 15);
                } else {
                    x = std::int8_t(b[2 + 2 * j]);
                    y = std::int8_t(b[3 + 2 * j]);
                }
                p->dots[p->dotCount++] = {std::uint8_t(level), x, y};
            }
            break;
        }
        case 13:
            size = 3;
            if (left < size)
                return kErrPatchEnd;
            if (!room(p->hiddenCount))
                return kErrRecordLong;
            p->hidden[p->hiddenCount++] = {b[1], b[2]};
            break;
        default:
            return kErrPatchOp;
        }
        // Every accepted op sets size, so pos always advances.
        pos += size;
    }
    return 0;
}

namespace {

// First contour and contour count of group g of an outline.
bool GroupContours(const TGlyphOutline* o, std::uint32_t g, std::int32_t* first,
                   std::int32_t* count) {
    // groupEnd holds each group's last contour: with groupEnd {1, 4}, group 1 covers contours 2 to
    // 4, count 3; an empty group returns false.
    if (g >= o->groupCount)
        return false;
    *first = g == 0 ? 0 : o->groupEnd[g - 1] + 1;
    *count = o->groupEnd[g] + 1 - *first;
    return *count > 0;
}

std::int32_t ContourStart(const TGlyphOutline* o, std::int32_t c) {
    return c == 0 ? 0 : o->contourEnd[c - 1] + 1;
}

// Contour k (from 1) of group g, or -1.
std::int32_t PatchContour(const TGlyphOutline* o, std::uint32_t g, std::uint32_t k) {
    std::int32_t first, count;
    // Selector 0 or one past the group's contour count gives -1.
    if (k == 0 || !GroupContours(o, g, &first, &count) || std::int32_t(k) > count)
        return -1;
    return first + std::int32_t(k) - 1;
}

} // namespace

void ApplyGlyphPatches(const TGlyphPatches* p, TGlyphOutline* o) {
    // List A: point shifts, grouped by group number; a cursor walks the group's
    // points, counting 2 for every on-outline point passed.
    std::int32_t cursor = 0, counted = 0, groupEndPoint = -1;
    std::int32_t currentGroup = -1;
    // The cursor carries over between consecutive shifts of one group, so their selectors must
    // ascend; returning to a group restarts its walk. Selector 0 stops just past the first
    // on-point and targets it, 1 targets the point after it, and 2 the second on-point.
    for (std::int32_t i = 0; i < p->pointShiftCount; ++i) {
        const TGlyphPatches::TShift& s = p->pointShifts[i];
        std::int32_t first, count;
        // A missing or empty group ends all of list A, not only this entry.
        if (!GroupContours(o, s.group, &first, &count))
            break;
        if (std::int32_t(s.group) != currentGroup) {
            currentGroup = s.group;
            cursor = ContourStart(o, first);
            counted = 0;
            groupEndPoint = o->contourEnd[first + count - 1];
        }
        while (counted <= s.selector && cursor <= groupEndPoint) {
            if (o->kind[cursor] == kPointOn)
                counted += 2;
            ++cursor;
        }
        const std::int32_t target = (s.selector % 2 == 0) ? cursor - 1 : cursor;
        // A selector beyond the group's on-points leaves the target past its end, and the shift is
        // skipped.
        if (target < 0 || target > groupEndPoint)
            continue;
        // Offsets are scaled by 16 into outline coordinates.
        o->x[target] += s.dx * 16;
        o->y[target] += s.dy * 16;
    }
    // List B: contour shifts.
    for (std::int32_t i = 0; i < p->contourShiftCount; ++i) {
        const TGlyphPatches::TShift& s = p->contourShifts[i];
        // A group beyond the outline ends list B; a bad contour selector only skips its entry.
        if (s.group >= o->groupCount)
            break;
        const std::int32_t c = PatchContour(o, s.group, s.selector);
        if (c < 0)
            continue;
        for (std::int32_t k = ContourStart(o, c); k <= o->contourEnd[c]; ++k) {
            o->x[k] += s.dx * 16;
            o->y[k] += s.dy * 16;
        }
    }
    // List E: hidden contours.
    for (std::int32_t i = 0; i < p->hiddenCount; ++i) {
        const TGlyphPatches::TContour& h = p->hidden[i];
        // A zero contour or a group beyond the outline ends list E.
        if (h.contour == 0 || h.group >= o->groupCount)
            break;
        const std::int32_t c = PatchContour(o, h.group, h.contour);
        if (c >= 0)
            o->contourFlags[c] |= kContourHidden;
    }
}
