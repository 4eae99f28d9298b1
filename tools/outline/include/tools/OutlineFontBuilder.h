// Builder of the unit's outline font file (the inverse of the engine's reader in
// KTCommon/outline_font): faces described in memory, in a readable text form,
// or converted from TrueType outlines, written as a sub-font chain. The layout
// constants come from KTCommon/OutlineFontFormat.h, shared with the reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KTCommon/OutlineFontFormat.h"

namespace tools {

using ByteVector = std::vector<std::uint8_t>;

/// One point of an outline glyph in font units (y upwards).
struct TOutlinePoint {
    std::int32_t x = 0, y = 0;
    bool on = true;
};
/// An outline glyph: closed contours of on-curve and quadratic control points.
struct TOutlineGlyph {
    std::vector<std::vector<TOutlinePoint>> contours;
};

/// A component reference of a glyph record.
struct TComponentRef {
    std::uint32_t code = 0;
    std::uint8_t x = 0, y = 0; // position, 128 = one em
    ByteVector stroke{};       // further stroke points (x, y) and widths of a stroke component
};

/// Metrics record values (design units).
struct TMetricsSpec {
    std::uint16_t decorationUnits = 256;
    std::int16_t ascent = 224, descent = 32;
    std::int16_t line1 = -16;
    std::uint16_t thickness = 12;
    std::int16_t line2 = 96;
    std::int16_t box[4] = {0, -32, 256, 224};
    std::uint16_t substitute = 0;
    std::uint16_t extraAdvance = 0;
};

/// One outline record as stored: its bytes (kind byte first, or the compact data
/// of kind 8) and the three start flags its index entry carries.
struct TOutlineRecordBytes {
    ByteVector bytes;
    std::uint8_t startFlags = 0;
};

/// One entry of a composite record: a glyph and an optional offset (24.8 pixels).
struct TCompositeEntry {
    std::uint32_t glyph = 0;
    bool hasOffset = false;
    std::int32_t dx = 0, dy = 0;
};

/// Advance entry of one glyph (design units).
struct TAdvanceSpec {
    std::int16_t leftBearing = 0, top = 0, advance = 0;
    std::uint16_t flags = 0;
};

/// Everything one face (sub-font) holds.
struct TFaceSpec {
    std::uint16_t faceId = 0;
    std::uint32_t companion = ofmt::kAbsent;
    std::uint8_t major = 1, minor = 12, patch = 0, build = 0;
    std::uint32_t attributes = 0;
    std::uint32_t threshold = 16;
    std::uint32_t codePage = 0;
    std::uint8_t infoFlags = 0;
    std::uint8_t defaultWeights[3] = {1, 1, 1}; // every size's default weights (pixels)
    std::uint32_t firstGlyph = 0;
    /// Glyph records from firstGlyph on; nullopt = absent glyph.
    std::vector<std::optional<std::vector<TComponentRef>>> glyphs;
    bool hasMetrics = true;
    TMetricsSpec metrics;
    bool hasOutlineTable = false;
    std::uint32_t unitsPerEm = 256;
    std::uint16_t outlineUnit = 256;
    std::vector<TOutlineGlyph> outlines; // record index i = component code - first - 1
    /// Records stored as given, in place of outlines when not empty.
    std::vector<TOutlineRecordBytes> records;
    /// Compact records carry a kind byte and a pad byte (kind 12, not 8).
    bool compactWithPad = false;
    /// Records begin with a kind byte; without, every record is compact (kind 8).
    bool recordKindBytes = true;
    std::vector<std::optional<TAdvanceSpec>> advances; // by glyph index
    ByteVector charMap; // whole map (e.g. SegmentCharMap), empty = none
    bool hasDirectory = true;
    /// Tables named in the directory: tag and the whole table (its repeated tag first).
    std::vector<std::pair<std::uint32_t, ByteVector>> tables;
    /// Bitmap tuning table: the (y, x) sizes it applies to (+128 each for gray
    /// mode) and per glyph index its record of size sections; none when empty.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tuningSizes;
    std::vector<std::optional<ByteVector>> tuningRecords;
};

/// One component of an "RCDT" composite glyph: a glyph and an offset in design units.
struct TCompositeGlyphPart {
    std::uint16_t glyph = 0;
    std::int16_t dx = 0, dy = 0;
};
/// An "RCDT" table: per glyph index its components (none = no record).
ByteVector
CompositeGlyphTable(const std::vector<std::optional<std::vector<TCompositeGlyphPart>>>& glyphs);
/// A table with a per-glyph index (blocks of per glyphs at indexAt): records by
/// glyph index, nullopt or empty = none; the table's header is header (tag first).
ByteVector IndexedGlyphTable(ByteVector header, std::uint32_t indexAt, std::uint32_t per,
                             const std::vector<std::optional<ByteVector>>& records);

/// One glyph image of an embedded gray bitmap strike: rows of 4-bit pixels.
struct TGrayImage {
    std::uint32_t glyph = 0;
    std::vector<std::vector<std::uint8_t>> rows; // values 0-15, one a pixel
};
/// Storage of a strike: uncompressed 4-bit images with a glyph index (format
/// 2), uncompressed by glyph (format 5; square images), compressed with an
/// index (format 6).
enum class TStrikeFormat { Indexed = 2, ByGlyph = 5, Compressed = 6 };
struct TGrayStrike {
    std::uint32_t size = 0; // x and y size
    TStrikeFormat format = TStrikeFormat::Indexed;
    std::vector<TGrayImage> images;
};
/// An "EBGM" table of strikes, with an optional gray map (16 output levels)
/// and {y size, baseline row} pairs (a strike's image row that lies on the
/// glyph's top row).
ByteVector
EmbeddedBitmapTable(const std::vector<TGrayStrike>& strikes,
                    const std::vector<std::uint8_t>& grayMap,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& baselines = {});
/// The compressed bit stream of a 4-bit image (rows x columns) with the
/// all-literal context table EmbeddedBitmapTable writes.
ByteVector CompressGrayImage(const std::vector<std::vector<std::uint8_t>>& rows,
                             std::uint32_t columns);

/// Glyph patches of one size: the glyphs' patch data by glyph number.
struct TPatchSet {
    std::uint16_t ySize = 0, xSize = 0;
    std::uint16_t firstGlyph = 0;
    std::vector<ByteVector> data; // from firstGlyph on; empty = none
};
/// A "GDHT" table of patch sets (ascending sizes).
ByteVector GlyphPatchTable(const std::vector<TPatchSet>& sets);
/// A "GDLT"-less "KJHT" table whose two size sets hold the given sizes
/// (x sizes, y sizes); used for the edge-clamp bits of gray mode.
ByteVector SizeSetTable(const std::vector<std::uint32_t>& xSizes,
                        const std::vector<std::uint32_t>& ySizes);

/// An "OHNT" table: the hinting programs of glyphs by glyph number (keys from
/// firstKey on, all in one block), the sizes they apply to and the control values.
ByteVector HintTable(std::uint32_t firstKey, const std::vector<ByteVector>& programs,
                     std::uint16_t firstSize, std::uint16_t lastSize,
                     const std::vector<std::int16_t>& controlValues);

/// Writes the faces as one sub-font chain; false, with a message naming the face and glyph,
/// when a glyph record holds a component code the format cannot write with its face's
/// threshold (file then empty).
bool BuildOutlineFont(const std::vector<TFaceSpec>& faces, ByteVector* file, std::string* error);
/// The same, empty when a glyph record cannot be written.
ByteVector BuildOutlineFont(const std::vector<TFaceSpec>& faces);

/// A zero-filled table of size bytes with its tag at +0.
ByteVector TableBytes(std::uint32_t tag, std::size_t size);
void Put8(ByteVector& b, std::size_t at, std::uint8_t v);
void Put16(ByteVector& b, std::size_t at, std::uint16_t v);
void Put32(ByteVector& b, std::size_t at, std::uint32_t v);

/// An "SM" segment map of (code, glyph) pairs (any order; codes up to 0xFFFF).
ByteVector SegmentCharMap(std::vector<std::pair<std::uint32_t, std::uint16_t>> pairs);
/// A "CT" (or "Ct" when small) direct map: glyphs[c] for code c, 0xFFFF = none.
ByteVector DirectCharMap(const std::vector<std::uint16_t>& glyphs, bool small);
/// The bytes of a kind 2 point record (with its kind byte).
ByteVector EncodePointRecord(const TOutlineGlyph& glyph);
/// A kind 4 segment record of an outline on the 256-unit em (y downwards, 16-bit
/// coordinates); every control point follows its on-outline point.
ByteVector EncodeSegmentRecord(const TOutlineGlyph& glyph);
/// A compact record (kind 8 without, kind 12 with the kind and pad bytes) of a
/// filled outline with byte coordinates on the 256-unit em (y downwards): lines,
/// and quadratic curves with one control point between on-outline points. The
/// start flags to store with it come back in startFlags. Empty on failure.
ByteVector EncodeCompactRecord(const TOutlineGlyph& glyph, bool withPad, std::uint8_t* startFlags,
                               bool filled = true);
/// A composite record (kind 32) of at most 10 sub-glyphs.
ByteVector EncodeCompositeRecord(const std::vector<TCompositeEntry>& entries);
/// Decodes a kind 2 point record (the inverse of EncodePointRecord); false when malformed.
bool DecodePointRecord(const std::uint8_t* data, std::size_t size, TOutlineGlyph* glyph);

/// Reads the readable description; false with a message naming the line.
bool ParseOutlineDescription(const std::string& text, std::vector<TFaceSpec>* faces,
                             std::string* error);
/// Adds count glyphs of a TrueType font from glyph index first on to a face:
/// outline records, glyph records, advances, metrics and a segment map of the
/// Unicode codes of those glyphs; with a fallback font, then its glyphs for the
/// basic-plane characters the font lacks. False with a message on failure.
bool ConvertTrueType(const std::string& path, std::uint32_t first, std::uint32_t count,
                     TFaceSpec* face, std::string* error, const std::string& fallback = "");
/// Adds "EBGM" strikes of the given pixel sizes to a face converted from the
/// same glyphs of a TrueType font: FreeType's anti-aliased images at 4 bits,
/// compressed, placed on the em with a baseline pair. False with a message.
bool AddGrayBitmaps(const std::string& path, std::uint32_t first, std::uint32_t count,
                    const std::vector<std::uint32_t>& sizes, TFaceSpec* face, std::string* error);
/// Record kinds a face's outlines can be written as.
/// Parts: compact records of open strokes (each contour drawn as a stroke).
enum class TRecordKind { Points, Segments, Compact, CompactPadded, Parts };
/// Re-encodes a face's outlines (font units, y upwards) as records of a kind:
/// points keep the font units; the other kinds are scaled to the 256-unit em, y
/// downwards from the ascent (compact coordinates clamped to 0-255), with the
/// implied on-outline point between two control points made explicit. Sets the
/// table flags the kind needs.
void RecodeOutlines(TFaceSpec* face, TRecordKind kind);
/// Writes a file through the shared output writer (cli/FileIo.h); false with the reason.
bool WriteOutlineFile(const std::string& path, const ByteVector& bytes,
                      std::string* error = nullptr);
/// Largest description or stroke source the outline tools read (16 MiB).
inline constexpr std::uint64_t kMaxOutlineDescriptionBytes = 16u << 20;

} // namespace tools
