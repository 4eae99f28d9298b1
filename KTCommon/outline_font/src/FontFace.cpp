// Reading the outline font file: the bounded readers, the face parse of one
// sub-font (header, table directory with its checks, information block,
// tuning table, design units, metrics record) and table lookup by tag.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "KTCommon/FontEngine.h"

using namespace ofmt;

// Read callback for a font held in memory. It copies the bytes of [offset, offset + length) that
// lie inside the image and zero-fills the rest of the destination. It returns 1 only when every
// requested byte was inside, or when nothing was asked for at or past the end. Example: size 100,
// offset 96, length 8 copies 4 bytes, zeroes 4 and returns 0.
int ReadMemoryImage(void* userData, std::uint32_t offset, std::uint32_t length, void* destination) {
    const auto* image = static_cast<const TFontMemoryImage*>(userData);
    auto* out = static_cast<std::uint8_t*>(destination);
    if (image == nullptr || image->data == nullptr || offset >= image->size) {
        std::memset(out, 0, length);
        return length == 0 ? 1 : 0;
    }
    // The earlier check guarantees offset < size, so the subtraction cannot wrap.
    const std::uint32_t inside = std::min(length, image->size - offset);
    std::memcpy(out, image->data + offset, inside);
    if (inside < length)
        std::memset(out + inside, 0, length - inside);
    return inside == length ? 1 : 0;
}

// Gives a direct pointer only when the engine reads through ReadMemoryImage and the whole range
// lies inside both the image and, when it is nonzero, engine->imageSize. Otherwise it gives
// nullptr and callers fall back to FontRead. The tests compare length with size - offset so that
// offset + length is never formed and cannot overflow.
const std::uint8_t* FontBytes(const TFontEngine* engine, std::uint32_t offset,
                              std::uint32_t length) {
    if (engine->readCallback != ReadMemoryImage)
        return nullptr;
    const auto* image = static_cast<const TFontMemoryImage*>(engine->readUserData);
    if (image == nullptr || image->data == nullptr || offset >= image->size ||
        length > image->size - offset)
        return nullptr;
    // An imageSize of 0 sets no limit beyond the image's own size.
    if (engine->imageSize != 0 && (offset >= engine->imageSize || length > engine->imageSize - offset))
        return nullptr;
    return image->data + offset;
}

// Returns true only when the whole range was read. On each failing path shown here, the bytes that
// could not be supplied are zeros.
bool FontRead(TFontEngine* engine, std::uint32_t offset, std::uint32_t length, void* destination) {
    auto* out = static_cast<std::uint8_t*>(destination);
    // A font in memory is copied from directly (the callback would do the same).
    if (const std::uint8_t* bytes = FontBytes(engine, offset, length)) {
        std::memcpy(out, bytes, length);
        return true;
    }
    // No reader at all: the destination is zeroed and the read fails.
    if (engine->readCallback == nullptr) {
        std::memset(out, 0, length);
        return false;
    }
    // Never ask the callback for bytes past the font's end.
    if (engine->imageSize != 0) {
        if (offset >= engine->imageSize) {
            std::memset(out, 0, length);
            // An empty read at or past the end counts as success, as in ReadMemoryImage.
            return length == 0;
        }
        const std::uint32_t inside = std::min(length, engine->imageSize - offset);
        // For a range that crosses the end, the tail is zeroed first and the callback is asked
        // only for the part inside. The read reports failure whatever the callback returns.
        if (inside < length) {
            std::memset(out + inside, 0, length - inside);
            engine->readCallback(engine->readUserData, offset, inside, out);
            return false;
        }
    }
    return engine->readCallback(engine->readUserData, offset, length, out) == 1;
}

// On the fallback path b starts at 0, so a failed one-byte read yields 0.
std::uint8_t FontU8(TFontEngine* engine, std::uint32_t offset) {
    if (const std::uint8_t* p = FontBytes(engine, offset, 1))
        return p[0];
    std::uint8_t b = 0;
    FontRead(engine, offset, 1, &b);
    return b;
}

// Little-endian: bytes 0x34, 0x12 give 0x1234.
std::uint16_t FontU16(TFontEngine* engine, std::uint32_t offset) {
    if (const std::uint8_t* p = FontBytes(engine, offset, 2))
        return std::uint16_t(p[0] | p[1] << 8);
    std::uint8_t b[2];
    FontRead(engine, offset, 2, b);
    return std::uint16_t(b[0] | b[1] << 8);
}

// Little-endian, lowest byte first, as in FontU16.
std::uint32_t FontU32(TFontEngine* engine, std::uint32_t offset) {
    if (const std::uint8_t* p = FontBytes(engine, offset, 4))
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    std::uint8_t b[4];
    FontRead(engine, offset, 4, b);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

// Linear search over the first faceCount slots, capped at kMaxFaces, skipping null slots. With
// duplicate ids the lowest slot wins, and an unknown id gives nullptr.
TFaceRecord* FindFace(TFontEngine* engine, std::uint16_t faceId) {
    for (int i = 0; i < engine->faceCount && i < kMaxFaces; ++i) {
        if (engine->faces[i] != nullptr && engine->faces[i]->faceId == faceId)
            return engine->faces[i];
    }
    return nullptr;
}

namespace {

// Entries of a directory that lie inside the font.
std::uint32_t DirectoryEntries(TFontEngine* engine, std::uint32_t dir) {
    // The stored count is cut to the number of whole entries between the first entry and
    // imageSize, (imageSize - first) / kDirEntrySize. The division truncates, so a partial last
    // entry is not walked. The sums are done in 64 bits so that a large dir cannot wrap.
    std::uint32_t count = FontU32(engine, dir + kDirCount);
    if (engine->imageSize != 0) {
        const std::uint64_t first = std::uint64_t(dir) + kDirEntries;
        const std::uint64_t room =
            first >= engine->imageSize ? 0 : (engine->imageSize - first) / kDirEntrySize;
        count = std::uint32_t(std::min<std::uint64_t>(count, room));
    }
    // A caller's own reader may not know the font's size: still bound the walk.
    return std::min<std::uint32_t>(count, 65536);
}

// Header checks of the tables the open knows, beyond the repeated tag.
int CheckTable(TFontEngine* engine, int id, std::uint32_t pos) {
    // Returns 0 for a table that passes, or that has no check here. Otherwise it returns the
    // table's own error code: a format byte above 1, or above 2 for FLAT, or a KJHT version word
    // other than the expected one.
    switch (id) {
    case kTblBHTT:
        return FontU8(engine, pos + kBhttFormat) > 1 ? kErrBhttFormat : 0;
    case kTblFLAT:
        return FontU8(engine, pos + kFlatFormat) > 2 ? kErrFlatFormat : 0;
    case kTblMLGT:
        return FontU8(engine, pos + kMlgtFormat) > 1 ? kErrMlgtFormat : 0;
    case kTblKJHT:
        return FontU32(engine, pos + kKjhtVersion) != kKjhtVersionValue ? kErrKjhtVersion : 0;
    default:
        return 0;
    }
}

// The "OHNT" indexed record table: header, record buffer, parameter block.
int ReadHintTable(TFontEngine* engine, TFaceRecord* face, std::uint32_t pos) {
    // Reads the header keys and sizes, then allocates a buffer of hintLargest bytes for one
    // record. It then reads the parameter block: first size, last size, program size and value
    // count at +0, +2, +4 and +6, and the signed 16-bit values from +8. Any failed pool allocation
    // stops it with kErrPool.
    face->hintFirstKey = FontU32(engine, pos + kOhntFirst);
    face->hintLastKey = FontU32(engine, pos + kOhntLast);
    face->hintLargest = FontU32(engine, pos + kOhntLargest);
    face->hintPerBlock = FontU32(engine, pos + kOhntPerBlock);
    // The parameter block's offset is relative to the table's start.
    face->hintParams = pos + FontU32(engine, pos + kOhntParams);
    TPoolHeader* pool = &engine->poolHeader;
    face->hintRecord =
        static_cast<std::uint8_t*>(PoolAlloc(pool, face->hintLargest, kPoolTagHintRecord));
    if (face->hintRecord == nullptr)
        return kErrPool;
    face->hintFirstSize = FontU16(engine, face->hintParams);
    face->hintLastSize = FontU16(engine, face->hintParams + 2);
    face->hintProgramSize = FontU16(engine, face->hintParams + 4);
    face->hintValueCount = FontU16(engine, face->hintParams + 6);
    face->hintProgram =
        static_cast<std::uint8_t*>(PoolAlloc(pool, face->hintProgramSize, kPoolTagHintProgram));
    if (face->hintProgram == nullptr)
        return kErrPool;
    face->hintValues = static_cast<std::int16_t*>(
        PoolAlloc(pool, std::uint32_t(face->hintValueCount) * 2, kPoolTagHintValues));
    if (face->hintValues == nullptr)
        return kErrPool;
    for (std::uint32_t i = 0; i < face->hintValueCount; ++i) {
        face->hintValues[i] = std::int16_t(FontU16(engine, face->hintParams + 8 + 2 * i));
    }
    return 0;
}

// Units per em to the unit shift. Values that are not a power of two from 2
// to 8192 are outside the format; they get the shift of the largest power of
// two not above them (limited to 2-8192), so that no later scaling divides by 0.
std::uint32_t UnitShift(std::uint32_t units) {
    // Gives floor(log2) of the clamped value. For 1000 the loop stops when 2 << 9 = 1024 exceeds
    // it, giving 9 (512). For 2048 it gives 11, and for 0, clamped to 2, it gives 1.
    units = std::clamp<std::uint32_t>(units, 2, 8192);
    std::uint32_t shift = 0;
    while ((2u << shift) <= units)
        ++shift;
    return shift;
}

// Little-endian reads from a raw buffer with no bounds check: the caller must own two bytes at p.
std::int16_t S16(const std::uint8_t* p) {
    return std::int16_t(p[0] | p[1] << 8);
}
std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

} // namespace

// Returns 1 for a parsed face and 0 when the start holds no sub-font marker. Otherwise it returns
// an error code: bad directory tag, bad table tag or header, pool failure or an unsupported
// version. Steps run in order because later ones use earlier results, such as version in the
// metrics step and outline in the units step.
int ParseFace(TFontEngine* engine, std::uint32_t start, TFaceRecord* face) {
    // 1. The marker.
    if ((FontU32(engine, start + kHdrMarker) & 0xFFFF) != kSubFontMarker)
        return 0;
    face->start = start;
    face->faceId = FontU16(engine, start + kHdrFaceId);
    // 2. Header offsets.
    face->directory = FontU32(engine, start + kHdrDirectory);
    const std::uint32_t metrics = FontU32(engine, start + kHdrMetrics);
    face->companion = FontU32(engine, start + kHdrCompanion);
    const std::uint32_t info = FontU32(engine, start + kHdrInfo);
    const std::uint32_t outline = FontU32(engine, start + kHdrOutline);
    const std::uint32_t tuning = FontU32(engine, start + kHdrTuning);
    const std::uint32_t advance = FontU32(engine, start + kHdrAdvance);
    const std::uint32_t cmapBase = FontU32(engine, start + kHdrCmapBase);
    const std::uint32_t cmap = FontU32(engine, start + kHdrCmap);
    // 3. The table directory, from its last entry to its first.
    std::fill(std::begin(face->table), std::end(face->table), 0u);
    // table[] was zeroed just before, so a table the directory lacks stays 0, which later code
    // treats as absent.
    if (face->directory != kAbsent) {
        const std::uint32_t dir = start + face->directory;
        // A directory without the TIDX tag fails the whole face.
        if (FontU32(engine, dir) != kTagTIDX)
            return kErrPool;
        const std::uint32_t count = DirectoryEntries(engine, dir);
        // Walking from the last entry to the first means that, for a tag listed twice, every copy
        // is checked but the earliest entry's position is the one left in table[].
        for (std::uint32_t k = count; k-- > 0;) {
            const std::uint32_t entry = dir + kDirEntries + k * kDirEntrySize;
            const std::uint32_t tag = FontU32(engine, entry + kDirEntryTag);
            for (int id = 0; id < kTableCount; ++id) {
                // Only known tables with a nonzero tagError are taken; every other entry is
                // skipped.
                if (kTables[id].tag != tag || kTables[id].tagError == 0)
                    continue;
                const std::uint32_t pos = start + FontU32(engine, entry + kDirEntryOffset);
                face->table[id] = pos;
                // Each table must begin with its own tag again.
                if (FontU32(engine, pos) != tag)
                    return kTables[id].tagError;
                if (const int error = CheckTable(engine, id, pos))
                    return error;
                if (id == kTblOHNT) {
                    if (const int error = ReadHintTable(engine, face, pos))
                        return error;
                }
                if (id == kTblGDHT)
                    face->patchBufferSize = FontU32(engine, pos + kGdhtBufSize);
                if (id == kTblGDLT) {
                    face->strokeFirst = FontU32(engine, pos + kGdltFirst);
                    face->strokeLast = FontU32(engine, pos + kGdltLast);
                }
            }
        }
    }
    // 4-5. The information block.
    face->info = start + info;
    // The first 36 bytes of the information block are read at once. Bytes past the font's end come
    // back as zeros, so a cut block fails the version check with major 0.
    std::uint8_t head[36];
    FontRead(engine, face->info, sizeof head, head);
    face->major = head[kInfoMajor];
    face->minor = head[kInfoMinor];
    face->patch = head[kInfoPatch];
    face->build = head[kInfoBuild];
    // Only major version 1 is accepted, with a minor version up to kMaxInfoMinor.
    if (face->major != 1 || face->minor > kMaxInfoMinor)
        return kErrVersion;
    // Patch 5 of minor 5 gives 1000000 + 50000 + 500 = 1050500, the threshold tested below. The
    // build number takes no part.
    face->version = face->major * 1000000u + face->minor * 10000u + face->patch * 100u;
    face->attributes = FontU32(engine, face->info + kInfoAttributes);
    face->threshold = FontU32(engine, face->info + kInfoThreshold);
    face->codePage = FontU32(engine, face->info + kInfoCodePage);
    std::memcpy(face->reserved, head + kInfoReserved, 16);
    face->glyphTable = face->info + kInfoGlyphTable;
    face->firstGlyph = FontU32(engine, face->glyphTable + kGlyphFirst);
    face->lastGlyph = FontU32(engine, face->glyphTable + kGlyphLast);
    // 6. The bitmap tuning table.
    face->tuningTable = tuning == kAbsent ? 0 : start + tuning;
    if (face->tuningTable != 0) {
        // The size count is capped at 256. Size entries are 8 bytes each, and the glyph range
        // follows them: 3 sizes put it at tuningTable + 4 + 24.
        face->tuningSizeCount = std::min<std::uint32_t>(FontU32(engine, face->tuningTable), 256);
        face->tuningSizes = face->tuningTable + 4;
        const std::uint32_t glyphs = face->tuningSizes + 8 * face->tuningSizeCount;
        face->tuningFirst = FontU32(engine, glyphs + kGlyphFirst);
        face->tuningLast = FontU32(engine, glyphs + kGlyphLast);
        face->tuningBlocks = glyphs + kGlyphBlocks;
    }
    // 7. File offsets.
    face->metrics = metrics == kAbsent ? 0 : start + metrics;
    face->outline = outline == kAbsent ? 0 : start + outline;
    face->advance = advance == kAbsent ? 0 : start + advance;
    // The cmap offset is relative to cmapBase when one is given, else to the sub-font's start.
    // kAbsent gives 0.
    if (cmap == kAbsent)
        face->cmap = 0;
    else if (cmapBase == kAbsent)
        face->cmap = start + cmap;
    else
        face->cmap = start + cmapBase + cmap;
    // 8. Design units.
    face->unitsPerEm = 256;
    face->outlineUnit = 256;
    face->outlineFlags = 0;
    // Without an outline table both units stay 256. Otherwise units per em come from the low 24
    // bits, the outline unit from the low 16 bits of the flags word, and its top three bits set
    // outlineFlags bits 0x0C, 0x02 and 0x40.
    if (face->outline != 0) {
        face->unitsPerEm = FontU32(engine, face->outline + kOutUnitsPerEm) & 0xFFFFFF;
        const std::uint32_t word = FontU32(engine, face->outline + kOutFlags);
        face->outlineUnit = word & 0xFFFF;
        if (word & 0x80000000u)
            face->outlineFlags |= 0x0C;
        if (word & 0x40000000u)
            face->outlineFlags |= 0x02;
        if (word & 0x20000000u)
            face->outlineFlags |= 0x40;
        face->outlineIndex = face->outline + kOutIndexPos;
    }
    // Computed after both cases, so a zero unitsPerEm still gets shift 1 from the clamp.
    face->unitShift = UnitShift(face->unitsPerEm);
    // 9. The metrics record.
    TFaceMetrics& m = face->metricsRecord;
    // Zeroing first leaves the fields that are not read (extraAdvance, late1, late2) at 0.
    std::memset(&m, 0, sizeof m);
    if (face->metrics != 0) {
        FontRead(engine, face->metrics, kMetricsSize, m.raw);
        const std::uint8_t* r = m.raw;
        m.decorationUnits = U16(r + kMetDecorationUnits);
        m.ascent = S16(r + kMetAscent);
        m.descent = S16(r + kMetDescent);
        m.line1Position = S16(r + kMetLine1Position);
        m.lineThickness = U16(r + kMetLineThickness);
        m.line2Position = S16(r + kMetLine2Position);
        m.boxXMin = S16(r + kMetBoxXMin);
        m.boxYMin = S16(r + kMetBoxYMin);
        m.boxXMax = S16(r + kMetBoxXMax);
        m.boxYMax = S16(r + kMetBoxYMax);
        m.substituteGlyph = U16(r + kMetSubstitute);
        if (face->version >= 1050500u)
            m.extraAdvance = U16(r + kMetExtraAdvance);
        // With major fixed at 1, this holds for 1.5.6 and up, 1.6.2 and up, and 1.7 or later with
        // a nonzero patch. So 1.6.1 and 1.7.0 read no late fields, while 1.6.2 does.
        const bool late = face->major != 0 && ((face->minor > 6 && face->patch != 0) ||
                                               (face->minor == 6 && face->patch > 1) ||
                                               (face->minor == 5 && face->patch > 5));
        if (late) {
            m.late1 = U16(r + kMetLate1);
            m.late2 = U16(r + kMetLate2);
        }
    } else {
        // Without a metrics record the box spans outlineUnit by unitsPerEm, 256 by 256 when there
        // is no outline table either.
        m.boxXMin = 0;
        m.boxYMin = 0;
        m.boxXMax = std::int16_t(face->outlineUnit);
        m.boxYMax = std::int16_t(face->unitsPerEm);
    }
    // 10. Face defaults.
    face->transform[0] = FIX10_ONE;
    // An identity face transform, with FIX10_ONE on the diagonal and zeros elsewhere.
    face->transform[1] = 0;
    face->transform[2] = 0;
    face->transform[3] = FIX10_ONE;
    face->defaults32[0] = face->defaults32[1] = 20;
    std::fill(std::begin(face->defaults16), std::end(face->defaults16), std::uint16_t(15));
    // Every gray size entry is reset to its value-initialized state.
    for (auto& g : face->gray)
        g = TGraySizeEntry{};
    return 1;
}

// Rereads the directory offset from the header. It returns 0 when there is no directory or the tag
// is not found, and -1 for a directory without the TIDX tag. Otherwise it returns start plus the
// entry's offset, summed in 32 bits, so the result is never negative. Any tag is matched, and the
// table's own tag is not checked.
std::int64_t LookupFaceTable(TFontEngine* engine, const TFaceRecord* face, std::uint32_t tag) {
    const std::uint32_t directory = FontU32(engine, face->start + kHdrDirectory);
    if (directory == kAbsent)
        return 0;
    const std::uint32_t dir = face->start + directory;
    if (FontU32(engine, dir) != kTagTIDX)
        return -1;
    const std::uint32_t count = DirectoryEntries(engine, dir);
    // Searching from the end returns the last entry with the tag, while ParseFace's table[] keeps
    // the earliest.
    for (std::uint32_t k = count; k-- > 0;) {
        const std::uint32_t entry = dir + kDirEntries + k * kDirEntrySize;
        if (FontU32(engine, entry + kDirEntryTag) == tag) {
            return std::uint32_t(face->start + FontU32(engine, entry + kDirEntryOffset));
        }
    }
    return 0;
}
