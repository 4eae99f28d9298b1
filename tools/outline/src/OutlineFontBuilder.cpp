// Writes the unit's outline font file from face descriptions: the sub-font
// chain, each face's header, table directory and tables, information block
// with its glyph table and glyph records, metrics record, character map,
// advance table and outline table of kind 2 point records.
#include "tools/OutlineFontBuilder.h"
#include "cli/FileIo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace ofmt;

namespace tools {

// Little-endian writers that grow the buffer with zeros as needed, so a field may be written past
// the current end. Put16 and Put32 are built from Put8, low byte first; for example, Put32 of
// 0x11223344 at 0 gives the bytes 44 33 22 11.
void Put8(ByteVector& b, std::size_t at, std::uint8_t v) {
    if (b.size() < at + 1)
        b.resize(at + 1);
    b[at] = v;
}
void Put16(ByteVector& b, std::size_t at, std::uint16_t v) {
    Put8(b, at, std::uint8_t(v));
    Put8(b, at + 1, std::uint8_t(v >> 8));
}
void Put32(ByteVector& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, std::uint16_t(v));
    Put16(b, at + 2, std::uint16_t(v >> 16));
}

// The buffer is at least 4 bytes long, so the tag at offset 0 always fits, even when a smaller
// size is asked for.
ByteVector TableBytes(std::uint32_t tag, std::size_t size) {
    ByteVector b(std::max<std::size_t>(size, 4), 0);
    Put32(b, 0, tag);
    return b;
}

namespace {

// Big-endian, unlike Put16; only the character maps below use this order.
void PutBE16(ByteVector& b, std::size_t at, std::uint16_t v) {
    Put8(b, at, std::uint8_t(v >> 8));
    Put8(b, at + 1, std::uint8_t(v));
}

// Pads with zeros to a multiple of 4. Append calls this, so every section of a sub-font starts on
// a 4-byte boundary.
void Align4(ByteVector& b) {
    while (b.size() % 4 != 0)
        b.push_back(0);
}

// Returns the aligned offset where part begins, counted from the start of b. The sub-font header
// stores these offsets, so they are relative to the sub-font, not to the file.
std::uint32_t Append(ByteVector& b, const ByteVector& part) {
    Align4(b);
    const std::uint32_t at = std::uint32_t(b.size());
    b.insert(b.end(), part.begin(), part.end());
    return at;
}

// One byte below 128. Otherwise the low 7 bits go out with the high bit set, then v >> 7 cut to a
// byte, so the pair covers values up to 32767. For example, 300 gives 0xAC then 2, and
// DecodePointRecord's number reads this back as (2 << 7) | 44.
void PutVarNumber(ByteVector& out, std::uint32_t v) {
    if (v < 128) {
        out.push_back(std::uint8_t(v));
    } else {
        out.push_back(std::uint8_t(0x80 | (v & 0x7F)));
        out.push_back(std::uint8_t(v >> 7));
    }
}

// A glyph record: component codes (threshold escapes), positions. A code at or above the
// threshold takes a lead byte (threshold + high byte) and its low byte; one from 65500 on is
// the 16-bit code 65500 (or 65501 + the number of whole 65,536s past 65500) and two more bytes.
// False, with the code, when a lead byte would pass 255, or when a code below a threshold above
// 256 does not fit its byte (every byte then reads as itself): the format cannot hold that code.
bool EncodeGlyphRecord(const std::vector<TComponentRef>& refs, std::uint32_t threshold,
                       ByteVector* out, std::uint32_t* badCode) {
    // The record is rebuilt from empty, so a reused buffer carries nothing over from an earlier
    // glyph.
    out->clear();
    for (const TComponentRef& r : refs) {
        if (r.code < threshold) {
            // This is reachable only when the threshold is above 256; with a smaller threshold,
            // every code below it already fits one byte.
            if (r.code > 255) {
                *badCode = r.code;
                return false;
            }
            out->push_back(std::uint8_t(r.code));
        } else {
            // Escaped form. For example, with threshold 200 and code 300 the lead byte is 200 +
            // (300 >> 8) = 201 and the low byte is 44.
            std::uint32_t code = r.code, rest = 0;
            const bool extended = r.code >= kExtendedCode;
            if (extended) {
                const std::uint32_t past = r.code - kExtendedCode;
                // Codes past kExtendedCode fold into a 16-bit code that counts whole 65,536s, and
                // the remainder goes in two extra big-endian bytes after the low byte.
                code = past < 0x10000 ? kExtendedCode : kExtendedCode + 1 + past / 0x10000;
                rest = past % 0x10000;
            }
            // The sum is computed in 64 bits so that a large threshold cannot wrap before the 255
            // check.
            const std::uint64_t lead = std::uint64_t(threshold) + (code >> 8);
            if (lead > 255 || code > 0xFFFF) {
                *badCode = r.code;
                return false;
            }
            out->push_back(std::uint8_t(lead));
            out->push_back(std::uint8_t(code & 0xFF));
            if (extended) {
                out->push_back(std::uint8_t(rest >> 8));
                out->push_back(std::uint8_t(rest & 0xFF));
            }
        }
        // Each component ends with its x and y bytes, then its stroke bytes copied as they are.
        out->push_back(r.x);
        out->push_back(r.y);
        out->insert(out->end(), r.stroke.begin(), r.stroke.end());
    }
    return true;
}

using TGlyphRecords = std::vector<std::optional<ByteVector>>;

// A face's glyph records (none for an absent glyph); false, with a message naming the face and
// the glyph, when one of them holds a code the format cannot write.
bool EncodeGlyphRecords(const TFaceSpec& f, TGlyphRecords* records, std::string* error) {
    // Entry i always matches f.glyphs[i], and an absent glyph is an empty optional, so GlyphTable
    // can leave that glyph's slot marked missing.
    records->clear();
    for (std::size_t i = 0; i < f.glyphs.size(); ++i) {
        if (!f.glyphs[i]) {
            records->emplace_back();
            continue;
        }
        ByteVector record;
        std::uint32_t badCode = 0;
        // The first bad glyph stops the loop, so records may then hold only the glyphs before it.
        if (!EncodeGlyphRecord(*f.glyphs[i], f.threshold, &record, &badCode)) {
            // The wording depends on which rule failed: below the threshold the code did not fit
            // one byte; otherwise the lead byte overflowed.
            if (error != nullptr)
                *error = "face " + std::to_string(f.faceId) + ", glyph " +
                         std::to_string(f.firstGlyph + i) + ": component code " +
                         std::to_string(badCode) + " cannot be written with threshold " +
                         std::to_string(f.threshold) +
                         (badCode < f.threshold
                              ? " (a code below the threshold is one byte)"
                              : " (a lead byte, threshold + the code's high byte, would pass 255)");
            return false;
        }
        records->push_back(std::move(record));
    }
    return true;
}

// Declared ahead because BuildInfo and BuildTuningTable use it before its definition.
ByteVector GlyphTable(std::uint32_t first, const TGlyphRecords& recs);

// Information block with the glyph table and the glyph records.
ByteVector BuildInfo(const TFaceSpec& f, const TGlyphRecords& records) {
    // The fixed part ends where the glyph table begins, so the glyph table is appended directly
    // after it.
    ByteVector info(kInfoGlyphTable, 0);
    info[kInfoMajor] = f.major;
    info[kInfoMinor] = f.minor;
    info[kInfoPatch] = f.patch;
    info[kInfoBuild] = f.build;
    Put32(info, kInfoAttributes, f.attributes);
    Put32(info, kInfoThreshold, f.threshold);
    Put32(info, kInfoCodePage, f.codePage);
    info[kInfoReserved] = f.infoFlags;
    // There are 256 slots of 4 bytes each. Each slot gets the same three default weight bytes, and
    // its fourth byte stays zero.
    for (std::uint32_t s = 0; s < 256; ++s) {
        for (int k = 0; k < 3; ++k)
            info[kInfoDefaultWeights + 4 * s + k] = f.defaultWeights[k];
    }
    const ByteVector table = GlyphTable(f.firstGlyph, records);
    info.insert(info.end(), table.begin(), table.end());
    return info;
}

// The bitmap tuning table: size pairs, then a glyph table of tuning records.
ByteVector BuildTuningTable(const TFaceSpec& f) {
    // A u32 pair count, then each pair as two u32 values at 4 + 8i and 8 + 8i. For example, two
    // pairs make 20 bytes before the glyph table.
    ByteVector t(4 + 8 * f.tuningSizes.size(), 0);
    Put32(t, 0, std::uint32_t(f.tuningSizes.size()));
    for (std::size_t i = 0; i < f.tuningSizes.size(); ++i) {
        Put32(t, 4 + 8 * i, f.tuningSizes[i].first);
        Put32(t, 8 + 8 * i, f.tuningSizes[i].second);
    }
    // Tuning records always start at glyph 0.
    const ByteVector table = GlyphTable(0, f.tuningRecords);
    t.insert(t.end(), table.begin(), table.end());
    return t;
}

// A glyph table (first and last index, 64-glyph blocks, u16 offsets) followed
// by its records; records[i] belongs to glyph first + i.
ByteVector GlyphTable(std::uint32_t first, const TGlyphRecords& recs) {
    const std::uint32_t count = std::uint32_t(recs.size());
    // An empty table still gets one slot (first to first), marked missing.
    const std::uint32_t last = count == 0 ? first : first + count - 1;
    ByteVector table(kGlyphOffsets + 2 * std::size_t(last - first + 1), 0);
    Put32(table, kGlyphFirst, first);
    Put32(table, kGlyphLast, last);
    // Every slot starts as missing, so absent glyphs and glyphs never visited need no further
    // writes.
    for (std::uint32_t i = 0; i <= last - first; ++i)
        Put16(table, kGlyphOffsets + 2 * i, kGlyphMissing);
    // Blocks of 64 glyphs laid one after the other; block k + 1 starts where
    // block k ends, which also bounds each block's last record.
    ByteVector records;
    // A block is glyph index >> 6. For example, glyphs 70 to 135 span blocks 1 and 2: block 1
    // holds 70 to 127 and block 2 holds 128 to 135.
    const std::uint32_t firstBlock = first >> 6, lastBlock = last >> 6;
    const std::uint32_t recordsAt = std::uint32_t(table.size());
    // The loop runs one block past lastBlock to write where the last block's records end, unless
    // that index would reach kGlyphBlockCount. Block entries are indexed by absolute block number,
    // so blocks below firstBlock stay zero.
    for (std::uint32_t k = firstBlock; k <= lastBlock + 1 && k < kGlyphBlockCount; ++k) {
        // Block starts are offsets from the start of the glyph table, because recordsAt counts the
        // header and slot array.
        const std::uint32_t blockStart = recordsAt + std::uint32_t(records.size());
        Put32(table, kGlyphBlocks + 4 * k, blockStart);
        if (k > lastBlock)
            break;
        for (std::uint32_t i = std::max(first, k << 6); i <= std::min(last, (k << 6) + 63); ++i) {
            // An index past count happens only for an empty table, where last was set to first.
            if (i - first >= count || !recs[i - first])
                continue;
            const ByteVector& rec = *recs[i - first];
            // The slot holds the record's offset from its own block's start, cut to 16 bits. The
            // block start plus this offset locates the record.
            const std::uint32_t offset = recordsAt + std::uint32_t(records.size()) - blockStart;
            Put16(table, kGlyphOffsets + 2 * (i - first), std::uint16_t(offset));
            records.insert(records.end(), rec.begin(), rec.end());
        }
    }
    table.insert(table.end(), records.begin(), records.end());
    return table;
}

// Signed metrics are stored as their 16-bit two's-complement pattern. For example, an ascent of -5
// becomes 0xFFFB.
ByteVector BuildMetrics(const TFaceSpec& f) {
    ByteVector m(kMetricsSize, 0);
    const TMetricsSpec& s = f.metrics;
    Put16(m, kMetDecorationUnits, s.decorationUnits);
    Put16(m, kMetAscent, std::uint16_t(s.ascent));
    Put16(m, kMetDescent, std::uint16_t(s.descent));
    Put16(m, kMetLine1Position, std::uint16_t(s.line1));
    Put16(m, kMetLineThickness, s.thickness);
    Put16(m, kMetLine2Position, std::uint16_t(s.line2));
    Put16(m, kMetBoxXMin, std::uint16_t(s.box[0]));
    Put16(m, kMetBoxYMin, std::uint16_t(s.box[1]));
    Put16(m, kMetBoxXMax, std::uint16_t(s.box[2]));
    Put16(m, kMetBoxYMax, std::uint16_t(s.box[3]));
    Put16(m, kMetSubstitute, s.substitute);
    Put16(m, kMetExtraAdvance, s.extraAdvance);
    return m;
}

ByteVector BuildAdvances(const TFaceSpec& f) {
    const std::uint32_t glyphs = std::uint32_t(f.advances.size());
    // There are 256 glyphs per block, rounded up. For example, 300 advances make 2 blocks.
    const std::uint32_t blocks = (glyphs + 255) / 256;
    // A 12-byte zero header, then one u32 offset per block, counted from the table start.
    ByteVector t(12 + 4 * std::size_t(blocks), 0);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        // Each block's data is appended right after, so the current size is the block's offset.
        // With 2 blocks, block 0 is at 20 and block 1 at 20 + 2048 = 2068.
        Put32(t, 12 + 4 * b, std::uint32_t(t.size()));
        ByteVector entries(256 * 8, 0);
        for (std::uint32_t k = 0; k < 256; ++k) {
            const std::uint32_t g = b * 256 + k;
            // Glyphs past the end and absent glyphs get 0x7FFF in the first field and zeros
            // elsewhere, so every block stays exactly 256 entries of 8 bytes.
            if (g >= glyphs || !f.advances[g]) {
                Put16(entries, 8 * k, 0x7FFF);
                continue;
            }
            const TAdvanceSpec& a = *f.advances[g];
            Put16(entries, 8 * k, std::uint16_t(a.leftBearing));
            Put16(entries, 8 * k + 2, std::uint16_t(a.top));
            Put16(entries, 8 * k + 4, std::uint16_t(a.advance));
            Put16(entries, 8 * k + 6, a.flags);
        }
        t.insert(t.end(), entries.begin(), entries.end());
    }
    return t;
}

// Outline table with the large index; record ends are given by the next
// record's start, so one extra index entry marks the end of the last record.
ByteVector BuildOutlineTable(const TFaceSpec& f) {
    std::vector<ByteVector> records;
    std::vector<std::uint8_t> startFlags;
    // Prebuilt records, for example from RecodeOutlines, take priority over the outlines. Only the
    // low 3 bits of their start flags are kept, because those bits sit above the 13-bit offset in
    // each index entry.
    if (!f.records.empty()) {
        for (const TOutlineRecordBytes& r : f.records) {
            records.push_back(r.bytes);
            startFlags.push_back(r.startFlags & 7);
        }
    } else {
        for (const TOutlineGlyph& g : f.outlines) {
            records.push_back(EncodePointRecord(g));
            startFlags.push_back(0);
        }
    }
    const std::uint32_t n = std::uint32_t(records.size()); // sentinel index
    std::vector<std::uint32_t> starts(n + 1);
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        starts[i] = pos;
        pos += std::uint32_t(records[i].size());
    }
    // The extra entry n holds the total data length, so record i ends at starts[i + 1].
    starts[n] = pos;
    // The largest block shift whose blocks keep every entry within 13 bits.
    std::uint32_t shift = 7;
    // The shift falls from 7 until every entry is within the offset mask of its block's first
    // entry. If the loop runs out, shift 0 needs no check, because each entry is then its own base
    // with offset 0.
    for (; shift > 0; --shift) {
        bool fits = true;
        for (std::uint32_t i = 0; i <= n && fits; ++i) {
            fits = starts[i] - starts[(i >> shift) << shift] <= kOutEntryOffsetMask;
        }
        if (fits)
            break;
    }
    // The block count covers the sentinel entry n too. For example, with n = 128 and shift 7 there
    // are 2 blocks.
    const std::uint32_t blockCount = (n >> shift) + 1;
    const std::uint32_t dataAt = kOutLargeBlocks + 4 * blockCount + 2 * (n + 1);
    ByteVector t(dataAt, 0);
    // Only the low 24 bits of unitsPerEm are kept, so the large-index bit is not overwritten.
    Put32(t, kOutUnitsPerEm, (f.unitsPerEm & 0xFFFFFF) | kOutLargeIndex);
    Put32(t, kOutFlags,
          f.outlineUnit | (f.recordKindBytes ? kOutFlagKindByte : 0u) | kOutFlagEndsByNext |
              (f.compactWithPad ? kOutFlagKindByteAndPad : 0u));
    Put32(t, kOutLargeLast, n);
    Put32(t, kOutLargeShift, shift);
    for (std::uint32_t b = 0; b < blockCount; ++b) {
        // Block entries are absolute offsets from the table start to the block's first record.
        // Since b << shift is never above n, the min only guards the index.
        Put32(t, kOutLargeBlocks + 4 * b, dataAt + starts[std::min(b << shift, n)]);
    }
    for (std::uint32_t i = 0; i <= n; ++i) {
        // Each entry is its record's start minus its block's first start. For example, with shift
        // 7, entry 130 stores starts[130] - starts[128], with its start flags in bits 13 to 15.
        const std::uint32_t offset = starts[i] - starts[std::min((i >> shift) << shift, n)];
        const std::uint32_t flags = i < n ? startFlags[i] : 0u;
        Put16(t, kOutLargeBlocks + 4 * blockCount + 2 * i, std::uint16_t(offset | flags << 13));
    }
    for (const ByteVector& r : records)
        t.insert(t.end(), r.begin(), r.end());
    return t;
}

ByteVector BuildSubFont(const TFaceSpec& f, const TGlyphRecords& records) {
    // The header occupies the first kHeaderSize bytes, so every Append lands after it.
    ByteVector sub(kHeaderSize, 0);
    Put32(sub, kHdrMarker, kSubFontMarker);
    Put16(sub, kHdrFaceId, f.faceId);
    // Every u32 slot from the directory slot to the end of the header is filled with kAbsent
    // first. A section that is not written then reads as absent, and the later Put32 calls
    // overwrite only the sections present.
    for (std::uint32_t at = kHdrDirectory; at < kHeaderSize; at += 4)
        Put32(sub, at, kAbsent);
    Put32(sub, kHdrCompanion, f.companion);
    if (f.hasDirectory) {
        // The directory is a tag, a count and one entry per table. Entries are filled after each
        // table is appended, because a table's offset is known only then.
        ByteVector dir(kDirEntries + kDirEntrySize * f.tables.size(), 0);
        Put32(dir, 0, kTagTIDX);
        Put32(dir, kDirCount, std::uint32_t(f.tables.size()));
        const std::uint32_t dirAt = Append(sub, dir);
        Put32(sub, kHdrDirectory, dirAt);
        for (std::size_t i = 0; i < f.tables.size(); ++i) {
            const std::uint32_t at = Append(sub, f.tables[i].second);
            const std::size_t entry = dirAt + kDirEntries + kDirEntrySize * i;
            Put32(sub, entry + kDirEntryTag, f.tables[i].first);
            Put32(sub, entry + kDirEntryOffset, at);
        }
    }
    // The information block is always present; the sections after it depend on the face's fields.
    Put32(sub, kHdrInfo, Append(sub, BuildInfo(f, records)));
    if (f.hasMetrics)
        Put32(sub, kHdrMetrics, Append(sub, BuildMetrics(f)));
    if (!f.charMap.empty())
        Put32(sub, kHdrCmap, Append(sub, f.charMap));
    if (!f.advances.empty())
        Put32(sub, kHdrAdvance, Append(sub, BuildAdvances(f)));
    if (f.hasOutlineTable)
        Put32(sub, kHdrOutline, Append(sub, BuildOutlineTable(f)));
    if (!f.tuningSizes.empty())
        Put32(sub, kHdrTuning, Append(sub, BuildTuningTable(f)));
    Align4(sub);
    // The aligned total length of this sub-font, which is also where the next sub-font begins when
    // they are concatenated.
    Put32(sub, kHdrNext, std::uint32_t(sub.size()));
    return sub;
}

} // namespace

bool BuildOutlineFont(const std::vector<TFaceSpec>& faces, ByteVector* file, std::string* error) {
    // All faces are encoded before any bytes are written. An encoding error therefore leaves file
    // empty rather than holding some of the sub-fonts.
    file->clear();
    std::vector<TGlyphRecords> records(faces.size());
    for (std::size_t k = 0; k < faces.size(); ++k)
        if (!EncodeGlyphRecords(faces[k], &records[k], error))
            return false;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const ByteVector sub = BuildSubFont(faces[k], records[k]);
        file->insert(file->end(), sub.begin(), sub.end());
    }
    return true;
}

// Errors are dropped here; a face with an unwritable code yields an empty result.
ByteVector BuildOutlineFont(const std::vector<TFaceSpec>& faces) {
    ByteVector file;
    BuildOutlineFont(faces, &file, nullptr);
    return file;
}

ByteVector SegmentCharMap(std::vector<std::pair<std::uint32_t, std::uint16_t>> pairs) {
    // Pairs sort by code, then by glyph, and unique keeps the first of each equal code. A code
    // given twice therefore maps to its lowest glyph.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                pairs.end());
    // Runs of consecutive codes become segments.
    struct TSegment {
        std::uint32_t first, last, start;
    };
    std::vector<TSegment> segments;
    std::vector<std::uint16_t> array;
    for (const auto& [code, glyph] : pairs) {
        // Codes above 0xFFFF are skipped, because segment bounds are 16-bit.
        if (code > 0xFFFF)
            continue;
        // Each glyph's index in array is its segment's start plus its distance from the segment's
        // first code. For example, codes 65, 66, 67 and 70 give segments {65,67,0} and {70,70,3}.
        if (segments.empty() || code != segments.back().last + 1) {
            segments.push_back({code, code, std::uint32_t(array.size())});
        } else {
            segments.back().last = code;
        }
        array.push_back(glyph);
    }
    // The header is "SM", a 1, a zero byte and a big-endian segment count, followed by 6-byte
    // segments and the big-endian glyph array. The example above makes 6 + 12 + 8 = 26 bytes.
    ByteVector m(6 + 6 * segments.size() + 2 * array.size(), 0);
    m[0] = 'S';
    m[1] = 'M';
    m[2] = 1;
    PutBE16(m, 4, std::uint16_t(segments.size()));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        PutBE16(m, 6 + 6 * i, std::uint16_t(segments[i].first));
        PutBE16(m, 8 + 6 * i, std::uint16_t(segments[i].last));
        PutBE16(m, 10 + 6 * i, std::uint16_t(segments[i].start));
    }
    for (std::size_t i = 0; i < array.size(); ++i)
        PutBE16(m, 6 + 6 * segments.size() + 2 * i, array[i]);
    return m;
}

ByteVector DirectCharMap(const std::vector<std::uint16_t>& glyphs, bool small) {
    // The header is "C" plus 't' for small or 'T' otherwise, a 1 and a zero byte, then one
    // big-endian glyph per code, indexed by code.
    ByteVector m(4 + 2 * glyphs.size(), 0);
    m[0] = 'C';
    m[1] = small ? 't' : 'T';
    m[2] = 1;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        PutBE16(m, 4 + 2 * i, glyphs[i]);
    return m;
}

ByteVector EncodePointRecord(const TOutlineGlyph& glyph) {
    ByteVector out;
    out.push_back(kRecPoints);
    // The contour count and each contour's point count use the variable-length form read back by
    // DecodePointRecord.
    PutVarNumber(out, std::uint32_t(glyph.contours.size()));
    for (const auto& contour : glyph.contours) {
        PutVarNumber(out, std::uint32_t(contour.size()));
        // Deltas restart from (0, 0) at each contour, as they do in DecodePointRecord.
        std::int32_t px = 0, py = 0;
        for (std::size_t i = 0; i < contour.size(); i += 2) {
            // Points go in pairs that share one flag byte: the first point's flags fill the low
            // nibble and the second's the high nibble. An odd last point leaves the high nibble
            // zero.
            const std::size_t flagAt = out.size();
            out.push_back(0);
            for (std::size_t k = i; k < std::min(i + 2, contour.size()); ++k) {
                const std::int32_t dx = contour[k].x - px, dy = contour[k].y - py;
                px = contour[k].x;
                py = contour[k].y;
                std::uint8_t flags = contour[k].on ? kPtOnCurve : 0;
                // A delta outside -128 to 127 takes two little-endian bytes. For example, going
                // from (10,5) to (300,5) gives dx = 290, written as 0x22 0x01, and dy = 0 in one
                // byte.
                const bool wideX = dx < -128 || dx > 127, wideY = dy < -128 || dy > 127;
                if (wideX)
                    flags |= kPtWideX;
                if (wideY)
                    flags |= kPtWideY;
                out[flagAt] |= std::uint8_t(k == i ? flags : flags << 4);
                if (wideX) {
                    out.push_back(std::uint8_t(dx));
                    out.push_back(std::uint8_t(dx >> 8));
                } else {
                    out.push_back(std::uint8_t(dx));
                }
                if (wideY) {
                    out.push_back(std::uint8_t(dy));
                    out.push_back(std::uint8_t(dy >> 8));
                } else {
                    out.push_back(std::uint8_t(dy));
                }
            }
        }
    }
    return out;
}

ByteVector HintTable(std::uint32_t firstKey, const std::vector<ByteVector>& programs,
                     std::uint16_t firstSize, std::uint16_t lastSize,
                     const std::vector<std::int16_t>& controlValues) {
    // The count is at least 1, so the table always holds one key even with no programs; the key
    // range is firstKey to firstKey + count - 1.
    const std::uint32_t count = std::uint32_t(std::max<std::size_t>(programs.size(), 1));
    ByteVector t = TableBytes(kTables[kTblOHNT].tag, kOhntBlocks + 4);
    std::size_t largest = 1;
    for (const ByteVector& p : programs)
        largest = std::max(largest, p.size());
    Put32(t, kOhntFirst, firstKey);
    Put32(t, kOhntLast, firstKey + count - 1);
    Put32(t, kOhntLargest, std::uint32_t(largest));
    // Per-block is set to the count, so all programs sit in a single block.
    Put32(t, kOhntPerBlock, count);
    // One block: count + 1 u16 record bounds, then the programs.
    const std::uint32_t block = std::uint32_t(t.size());
    Put32(t, kOhntBlocks, block);
    ByteVector b(2 * (std::size_t(count) + 1), 0);
    std::uint32_t at = std::uint32_t(b.size());
    // There are count + 1 bounds, counted from the block start, with the first bound equal to the
    // size of the bounds array. For example, programs of 5 and 3 bytes give bounds 6, 11 and 14,
    // and no programs give 4 and 4.
    for (std::uint32_t i = 0; i <= count; ++i) {
        Put16(b, 2 * i, std::uint16_t(at));
        if (i < programs.size())
            at += std::uint32_t(programs[i].size());
    }
    for (const ByteVector& p : programs)
        b.insert(b.end(), p.begin(), p.end());
    t.insert(t.end(), b.begin(), b.end());
    // The parameters start right after the block: the first and last size, then 16, the control
    // value count, and the values as 16-bit two's complement.
    Put32(t, kOhntParams, std::uint32_t(t.size()));
    ByteVector params(8 + 2 * controlValues.size(), 0);
    Put16(params, 0, firstSize);
    Put16(params, 2, lastSize);
    Put16(params, 4, 16);
    Put16(params, 6, std::uint16_t(controlValues.size()));
    for (std::size_t i = 0; i < controlValues.size(); ++i)
        Put16(params, 8 + 2 * i, std::uint16_t(controlValues[i]));
    t.insert(t.end(), params.begin(), params.end());
    return t;
}

ByteVector EncodeSegmentRecord(const TOutlineGlyph& glyph) {
    // The header is the kind byte, seven zero bytes, and the contour count cut to one byte at
    // offset 8.
    ByteVector out(9, 0);
    out[0] = kRecSegments;
    out[8] = std::uint8_t(glyph.contours.size());
    auto put16 = [&](std::int32_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    for (const auto& contour : glyph.contours) {
        std::vector<std::size_t> onPoints;
        for (std::size_t i = 0; i < contour.size(); ++i) {
            if (contour[i].on)
                onPoints.push_back(i);
        }
        // Only on-curve points are written, each as 12 bytes: x, y, a control point, and two zero
        // u16 values.
        out.push_back(std::uint8_t(onPoints.size()));
        for (std::size_t i : onPoints) {
            put16(contour[i].x);
            put16(contour[i].y);
            // The control is the next point when that point is off-curve; otherwise it is (0,
            // 0x8000). The point after the last is not looked at.
            const bool control = i + 1 < contour.size() && !contour[i + 1].on;
            put16(control ? contour[i + 1].x : 0);
            put16(control ? contour[i + 1].y : 0x8000);
            put16(0);
            put16(0);
        }
    }
    return out;
}

ByteVector EncodeCompactRecord(const TOutlineGlyph& glyph, bool withPad, std::uint8_t* startFlags,
                               bool filled) {
    // Segments of a contour: {start, control (or none), end} with byte coordinates.
    struct TSeg {
        std::int32_t sx, sy, cx, cy, ex, ey;
        bool curve;
    };
    // Every coordinate must fit one unsigned byte; any contour that breaks a rule makes the whole
    // result empty, before *startFlags is touched.
    auto byteOk = [](std::int32_t v) { return v >= 0 && v <= 255; };
    std::vector<std::vector<TSeg>> contours;
    for (const auto& contour : glyph.contours) {
        if (contour.size() < 2 || !contour[0].on)
            return {};
        std::vector<TSeg> segs;
        for (std::size_t i = 0; i < contour.size();) {
            const TOutlinePoint& a = contour[i];
            if (!byteOk(a.x) || !byteOk(a.y))
                return {};
            // The index wraps, so the last segment closes the contour back to point 0.
            const TOutlinePoint& b = contour[(i + 1) % contour.size()];
            if (b.on) {
                segs.push_back({a.x, a.y, 0, 255, b.x, b.y, false});
                i += 1;
            } else {
                const TOutlinePoint& c = contour[(i + 2) % contour.size()];
                // A control point must be followed by an on-curve end. A control of (0, y) with y
                // not 0 is rejected because of how the compact form reads it; RecodeOutlines
                // nudges such points to x = 1.
                if (!c.on || !byteOk(b.x) || !byteOk(b.y) || (b.x == 0 && b.y != 0))
                    return {};
                segs.push_back({a.x, a.y, b.x, b.y, c.x, c.y, true});
                i += 2;
            }
        }
        contours.push_back(std::move(segs));
    }
    ByteVector out;
    out.reserve(64);
    if (withPad)
        out.push_back(kRecCompact);
    *startFlags = 1; // the first contour's list follows its first segment
    if (contours.empty()) {
        // With no contours, the record is just 0, 0, 0x01 after the optional kind byte.
        out.insert(out.end(), {0, 0, 0x01});
        return out;
    }
    const TSeg& first = contours[0][0];
    const std::size_t count = contours.size();
    // In the flag byte, bit 0 means filled, bits 6 and 7 are always set, and bit 1 marks the first
    // segment as a line. Bits 2 to 5 hold the contour count, where 15 means an explicit count byte
    // follows.
    std::uint8_t F = (filled ? 0x01 : 0x00) | 0xC0 | (first.curve ? 0 : 0x02);
    F |= std::uint8_t((count < 15 ? count : 15) << 2);
    out.push_back(std::uint8_t(first.sx));
    out.push_back(std::uint8_t(first.sy));
    out.push_back(F);
    if (count >= 15)
        out.push_back(std::uint8_t(count));
    if (first.curve)
        out.insert(out.end(), {std::uint8_t(first.cx), std::uint8_t(first.cy),
                               std::uint8_t(first.ex), std::uint8_t(first.ey)});
    else
        out.insert(out.end(), {std::uint8_t(first.ex), std::uint8_t(first.ey)});
    for (std::size_t c = 0; c < count; ++c) {
        const auto& segs = contours[c];
        // The first contour's first segment is already written; later contours
        // open with a segment from a new start point.
        const std::size_t from = c == 0 ? 1 : 0;
        // For example, a triangle (0,0), (10,0), (0,10) of on-curve points makes three line
        // segments. The first is written with F = 0xC7, then n = 2 follow as 0x22 (10,0)...
        // correction: as 0x22 then the end (0,10), and 0x02 then the end (0,0).
        const std::size_t n = segs.size() - from;
        if (n > 255)
            return {};
        // Counts from 1 to 15 ride in the high nibble of the first segment byte. A count of 0, or
        // 16 to 255, is written instead as 0xFF 0xFF n before the segments.
        const bool nibble = n > 0 && n < 16;
        if (!nibble)
            out.insert(out.end(), {0xFF, 0xFF, std::uint8_t(n)});
        for (std::size_t k = from; k < segs.size(); ++k) {
            const TSeg& s = segs[k];
            const bool newStart = c > 0 && k == 0;
            // Segment byte bits: bit 1 marks a line, and bit 0 a new start point, which only the
            // first segment of each later contour has.
            std::uint8_t B = std::uint8_t((s.curve ? 0 : 2) | (newStart ? 1 : 0));
            if (nibble && k == from)
                B |= std::uint8_t(n << 4);
            out.push_back(B);
            if (newStart)
                out.insert(out.end(), {std::uint8_t(s.sx), std::uint8_t(s.sy)});
            if (s.curve)
                out.insert(out.end(), {std::uint8_t(s.cx), std::uint8_t(s.cy)});
            out.insert(out.end(), {std::uint8_t(s.ex), std::uint8_t(s.ey)});
        }
    }
    return out;
}

ByteVector EncodeCompositeRecord(const std::vector<TCompositeEntry>& entries) {
    // The header is the kind byte and a u16 entry count. Each entry is 32 bytes: the glyph at 0, a
    // 2 at byte 4 when an offset is set, and dx and dy as two's-complement u32 at 8 and 12.
    ByteVector out(3, 0);
    out[0] = kRecComposite;
    Put16(out, 1, std::uint16_t(entries.size()));
    for (const TCompositeEntry& en : entries) {
        ByteVector b(32, 0);
        Put32(b, 0, en.glyph);
        b[4] = en.hasOffset ? 2 : 0;
        Put32(b, 8, std::uint32_t(en.dx));
        Put32(b, 12, std::uint32_t(en.dy));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

void RecodeOutlines(TFaceSpec* f, TRecordKind kind) {
    f->records.clear();
    // Padded compact and Parts both write the kind byte. Plain Compact is the only kind without a
    // kind byte at all.
    f->compactWithPad = kind == TRecordKind::CompactPadded || kind == TRecordKind::Parts;
    f->recordKindBytes = kind != TRecordKind::Compact;
    // Units are at least 1, so scaling never divides by zero.
    const std::int64_t units = std::max<std::int64_t>(f->unitsPerEm, 1);
    const std::int64_t ascent = f->metrics.ascent;
    const bool compact = kind == TRecordKind::Compact || kind == TRecordKind::CompactPadded ||
                         kind == TRecordKind::Parts;
    for (const TOutlineGlyph& g : f->outlines) {
        if (kind == TRecordKind::Points) {
            // Point records keep the original coordinates and flag 0, with no scaling.
            f->records.push_back({EncodePointRecord(g), 0});
            continue;
        }
        TOutlineGlyph em;
        for (const auto& contour : g.contours) {
            // Explicit on-outline points between two control points; start on one.
            std::vector<TOutlinePoint> pts;
            for (std::size_t i = 0; i < contour.size(); ++i) {
                const TOutlinePoint& a = contour[i];
                const TOutlinePoint& b = contour[(i + 1) % contour.size()];
                pts.push_back(a);
                // A point is inserted halfway between two control points in a row, with the wrap
                // from the last point to the first included. After this, only an empty contour
                // lacks an on-curve point, and it is dropped.
                if (!a.on && !b.on)
                    pts.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2, true});
            }
            const auto firstOn =
                std::find_if(pts.begin(), pts.end(), [](const TOutlinePoint& p) { return p.on; });
            if (firstOn == pts.end())
                continue;
            // Rotating to the first on-curve point meets the rule in EncodeCompactRecord that a
            // contour must start on an on-curve point.
            std::rotate(pts.begin(), firstOn, pts.end());
            for (TOutlinePoint& p : pts) {
                // The contour is scaled to 256 per em with rounding, and y is flipped to count
                // down from the ascent. For example, with units 1000 and ascent 800, the point
                // (500, 300) becomes (128, 128).
                std::int64_t x = (std::int64_t(p.x) * 256 + units / 2) / units;
                std::int64_t y = ((ascent - p.y) * 256 + units / 2) / units;
                // Compact kinds clamp to a byte, because EncodeCompactRecord rejects anything
                // outside 0 to 255.
                if (compact) {
                    x = std::clamp<std::int64_t>(x, 0, 255);
                    y = std::clamp<std::int64_t>(y, 0, 255);
                    if (!p.on && x == 0 && y != 0)
                        x = 1; // (0, y) would read as "no control point"
                }
                p.x = std::int32_t(x);
                p.y = std::int32_t(y);
            }
            em.contours.push_back(std::move(pts));
        }
        if (compact) {
            std::uint8_t flags = 0;
            f->records.push_back(
                {EncodeCompactRecord(em, f->compactWithPad, &flags, kind != TRecordKind::Parts),
                 flags});
        } else {
            // Any other kind writes segment records from the scaled, unclamped points.
            f->records.push_back({EncodeSegmentRecord(em), 0});
        }
    }
}

bool DecodePointRecord(const std::uint8_t* data, std::size_t size, TOutlineGlyph* glyph) {
    std::size_t at = 0;
    // Each reader fails at the end of the data instead of reading past size.
    auto byte = [&](std::uint32_t* v) {
        if (at >= size)
            return false;
        *v = data[at++];
        return true;
    };
    auto number = [&](std::uint32_t* v) {
        std::uint32_t a, b;
        if (!byte(&a))
            return false;
        if (!(a & 0x80)) {
            *v = a;
            return true;
        }
        if (!byte(&b))
            return false;
        *v = (b << 7) | (a & 0x7F);
        return true;
    };
    auto delta = [&](bool wide, std::int32_t* v) {
        std::uint32_t a, b;
        if (!byte(&a))
            return false;
        if (!wide) {
            *v = std::int8_t(a);
            return true;
        }
        if (!byte(&b))
            return false;
        *v = std::int16_t(a | b << 8);
        return true;
    };
    std::uint32_t kind, contours;
    // Only point records are accepted. Bytes left after the last point are not checked.
    if (!byte(&kind) || kind != kRecPoints || !number(&contours))
        return false;
    // On failure, glyph keeps the contours decoded up to that point.
    glyph->contours.clear();
    for (std::uint32_t c = 0; c < contours; ++c) {
        std::uint32_t n;
        if (!number(&n))
            return false;
        std::vector<TOutlinePoint> pts;
        std::int32_t px = 0, py = 0;
        for (std::uint32_t i = 0; i < n; i += 2) {
            std::uint32_t flagByte;
            if (!byte(&flagByte))
                return false;
            for (std::uint32_t k = i; k < std::min(i + 2, n); ++k) {
                // The first point of a pair reads the low nibble and the second the high nibble,
                // matching EncodePointRecord.
                const std::uint8_t flags = std::uint8_t(k == i ? flagByte & 15 : flagByte >> 4);
                std::int32_t dx, dy;
                if (!delta(flags & kPtWideX, &dx) || !delta(flags & kPtWideY, &dy))
                    return false;
                // Positions wrap to 16 bits, as the deltas were written.
                px = std::int16_t(px + dx);
                py = std::int16_t(py + dy);
                pts.push_back({px, py, (flags & kPtOnCurve) != 0});
            }
        }
        glyph->contours.push_back(std::move(pts));
    }
    return true;
}

bool WriteOutlineFile(const std::string& path, const ByteVector& bytes, std::string* error) {
    std::string why;
    const bool ok = files::WriteOutputFile(path, bytes.data(), bytes.size(), why);
    // The message is copied whenever error is given, success included.
    if (error)
        *error = why;
    return ok;
}

} // namespace tools
