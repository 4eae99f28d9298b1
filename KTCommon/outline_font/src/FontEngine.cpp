// The outline font engine's open (pool, readers, page cache, sub-font chain
// scan), character code mapping with the code-page conversions, face metrics,
// table lookup, line decorations and the glyph queries of the interface.
#include "KTCommon/FontEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace ofmt;

namespace {

// Page numbers and cache slots count in 8192-byte units; the cache's first 4096 bytes hold the
// sorted 16-bit page list, so at most 2048 pages fit there whatever the buffer size.
constexpr std::uint32_t kPageSize = 8192;
constexpr std::uint32_t kCacheHead = 4096;

// Reads length bytes at offset from the stdio file; a failed seek or short read zero-fills the
// rest of the destination and returns 0, a full read returns 1.
int ReadStream(void* userData, std::uint32_t offset, std::uint32_t length, void* destination) {
    auto* file = static_cast<std::FILE*>(userData);
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t got = 0;
    if (file != nullptr && std::fseek(file, long(offset), SEEK_SET) == 0) {
        got = std::fread(out, 1, length, file);
    }
    if (got < length)
        std::memset(out + got, 0, length - got);
    return got == length ? 1 : 0;
}

// The page cache: sorted page numbers in the cache's head, one 8192-byte
// buffer per page after it; page 0 always in the first slot.
int ReadPageCache(void* userData, std::uint32_t offset, std::uint32_t length, void* destination) {
    // Serves a read from the cache only when its first page is listed and, if it crosses into the
    // next page, that page sits in the next slot; adjacent slots are contiguous, so one memcpy
    // covers both. Example: offset 8190, length 4 with list {0, 1, ...} copies from slot 0 at 8190
    // into slot 1's first two bytes. Every other request goes to the saved direct reader.
    auto* e = static_cast<TFontEngine*>(userData);
    auto direct = [&] { return e->directRead(e->directUserData, offset, length, destination); };
    // A request longer than one page can span three pages, which the two-slot check below cannot
    // serve.
    if (length > kPageSize || e->pageCount == 0)
        return direct();
    const std::uint32_t page = offset / kPageSize, lastPage = (offset + length - 1) / kPageSize;
    const std::uint16_t* list = e->pageList;
    const std::uint16_t* found = std::lower_bound(list, list + e->pageCount, page);
    if (found == list + e->pageCount || *found != page)
        return direct();
    const std::uint32_t slot = std::uint32_t(found - list);
    // With pages {0, 2}, a read crossing from page 0 into page 1 finds 2 in the next slot and
    // reads directly.
    if (lastPage != page && (slot + 1 >= e->pageCount || list[slot + 1] != lastPage))
        return direct();
    const std::uint8_t* buffer = e->cache + kCacheHead + std::size_t(slot) * kPageSize;
    std::memcpy(destination, buffer + (offset - page * kPageSize), length);
    return 1;
}

// Fills the cache and reopens the engine through it: -51 without room for the head and one page,
// -52 when the first face has no PART table, otherwise the result of the second open.
int SetUpPageCache(TFontEngine* e) {
    if (e->cache == nullptr || e->cacheSize < kCacheHead + kPageSize)
        return kErrCacheBuffer;
    const std::int64_t part = LookupFaceTable(e, e->faces[0], kTables[kTblPART].tag);
    if (part <= 0)
        return kErrCachePart;
    // Example: a cache of 4096 + 3 * 8192 + 100 bytes gives 3 slots.
    const std::uint32_t capacity =
        std::min<std::uint32_t>((e->cacheSize - kCacheHead) / kPageSize, kCacheHead / 2);
    auto* list = reinterpret_cast<std::uint16_t*>(e->cache);
    std::uint32_t count = 0;
    // Skips duplicates and page numbers that do not fit the 16-bit list; a full list takes nothing
    // more.
    auto add = [&](std::uint32_t page) {
        if (count >= capacity || page > 0xFFFF)
            return;
        if (std::find(list, list + count, std::uint16_t(page)) != list + count)
            return;
        list[count++] = std::uint16_t(page);
    };
    add(0); // the first page is always cached
    const std::uint32_t pos = std::uint32_t(part);
    const std::uint32_t countA = FontU16(e, pos + kPartCountA),
                        countB = FontU16(e, pos + kPartCountB);
    // The PART table lists countA + countB pages as 4-byte entries whose first u16 is the page
    // number.
    for (std::uint32_t i = 0; i < countA + countB && count < capacity; ++i) {
        add(FontU16(e, pos + kPartPages + 4 * i));
    }
    // Free slots take pages from the gaps, working down from the highest page.
    const std::uint32_t pages = (e->imageSize + kPageSize - 1) / kPageSize;
    // Example: an image of 20000 bytes has 3 pages, so free slots take pages 2 and 1 (page 0 is
    // already listed).
    for (std::uint32_t p = std::min<std::uint32_t>(pages, 0x10000); p-- > 0 && count < capacity;)
        add(p);
    // ReadPageCache binary-searches the list, so it must be ascending; page 0, added first and
    // smallest, lands in slot 0.
    std::sort(list, list + count);
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        // These reads still go through the original reader, since the callback is swapped only
        // afterwards.
        FontRead(e, list[slot] * kPageSize, kPageSize,
                 e->cache + kCacheHead + std::size_t(slot) * kPageSize);
    }
    e->pageCount = std::uint16_t(count);
    e->pageList = list;
    e->directRead = e->readCallback;
    e->directUserData = e->readUserData;
    // The open runs once more, now through the cache.
    e->readMode = -1;
    e->readCallback = ReadPageCache;
    e->userData = e;
    return OpenFontEngine(e);
}

// Restores the selection defaults: the first face ID, size 24 by 24, selector 0xFFFF (character
// map first), and an empty code cache so mappings of an earlier font are not reused.
void SetDefaults(TFontEngine* e) {
    e->face = e->faceIds != nullptr ? e->faceIds[0] : 0;
    e->xSize = e->ySize = 24;
    e->codePageSelector = 0xFFFF;
    e->style = 0;
    e->embolden = 2;
    e->output = 0;
    e->renderMode = 0;
    e->spare = 0;
    e->options = 0;
    e->extraOptions = 0;
    e->grayLevel = 10;
    e->grayLevelFixed = false;
    e->remembered = TSelection{};
    std::fill(std::begin(e->codeCache), std::end(e->codeCache), kCodeCacheEmpty);
}

// The face IDs of the open font, one 16-bit ID per slot.
constexpr std::uint32_t kFaceIdBytes = ofmt::kMaxFaces * sizeof(std::uint16_t);

// A failed open keeps no face: the faces read before the failure lack the engine's shared
// structures (component list, weight groups, record buffer, stroke interpreter), which the
// scan allocates only after the last face. Every later call then meets no face (-4).
void ForgetFaces(TFontEngine* e) {
    std::fill(std::begin(e->faces), std::end(e->faces), nullptr);
    std::fill(std::begin(e->descs), std::end(e->descs), nullptr);
    e->faceCount = 0;
    e->current = nullptr;
    // faceIds is null when its pool allocation failed.
    if (e->faceIds != nullptr)
        std::memset(e->faceIds, 0, kFaceIdBytes);
    e->face = 0;
}

// Walks every sub-font chain, parsing each face into pool records, then allocates the structures
// the faces share and the stroke interpreter; returns the face count or a negative error.
int Scan(TFontEngine* e) {
    TPoolHeader* pool = &e->poolHeader;
    e->work = static_cast<std::uint8_t*>(PoolAlloc(pool, kEngineWorkSize, kPoolTagScanWork));
    if (e->work == nullptr)
        return kErrPool;
    const std::uint32_t fromZero = 0;
    // Without a chain list the only chain starts at offset 0.
    const std::uint32_t* chains = e->chainCount == 0 ? &fromZero : e->chainList;
    const int chainCount = e->chainCount == 0 ? 1 : e->chainCount;
    // This returns 0 faces before the shared structures and the stroke interpreter are allocated.
    if (chains == nullptr)
        return 0;
    e->faceCount = 0;
    for (int c = 0; c < chainCount; ++c) {
        std::uint32_t pos = chains[c];
        // The chain ends at a missing marker, at a distance that does not move
        // forward or leaves the font, and when the face table is full.
        while ((FontU32(e, pos + kHdrMarker) & 0xFFFF) == kSubFontMarker &&
               e->faceCount < kMaxFaces) {
            auto* desc =
                static_cast<TFaceDesc*>(PoolAlloc(pool, sizeof(TFaceDesc), kPoolTagFaceDesc));
            void* memory = PoolAllocRecord(pool, sizeof(TFaceRecord), kPoolTagFaceRecord);
            if (desc == nullptr || memory == nullptr)
                return kErrPool;
            // The face record is zeroed before ParseFace, so fields it does not set read as 0.
            std::memset(memory, 0, sizeof(TFaceRecord));
            auto* face = static_cast<TFaceRecord*>(memory);
            const int parsed = ParseFace(e, pos, face);
            if (parsed < 0)
                return parsed;
            *desc = {pos, face->faceId, FontU16(e, pos + kHdrFaceWord2),
                     FontU16(e, pos + kHdrFaceWord3), 0};
            // The metrics record starts with the face ID, low byte first; GetFaceMetrics hands out
            // this record.
            face->metricsRecord.raw[0] = std::uint8_t(face->faceId);
            face->metricsRecord.raw[1] = std::uint8_t(face->faceId >> 8);
            // Faces with a GDLT table get 8 bytes per stroke number from strokeFirst to
            // strokeLast, each entry's first byte zeroed; example: strokes 10 to 19 take 80 bytes.
            // A request that would use up the pool's free space fails with -1.
            if (face->table[kTblGDLT] != 0 && face->strokeLast >= face->strokeFirst) {
                const std::uint64_t bytes =
                    (std::uint64_t(face->strokeLast) - face->strokeFirst + 1) * 8;
                if (bytes >= pool->free)
                    return kErrPool;
                face->strokeCache = static_cast<std::uint8_t*>(
                    PoolAlloc(pool, std::uint32_t(bytes), kPoolTagStrokeCache));
                if (face->strokeCache == nullptr)
                    return kErrPool;
                for (std::uint64_t i = 0; i < bytes; i += 8)
                    face->strokeCache[i] = 0;
            }
            e->descs[e->faceCount] = desc;
            e->faces[e->faceCount] = face;
            ++e->faceCount;
            const std::uint32_t distance = FontU32(e, pos + kHdrNext);
            const std::uint64_t next = std::uint64_t(pos) + distance;
            // Example: a sub-font at 0x1000 with distance 0x2000 leads to 0x3000; a zero imageSize
            // leaves the image bound unchecked.
            if (distance == 0 || next > 0xFFFFFFFFu)
                break;
            if (e->imageSize != 0 && next >= e->imageSize)
                break;
            pos = std::uint32_t(next);
        }
    }
    if (e->faceCount > 0) {
        e->components =
            static_cast<std::uint8_t*>(PoolAlloc(pool, kComponentListSize, kPoolTagComponents));
        e->weightGroups =
            static_cast<std::uint8_t*>(PoolAlloc(pool, kWeightGroupSize, kPoolTagWeightGroups));
        e->recordBuffer =
            static_cast<std::uint8_t*>(PoolAlloc(pool, kRecordBufferSize, kPoolTagRecordBuffer));
        if (e->components == nullptr || e->weightGroups == nullptr || e->recordBuffer == nullptr)
            return kErrPool;
        // The group byte of every component entry starts at 255.
        for (std::uint32_t i = 0; i < kComponentListSize; i += kComponentEntrySize) {
            e->components[i + kComponentGroupByte] = 255;
        }
        std::memset(e->weightGroups, 0, kWeightGroupSize);
    }
    // The interpreter's state holds 8-byte members: an 8-byte-aligned block.
    e->strokeInterp =
        static_cast<std::uint8_t*>(PoolAllocRecord(pool, kStrokeInterpSize, kPoolTagStrokeInterp));
    e->strokeOutline =
        static_cast<std::uint8_t*>(PoolAlloc(pool, kStrokeOutlineSize, kPoolTagStrokeOutline));
    e->strokeProgram =
        static_cast<std::uint8_t*>(PoolAlloc(pool, kStrokeProgramSize, kPoolTagStrokeProgram));
    if (e->strokeInterp == nullptr || e->strokeOutline == nullptr || e->strokeProgram == nullptr)
        return kErrPool;
    // A failing interpreter set-up turns into -39.
    if (InitStrokeInterp(e) < 0)
        return kErrStrokeInit;
    e->current = e->faceCount > 0 ? e->faces[0] : nullptr;
    return e->faceCount;
}

// ---- character maps and code pages ----

std::uint16_t BE16(TFontEngine* e, std::uint32_t offset) {
    // FontU16 reads little-endian, so swapping its bytes gives the big-endian value: bytes 12 34
    // read as 0x3412 and become 0x1234.
    const std::uint16_t v = FontU16(e, offset);
    return std::uint16_t(v >> 8 | v << 8);
}

// The map starts with two ASCII bytes, a format byte and a zero byte; an unknown kind gives -3, an
// unmapped code -19.
int MapWithCharMap(TFontEngine* e, const TFaceRecord* f, std::uint32_t code) {
    const std::uint32_t map = f->cmap;
    std::uint8_t head[4];
    FontRead(e, map, 4, head);
    const bool sm = head[0] == 'S' && head[1] == 'M' && head[2] == 1;
    const bool ct = head[0] == 'C' && (head[1] == 'T' || head[1] == 't') && head[2] == 1;
    const bool rb = head[0] == 'R' && head[1] == 'B' && head[2] == 2;
    if (head[3] != 0 || !(sm || ct || rb))
        return -3;
    std::uint32_t glyph = 0xFFFF;
    if (sm) {
        // Each 6-byte segment holds first code, last code and an index into the glyph array after
        // the segments; example: segment (0x20, 0x7E, 0) maps 0x41 to array entry 0x21.
        const std::uint32_t count = BE16(e, map + kCmapSegments);
        const std::uint32_t segments = map + kCmapSegments + 2;
        const std::uint32_t array = segments + 6 * count;
        // Binary search of the ascending segments.
        std::uint32_t lo = 0, hi = count;
        while (lo < hi) {
            const std::uint32_t mid = (lo + hi) / 2;
            const std::uint32_t seg = segments + 6 * mid;
            const std::uint32_t first = BE16(e, seg), last = BE16(e, seg + 2);
            if (code < first) {
                hi = mid;
            } else if (code > last) {
                lo = mid + 1;
            } else {
                glyph = BE16(e, array + 2 * (BE16(e, seg + 4) + code - first));
                break;
            }
        }
    } else if (ct) {
        // Codes 0xA000 to 0xF9FF have no entries; a "Ct" map holds only codes 0 to 255.
        if (code > 0xFFFF || (code >= 0xA000 && code <= 0xF9FF))
            return -19;
        if (head[1] == 't' && code > 255)
            return -19;
        // Codes from 0xFA00 fold down onto the gap, so 0xFA00 reads entry 0xA000.
        const std::uint32_t folded = code >= 0xFA00 ? code - 0x5A00 : code;
        glyph = BE16(e, map + kCmapDirect + 2 * folded);
    }
    // "RB" maps keep no range count, so no range is searched.
    if (glyph == 0xFFFF)
        return -19;
    return int(glyph);
}

} // namespace

// Turns a two-byte code of a double-byte code page into a linear index; other code pages keep the
// code, and codes above 0xFFFF or bytes outside a page's ranges give 0xFFFF.
std::uint32_t ConvertCodePage(std::uint32_t codePage, std::uint32_t code) {
    const std::uint32_t lead = (code >> 8) & 0xFF, trail = code & 0xFF;
    if (code > 0xFFFF)
        return 0xFFFF;
    switch (codePage) {
    case 932: {
        std::uint32_t t;
        // 63 trail bytes below 0x7F and 125 from 0x80 make 188 per lead; subtracting 0x41 above
        // 0x7F makes 0x80 follow 0x7E as index 63.
        if (trail >= 0x40 && trail <= 0x7E)
            t = trail - 0x40;
        else if (trail >= 0x80 && trail <= 0xFC)
            t = trail - 0x41;
        else
            return 0xFFFF;
        if (lead >= 0x81 && lead <= 0x9F)
            return (lead - 0x81) * 188 + t;
        // Leads 0xE0 onwards continue after the 31 leads 0x81 to 0x9F: 0xE040 gives 31 * 188 =
        // 5828.
        if (lead >= 0xE0 && lead <= 0xFC)
            return (lead - 0xC1) * 188 + t;
        return 0xFFFF;
    }
    case 936:
    case 949:
        if (lead < 0xA1 || lead > 0xFE)
            return 0xFFFF;
        // A 94 by 94 grid; example: 0xB0A1 gives 15 * 94 = 1410. Trail bytes 0x21 to 0x7E follow
        // from 8836 = 94 * 94.
        if (trail >= 0xA1 && trail <= 0xFE)
            return (lead - 0xA1) * 94 + trail - 0xA1;
        if (trail >= 0x21 && trail <= 0x7E)
            return 8836 + (lead - 0xA1) * 94 + trail - 0x21;
        return 0xFFFF;
    case 950: {
        std::uint32_t t;
        // 63 low trail bytes and 94 high ones give 157 per lead.
        if (trail >= 0x40 && trail <= 0x7E)
            t = trail - 0x40;
        else if (trail >= 0xA1 && trail <= 0xFE)
            t = 63 + trail - 0xA1;
        else
            return 0xFFFF;
        if (lead >= 0xA1 && lead <= 0xFE)
            return (lead - 0xA1) * 157 + t;
        // The 94 leads 0xA1 to 0xFE end at 94 * 157 = 14758, and the 19 leads 0x8E to 0xA0 end at
        // 14758 + 19 * 157 = 17741, where leads 0x81 to 0x8D start.
        if (lead >= 0x8E && lead <= 0xA0)
            return 14758 + (lead - 0x8E) * 157 + t;
        if (lead >= 0x81 && lead <= 0x8D)
            return 17741 + (lead - 0x81) * 157 + t;
        return 0xFFFF;
    }
    default:
        return code;
    }
}

int OpenFontEngine(TFontEngine* e) {
    // PoolInit starts the pool afresh, so every allocation of an earlier open is dropped.
    PoolInit(&e->poolHeader, e->pool, e->poolSize);
    e->faceIds =
        static_cast<std::uint16_t*>(PoolAlloc(&e->poolHeader, kFaceIdBytes, kPoolTagFaceIds));
    ForgetFaces(e);
    if (e->faceIds == nullptr)
        return kErrPool;
    switch (e->readMode) {
    case 0:
    case 16:
        e->memImage = {static_cast<const std::uint8_t*>(e->userData), e->imageSize};
        e->readCallback = ReadMemoryImage;
        e->readUserData = &e->memImage;
        break;
    case 1:
    case 17: {
        auto* file = static_cast<std::FILE*>(e->userData);
        e->readCallback = ReadStream;
        e->readUserData = file;
        if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0) {
            const long end = std::ftell(file);
            // A failed ftell returns -1 and leaves the size at 0; larger files are clamped to 32
            // bits.
            e->imageSize = end > 0 ? std::uint32_t(std::min<long>(end, 0xFFFFFFFFl)) : 0;
        }
        break;
    }
    case -1:
        e->readUserData = e->userData;
        break;
    default:
        SetDefaults(e);
        return kErrReadMode;
    }
    int result = Scan(e);
    if (result >= 0) {
        for (int i = 0; i < e->faceCount; ++i) {
            e->faceIds[i] = e->faces[i]->faceId;
            TFaceRecord* f = e->faces[i];
            if (f->table[kTblGDHT] != 0) {
                f->patchBuffer = static_cast<std::uint8_t*>(
                    PoolAlloc(&e->poolHeader, f->patchBufferSize, kPoolTagPatchBuffer));
                if (f->patchBuffer == nullptr) {
                    result = kErrPool;
                    break;
                }
            }
        }
    }
    // SetDefaults must follow the ID copy above, since it takes the default face from faceIds[0].
    SetDefaults(e);
    // Only an open that found at least one face in modes 16 or 17 builds the page cache.
    if (result > 0 && (e->readMode == 16 || e->readMode == 17))
        result = SetUpPageCache(e);
    if (result < 0)
        ForgetFaces(e);
    return result;
}

// Codes below 256 keep their result, errors included, in the code cache unless the selector is
// 0xFFFE (identity).
int MapCodeToGlyph(TFontEngine* e, std::uint32_t code) {
    const std::uint16_t selector = e->codePageSelector;
    const bool cacheable = code < 256 && selector != 0xFFFE;
    if (cacheable && e->codeCache[code] != kCodeCacheEmpty)
        return e->codeCache[code];
    TFaceRecord* f = e->current;
    if (f == nullptr)
        return kErrNoFace;
    // Codes of the other script go to the companion face, when there is one.
    auto reselect = [&](bool useCompanion) {
        const std::uint16_t requested = e->face;
        if (useCompanion)
            e->face = std::uint16_t(f->companion);
        const int r = ApplySelection(e);
        e->face = requested;
        return r;
    };
    // A 1252 face uses its companion for codes above 255 only when the request names the companion
    // or the remembered face.
    if (f->codePage == 1252 && code > 255) {
        const bool companion =
            f->companion != kAbsent && (f->companion == e->face || e->face == e->remembered.face);
        if (const int r = reselect(companion); r < 0)
            return r;
        f = e->current;
    }
    if (f->codePage != 1252 && code < 255) {
        if (const int r = reselect(f->companion != kAbsent); r < 0)
            return r;
        f = e->current;
    }
    int result;
    if (selector == 0xFFFE) {
        result = int(code);
    } else if (selector == 0xFFFF && f->cmap != 0) {
        result = MapWithCharMap(e, f, code);
    } else {
        std::uint32_t codePage = f->codePage;
        if (codePage == 0) {
            // Selector k chooses code page kBySelector[k]; example: selector 2 gives 932.
            static const std::uint32_t kBySelector[5] = {1252, 950, 932, 936, 949};
            if (selector < 5) {
                codePage = kBySelector[selector];
            } else if (selector == 0xFFFF) {
                // No map and no code page: the ASCII codes stand for themselves.
                result = code <= 126 ? int(code) : -2;
                if (cacheable)
                    e->codeCache[code] = result;
                return result;
            } else {
                result = kErrCodePage;
                if (cacheable)
                    e->codeCache[code] = result;
                return result;
            }
        }
        result = int(ConvertCodePage(codePage, code));
    }
    if (cacheable)
        e->codeCache[code] = result;
    return result;
}

// Copies the face's metrics record: 1, or -4 for an unknown face ID.
int GetFaceMetrics(TFontEngine* e, std::uint16_t faceId, TFaceMetrics* record) {
    const TFaceRecord* f = FindFace(e, faceId);
    if (f == nullptr)
        return kErrNoFace;
    *record = f->metricsRecord;
    return 1;
}

// Looks the tag up in the requested face; SetUpPageCache treats a result that is not positive as a
// missing table.
std::int64_t FindFontTable(TFontEngine* e, std::uint32_t tag) {
    const TFaceRecord* f = FindFace(e, e->face);
    if (f == nullptr)
        return kErrNoFace;
    return LookupFaceTable(e, f, tag);
}

// Positions two lines from the first face's metrics scaled by x size S, line height A and
// decoration units U; plane 0 sets the reference height to A, other planes use the value passed
// in.
void ComputeLineDecorations(TFontEngine* e, int plane, TLineDecoration decorations[2],
                            std::int16_t* referenceHeight) {
    decorations[0] = decorations[1] = TLineDecoration{};
    if (e->faceCount == 0 || e->faces[0] == nullptr)
        return;
    const TFaceMetrics& m = e->faces[0]->metricsRecord;
    const std::int64_t S = e->xSize, A = GetLineHeight(e), U = m.decorationUnits;
    if (plane == 0)
        *referenceHeight = std::int16_t(A);
    // A face without decoration units, or a zero size, has no decorations.
    if (S <= 0 || U <= 0)
        return;
    // Example: S 24, A 24, U 1000, reference 24, position -10, thickness 50 give d 1000, row 24,
    // start coverage 15, end coverage 440 and 2 rows.
    const std::int64_t d = (A * U + S / 2) / S;
    const std::int64_t W = m.lineThickness;
    const std::int64_t positions[2] = {m.line1Position, m.line2Position};
    for (int k = 0; k < 2; ++k) {
        const std::int64_t P = positions[k];
        TLineDecoration& out = decorations[k];
        out.row = std::uint16_t((d - P) * S / U - A + *referenceHeight);
        // C++ remainders of negative positions are negative, hence llabs.
        const std::int64_t start = 255 - std::llabs((P * S) % U);
        out.startCoverage = std::uint16_t(start);
        out.endCoverage = std::uint16_t(((W + std::llabs(P)) * S) % U);
        const std::int64_t top = std::int16_t(W * S - start + 255);
        out.rows = std::uint16_t((top + U - 1) / U);
    }
}

// 1 when the glyph lies in the current face's range and its offset entry is not 0xFFFF; example:
// first glyph 32 puts glyph 40's entry 16 bytes into the offset array.
int GlyphExists(TFontEngine* e, std::uint32_t glyph) {
    const TFaceRecord* f = e->current;
    if (f == nullptr || glyph < f->firstGlyph || glyph > f->lastGlyph)
        return 0;
    const std::uint32_t entry = f->glyphTable + kGlyphOffsets + 2 * (glyph - f->firstGlyph);
    return FontU16(e, entry) != kGlyphMissing ? 1 : 0;
}
