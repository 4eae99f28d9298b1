// Per-glyph data of the outline font engine: what the glyph driver reads for a
// glyph before it is assembled (bitmap tuning, weight groups, gray adjustment
// bytes, 1-bit hint data, layer and composite entries) and the glyph's patch
// record. Everything here is rebuilt for every glyph and bounded: entries past
// a list's capacity are refused, never written past it.
#pragma once

#include <cstdint>

constexpr int kGroupSlots = 28;      // weight groups; at most 27 may be claimed per glyph
constexpr int kGroupStrokes = 16;    // stroke index of "GBLT" entries (bits 2-5)
constexpr int kGroupParts = 32;      // per-part direction codes of a type-11 variant
constexpr int kGroupPoints = 32;     // per-point tuning values
constexpr int kMaxDots = 64;         // set dots and clear dots of a glyph
constexpr int kMaxGrayAdjust = 64;   // gray adjustment bytes of a glyph
constexpr int kMaxMonoHint = 1024;   // bytes of a glyph's 1-bit hint data
constexpr int kMaxPatchEntries = 64; // entries of each patch list
constexpr int kMaxLayerRecord = 512; // bytes of a glyph's layer record

/// One weight group (a component's variant and stroke weights).
struct TWeightGroup {
    std::uint8_t type; // variant type (11: per-part direction codes)
    std::uint8_t code; // direction code (9 skips the component)
    std::uint8_t partCode[kGroupParts];
    std::int32_t replacement;              // replacement glyph, -1 = none
    std::int32_t weight[3][kGroupStrokes]; // 8.8 stroke weights (element 0: the component's)
    std::uint8_t tuning[2];                // two tuning bytes
    std::uint8_t switchByte;               // kind 26
    std::uint8_t pointCount;               // per-point tuning entries
    std::uint8_t point[kGroupPoints], value1[kGroupPoints], value2[kGroupPoints];
};

/// A set or clear dot of the bitmap tuning (pixel offsets from the glyph origin).
struct TDot {
    std::uint8_t x, y;
};

/// One stroke entry of the parsed 1-bit hint data.
struct TMonoHintStroke {
    std::uint8_t part, sizeLimit, subCount;
    std::uint8_t op[8];
    std::uint8_t operand[8][5];
};
/// One list of the parsed 1-bit hint data.
struct TMonoHintList {
    std::uint8_t tag, count;
    std::uint8_t bytes[10];
};
/// The glyph's 1-bit hint data ("MHNT"), parsed.
struct TMonoHints {
    bool valid;
    std::uint8_t kind;
    std::uint8_t extra[4];
    std::uint8_t strokeCount;
    TMonoHintStroke strokes[8];
    std::uint8_t trailer;
    std::uint8_t listCount;
    TMonoHintList lists[63];
    std::int32_t zone[4];  // x min, x max, y min, y max in em bytes (from "BBOX")
    std::int32_t selected; // stroke entry of the part being drawn, -1 none
};

/// The glyph patch record: five lists and the stroke style override.
struct TGlyphPatches {
    struct TShift {
        std::uint8_t group, selector;
        std::int8_t dx, dy;
    };
    struct TFactor {
        std::uint8_t component;
        std::int8_t factor;
    };
    struct TGrayDot {
        std::uint8_t level;
        std::int8_t x, y;
    };
    struct TContour {
        std::uint8_t group, contour;
    };
    TShift pointShifts[kMaxPatchEntries];   // list A
    TShift contourShifts[kMaxPatchEntries]; // list B (selector = contour number from 1)
    TFactor factors[kMaxPatchEntries];      // list C
    TGrayDot dots[kMaxPatchEntries];        // list D
    TContour hidden[kMaxPatchEntries];      // list E
    std::int32_t pointShiftCount, contourShiftCount, factorCount, dotCount, hiddenCount;
    std::uint16_t style; // 0xFFFF = no override
    std::uint8_t styleParameter;
    std::uint8_t weights[3];
};

/// Everything the driver reads for one glyph.
struct TGlyphData {
    TWeightGroup groups[kGroupSlots];
    std::int32_t groupCount;
    TDot setDots[kMaxDots], clearDots[kMaxDots];
    std::int32_t setDotCount, clearDotCount;
    std::uint8_t grayAdjust[kMaxGrayAdjust];
    std::int32_t grayAdjustCount;
    std::uint8_t monoHint[kMaxMonoHint];
    std::int32_t monoHintLength;
    TMonoHints hints;
    bool boldOffset;              // "GBLT" bold-offset switch of the glyph
    bool weightShift;             // in 1-bit bold glyphs, move by the bold weights' growth
    std::uint16_t offsetWords[2]; // tuning kind 24
    // "RCDT" composite path.
    std::int32_t componentIndex;               // the component counter (1 = first drawn)
    std::int32_t componentX, componentY;       // offset of the component drawn (pixels)
    std::int32_t rawComponentX, rawComponentY; // unscaled signed-byte offsets
    std::uint8_t layer[kMaxLayerRecord];
    std::int32_t layerLength; // 0 = no layer record applies
    TGlyphPatches patches;
};
