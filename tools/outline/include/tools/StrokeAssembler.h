// Stroke program and size adjustment assembler of the outline font builder:
// turns the readable assembly form (documented in tools/outline/README.md)
// into the bytes of stroke programs ("GDLT") and size adjustment programs
// ("KJHT"), builds both tables, and reads a stroke font source: an outline
// description (OutlineDescription.cpp) with stroke blocks among its lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/OutlineFontBuilder.h"

namespace tools {

/// One stroke program as written: its component code and its bytes.
struct TStrokeProgram {
    std::uint32_t code = 0;
    ByteVector bytes; // with its header (length, points, parameters)
};

/// One glyph's size adjustment program.
struct TAdjustProgram {
    std::uint32_t glyph = 0;
    ByteVector bytes;
};

/// Assembles one stroke program from its lines (between "program" and "end");
/// false with a message naming the line (numbered from firstLine).
bool AssembleStrokeProgram(const std::vector<std::string>& lines, int firstLine,
                           std::uint32_t points, ByteVector* program, std::string* error);
/// Assembles one size adjustment program from its entry lines at base size base.
bool AssembleAdjustProgram(const std::vector<std::string>& lines, int firstLine, std::int32_t base,
                           ByteVector* program, std::string* error);

/// The "GDLT" table of stroke programs for codes first..last (codes without a
/// program have none).
ByteVector StrokeTable(std::uint32_t first, std::uint32_t last,
                       const std::vector<TStrokeProgram>& programs);
/// The "KJHT" table of size adjustment programs of glyphs first..last.
ByteVector AdjustTable(std::uint32_t first, std::uint32_t last, std::uint32_t base,
                       const std::vector<TAdjustProgram>& programs);

/// Reads a stroke font source: outline description statements plus
/// "program", "adjust", "stroke-glyph" blocks and statements. False with a
/// message naming the line.
bool ParseStrokeSource(const std::string& text, std::vector<TFaceSpec>* faces, std::string* error);
/// Appends faces to an existing outline font file image (its sub-font chain):
/// the last sub-font's next distance is set to reach the first appended one.
/// False when the image holds no sub-font.
bool AppendFaces(ByteVector* image, const ByteVector& faces);

} // namespace tools
