// Outline records of the outline table: locating one record through the small
// or large index, and decoding its kind into the glyph outline buffer.
//
// Kind 2 records are TrueType-like points in font units (y upwards) with
// delta-coded coordinates; kind 4 records are segment lists of 16-bit points on
// a 256-unit em; compact records (kinds 8 and 12) are byte-coded segment lists
// on a 256-unit em (y downwards) whose first segment and list counts share bits
// with the record's start flags. Every decoder checks the record's length and
// the outline buffer's limits before it writes.
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "FontShared.h"

using namespace ofmt;

namespace {

using ofont::kErrNoOutlineTable;

// Appends a point; false when the buffer is full.
bool AddPoint(TGlyphOutline* o, std::int32_t x, std::int32_t y, std::uint8_t kind) {
    if (o->pointCount >= kOutlineMaxPoints)
        return false;
    o->x[o->pointCount] = x;
    o->y[o->pointCount] = y;
    o->kind[o->pointCount] = kind;
    ++o->pointCount;
    return true;
}

// Ends a contour at the last point; false when the contour table is full.
bool EndContour(TGlyphOutline* o) {
    if (o->contourCount >= kOutlineMaxContours)
        return false;
    o->contourEnd[o->contourCount] = std::uint16_t(o->pointCount - 1);
    o->contourFlags[o->contourCount] = 0;
    ++o->contourCount;
    return true;
}

// Closes a record's contours as one component group with its last contour marked.
void EndGroup(TGlyphOutline* o, std::uint16_t firstContour) {
    if (o->contourCount == firstContour)
        return;
    o->contourFlags[o->contourCount - 1] |= kContourLast;
    if (o->groupCount < kOutlineMaxGroups)
        o->groupEnd[o->groupCount++] = std::uint16_t(o->contourCount - 1);
}

void Reset(TGlyphOutline* o) {
    o->pointCount = o->contourCount = o->groupCount = 0;
    o->flags = 0;
}

// A bounded byte cursor over a record.
struct TCursor {
    const std::uint8_t* data;
    std::uint32_t length;
    std::uint32_t pos = 0;
    bool overrun = false;
    std::uint8_t Byte() {
        if (pos >= length) {
            overrun = true;
            return 0;
        }
        return data[pos++];
    }
    std::uint8_t Peek(std::uint32_t ahead) const {
        return pos + ahead < length ? data[pos + ahead] : 0;
    }
    std::int16_t I16() {
        const std::uint8_t lo = Byte();
        return std::int16_t(lo | Byte() << 8);
    }
    std::uint32_t VarNumber() {
        const std::uint8_t b = Byte();
        if ((b & 0x80) == 0)
            return b;
        return std::uint32_t(Byte()) << 7 | (b & 0x7F);
    }
};

// A point given in part: mode 3 keeps (x, y); 2 reads y; 1 reads x; 0 reads both.
void ReadPartialPoint(TCursor& c, std::uint32_t mode, std::int32_t* x, std::int32_t* y) {
    if (mode == 0 || mode == 1)
        *x = c.Byte();
    if (mode == 0 || mode == 2)
        *y = c.Byte();
}

// 1 to go on with a record of this many contours, else the record's result:
// -96 when the count lay past its end, 0 for none, -50 for 128 or more.
int ContourCountResult(const TCursor& c, std::uint32_t contours) {
    if (c.overrun)
        return kErrRecordEmpty;
    if (contours == 0)
        return 0;
    return contours >= kOutlineMaxContours ? kErrContours : 1;
}

} // namespace

int ReadOutlineRecord(TFontEngine* e, std::uint32_t g, std::uint8_t* buffer, std::uint32_t* length,
                      std::uint32_t* startFlags, const std::uint8_t** record) {
    const TFaceRecord* f = e->current;
    *length = 0;
    *startFlags = 0;
    if (f == nullptr || f->outline == 0)
        return kErrNoOutlineTable;
    const std::uint32_t t = f->outline;
    const std::uint32_t word0 = FontU32(e, t + kOutUnitsPerEm);
    const std::uint32_t flags = FontU32(e, t + kOutFlags);
    // Start of index entry i: block offset plus the entry's low 13 bits.
    auto locate = [&](std::uint32_t i, std::uint32_t* start, std::uint32_t* flags3) -> bool {
        std::uint32_t block, entry;
        if (word0 & kOutLargeIndex) {
            const std::uint32_t last = FontU32(e, t + kOutLargeLast);
            const std::uint32_t shift = FontU32(e, t + kOutLargeShift);
            if (i > last || shift > 16)
                return false;
            block = FontU32(e, t + kOutLargeBlocks + 4 * (i >> shift));
            entry = FontU16(e, t + kOutLargeBlocks + 4 * ((last >> shift) + 1) + 2 * i);
        } else {
            if (i > 0xFFFF)
                return false;
            block = FontU32(e, t + kOutSmallBlocks + 4 * (i >> 7));
            entry = FontU16(e, t + kOutSmallEntries + 2 * i);
        }
        *start = t + block + (entry & kOutEntryOffsetMask);
        *flags3 = entry >> 13;
        return true;
    };
    std::uint32_t start, end, unused;
    if (!locate(g, &start, startFlags))
        return kErrRecordEmpty;
    std::uint32_t size = kMaxOutlineRecord;
    if (flags & kOutFlagEndsByNext) {
        if (!locate(g + 1, &end, &unused) || end <= start)
            return kErrRecordEmpty;
        if (end - start > kMaxOutlineRecord)
            return kErrRecordLong;
        size = end - start;
    }
    const std::uint8_t* bytes = record != nullptr ? FontBytes(e, start, size) : nullptr;
    if (bytes == nullptr) {
        FontRead(e, start, size, buffer);
        bytes = buffer;
    }
    if (record != nullptr)
        *record = bytes;
    *length = size;
    if ((flags & (kOutFlagKindByte | kOutFlagKindByteAndPad)) == 0)
        return 8;
    switch (bytes[0]) {
    case kRecCompact:
        return (flags & kOutFlagKindByteAndPad) ? 12 : 8;
    case kRecSegments:
        return 4;
    case kRecPoints:
        return 2;
    case kRecComposite:
        return 32;
    default:
        return kErrRecordKind;
    }
}

int DecodePointRecord(const std::uint8_t* record, std::uint32_t length, TGlyphOutline* o) {
    TCursor c{record, length, 1};
    Reset(o);
    const std::uint32_t contours = c.VarNumber();
    if (const int r = ContourCountResult(c, contours); r <= 0)
        return r;
    for (std::uint32_t k = 0; k < contours; ++k) {
        const std::uint32_t n = c.VarNumber();
        if (o->pointCount + n > kOutlineMaxPoints)
            return kErrPoints;
        std::int32_t x = 0, y = 0;
        for (std::uint32_t i = 0; i < n; i += 2) {
            const std::uint8_t flagByte = c.Byte();
            for (std::uint32_t p = i; p < i + 2 && p < n; ++p) {
                const std::uint8_t fl = p == i ? flagByte & 15 : flagByte >> 4;
                x = std::int16_t(x + ((fl & kPtWideX) ? c.I16() : std::int8_t(c.Byte())));
                y = std::int16_t(y + ((fl & kPtWideY) ? c.I16() : std::int8_t(c.Byte())));
                AddPoint(o, x, y, (fl & kPtOnCurve) ? kPointOn : kPointControl);
            }
        }
        if (c.overrun)
            return kErrRecordEmpty;
        if (n > 0 && !EndContour(o))
            return kErrContours;
    }
    EndGroup(o, 0);
    return o->contourCount > 0 ? 1 : 0;
}

int DecodeSegmentRecord(const std::uint8_t* record, std::uint32_t length, TGlyphOutline* o) {
    TCursor c{record, length, 8};
    const std::uint32_t contours = c.Byte();
    if (const int r = ContourCountResult(c, contours); r <= 0)
        return r;
    const std::uint16_t firstContour = o->contourCount;
    for (std::uint32_t k = 0; k < contours; ++k) {
        const std::uint32_t n = c.Byte();
        const std::uint16_t first = o->pointCount;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::int16_t x = c.I16(), y = c.I16(), cx = c.I16(), cy = c.I16();
            c.pos += 4;
            if (c.overrun || c.pos > length)
                return kErrRecordEmpty;
            if (!AddPoint(o, x, y, kPointOn))
                return kErrPoints;
            if ((std::uint16_t(cy) & 0x8000) == 0 && !AddPoint(o, cx, cy, kPointControl))
                return kErrPoints;
        }
        if (n == 0)
            continue;
        if (!AddPoint(o, o->x[first], o->y[first], kPointOn))
            return kErrPoints;
        if (!EndContour(o))
            return kErrContours;
    }
    EndGroup(o, firstContour);
    return 1;
}

namespace {

// Walks a compact record's segments: visit.Segment(ax, ay, cx, cy, ex, ey) for
// the first segment and every segment of the lists (cx = 0, cy != 0: no control
// point), visit.EndList() after each list. 1, 0 for a record without contours,
// -91 for open strokes unless allowed, -50, -96, or the visitor's error.
template <class TVisit>
int WalkCompactRecord(std::uint32_t startFlags, const std::uint8_t* data, std::uint32_t length,
                      bool openStrokes, TVisit& visit) {
    TCursor c{data, length, 3};
    if (length < 3)
        return kErrRecordEmpty;
    const std::uint8_t sx = data[0], sy = data[1], F = data[2];
    std::uint32_t contours = (F >> 2) & 15;
    if (contours == 15)
        contours = c.Byte();
    if (contours == 0)
        return 0;
    if ((F & 1) == 0 && !openStrokes)
        return kErrOpenStrokes;
    if (contours > kOutlineMaxContours)
        return kErrContours;
    std::int32_t x0 = sx, y0 = sy;
    ReadPartialPoint(c, F >> 6, &x0, &y0);
    // The control point a nibble byte derives from the segment's midpoint.
    auto derive = [](std::int32_t a, std::int32_t b, std::int32_t nibble) {
        return std::int32_t(std::uint8_t(((a + b) >> 1) + 7 - nibble));
    };
    std::int32_t cx, cy, ex, ey;
    if ((F & 2) == 0) {
        if ((startFlags & 6) == 0) {
            cx = c.Byte();
            cy = c.Byte();
            ex = c.Byte();
            ey = c.Byte();
        } else {
            const std::uint8_t n = c.Byte();
            ex = c.Byte();
            ey = c.Byte();
            cx = derive(x0, ex, n >> 4);
            cy = derive(y0, ey, n & 15);
        }
    } else {
        cx = 0;
        cy = 255;
        ex = x0;
        ey = y0;
        ReadPartialPoint(c, (startFlags >> 1) & 3, &ex, &ey);
    }
    if (c.overrun)
        return kErrRecordEmpty;
    if (const int r = visit.Segment(x0, y0, cx, cy, ex, ey); r < 0)
        return r;
    std::int32_t curX = ex, curY = ey;
    for (std::uint32_t list = 0; list < contours; ++list) {
        std::uint32_t n;
        if (c.Peek(0) == 0xFF && c.Peek(1) == 0xFF) {
            c.pos += 2;
            n = c.Byte();
        } else {
            n = c.Peek(0) >> 4;
        }
        for (std::uint32_t s = 0; s < n; ++s) {
            const std::uint8_t B = c.Byte();
            const std::uint8_t variant = B & 0x0C;
            std::int32_t ax = curX, ay = curY;
            cx = 0;
            cy = 255;
            switch (B & 3) {
            case 0:
            case 1:
                if ((B & 3) == 1) {
                    ax = c.Byte();
                    ay = c.Byte();
                }
                if (B & 4) {
                    const std::uint8_t nb = c.Byte();
                    ex = c.Byte();
                    ey = c.Byte();
                    cx = derive(ax, ex, nb >> 4);
                    cy = derive(ay, ey, nb & 15);
                } else {
                    cx = c.Byte();
                    cy = c.Byte();
                    ex = c.Byte();
                    ey = c.Byte();
                }
                break;
            case 2:
                ex = ax;
                ey = ay;
                ReadPartialPoint(c, variant >> 2, &ex, &ey);
                break;
            default:
                ax = c.Byte();
                ay = c.Byte();
                ex = ax;
                ey = ay;
                ReadPartialPoint(c, variant >> 2, &ex, &ey);
                break;
            }
            if (c.overrun)
                return kErrRecordEmpty;
            if (const int r = visit.Segment(ax, ay, cx, cy, ex, ey); r < 0)
                return r;
            curX = ex;
            curY = ey;
        }
        if (c.overrun)
            return kErrRecordEmpty;
        if (const int r = visit.EndList(); r < 0)
            return r;
    }
    return 1;
}

// Compact segments as outline points: each segment's start and control point,
// each list closed by its contour's first point.
struct TPointVisit {
    TGlyphOutline* o;
    std::uint16_t contourFirst;
    int Segment(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t,
                std::int32_t) {
        if (!AddPoint(o, ax, ay, kPointOn))
            return kErrPoints;
        if (cx == 0 && cy != 0)
            return 0;
        return AddPoint(o, cx, cy, kPointControl) ? 0 : kErrPoints;
    }
    int EndList() {
        if (o->pointCount == contourFirst)
            return 0;
        if (!AddPoint(o, o->x[contourFirst], o->y[contourFirst], kPointOn))
            return kErrPoints;
        if (!EndContour(o))
            return kErrContours;
        contourFirst = o->pointCount;
        return 0;
    }
};

// Compact segments as a part list: {start x, start y, fill flag, part count},
// then per part a segment count and 6-byte segments. The first part holds the
// first segment and, with start flag bit 13, the first list's segments.
struct TPartVisit {
    std::uint8_t* out;
    std::uint32_t capacity;
    std::uint32_t length = 4;
    std::uint32_t countAt = 0; // the open part's count byte, 0 = none
    std::uint32_t parts = 0;
    bool joinFirst = false;
    bool firstDone = false;
    int Segment(std::int32_t ax, std::int32_t ay, std::int32_t cx, std::int32_t cy, std::int32_t ex,
                std::int32_t ey) {
        if (countAt == 0) {
            if (length + 1 > capacity)
                return kErrRecordLong;
            countAt = length++;
            out[countAt] = 0;
            ++parts;
        }
        if (length + 6 > capacity || out[countAt] == 255)
            return kErrRecordLong;
        const std::int32_t v[6] = {ax, ay, cx, cy, ex, ey};
        for (int k = 0; k < 6; ++k)
            out[length++] = std::uint8_t(v[k]);
        ++out[countAt];
        if (!firstDone) {
            firstDone = true;
            if (!joinFirst)
                countAt = 0; // the first segment is a part of its own
        }
        return 0;
    }
    int EndList() {
        countAt = 0;
        return 0;
    }
};

} // namespace

int DecodeCompactRecord(std::uint32_t startFlags, const std::uint8_t* data, std::uint32_t length,
                        TGlyphOutline* o) {
    TPointVisit visit{o, o->pointCount};
    const std::uint16_t firstContour = o->contourCount;
    const int r = WalkCompactRecord(startFlags, data, length, false, visit);
    if (r == 0)
        Reset(o);
    if (r <= 0)
        return r;
    EndGroup(o, firstContour);
    return 1;
}

int ReadPartRecord(TFontEngine* e, std::uint32_t index, std::uint8_t* partList) {
    std::uint32_t length, startFlags;
    const int kind = ReadOutlineRecord(e, index, e->recordBuffer, &length, &startFlags);
    if (kind < 0)
        return kind;
    if (kind != 8 && kind != 12)
        return kErrRecordKind;
    const std::uint8_t* data = e->recordBuffer + (kind == 12 ? 1 : 0);
    const std::uint32_t size = length - (kind == 12 ? 1 : 0);
    if (size < 3)
        return kErrRecordEmpty;
    TPartVisit visit{partList, kRecordBufferSize};
    visit.joinFirst = (startFlags & 1) != 0;
    const int r = WalkCompactRecord(startFlags, data, size, true, visit);
    partList[0] = data[0];
    partList[1] = data[1];
    partList[2] = data[2] & 1;
    partList[3] = std::uint8_t(visit.parts);
    if (r < 0)
        return r;
    return r == 0 ? 4 : std::int32_t(visit.length);
}
