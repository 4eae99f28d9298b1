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
    std::vector<std::optional<TAdvanceSpec>> advances; // by glyph index
    ByteVector charMap; // whole map (e.g. SegmentCharMap), empty = none
    bool hasDirectory = true;
    /// Tables named in the directory: tag and the whole table (its repeated tag first).
    std::vector<std::pair<std::uint32_t, ByteVector>> tables;
};

/// Writes the faces as one sub-font chain.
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
/// Decodes a kind 2 point record (the inverse of EncodePointRecord); false when malformed.
bool DecodePointRecord(const std::uint8_t* data, std::size_t size, TOutlineGlyph* glyph);

/// Reads the readable description; false with a message naming the line.
bool ParseOutlineDescription(const std::string& text, std::vector<TFaceSpec>* faces,
                             std::string* error);
/// Adds count glyphs of a TrueType font from glyph index first on to a face:
/// outline records, glyph records, advances, metrics and a segment map of the
/// Unicode codes of those glyphs. False with a message on failure.
bool ConvertTrueType(const std::string& path, std::uint32_t first, std::uint32_t count,
                     TFaceSpec* face, std::string* error);
/// Writes a file through a temporary name; false on failure.
bool WriteOutlineFile(const std::string& path, const ByteVector& bytes);

} // namespace tools
