// vardelin-bench-stroke: time of a stroke glyph from a damaged program against the same
// program over ordinary values and against a plain stroke, all through the wrapper's
// RenderChar (8-bit gray), in one run.
//
// All three glyphs draw one straight bar (the demo's program). The other two programs first
// take the normal of a segment --normals times (NORMPT; a program at the format's 2,048-byte
// limit holds about 460): in the ordinary one the segment runs from the largest SETY value
// to its negative (about two ems); the damaged one doubles both ends 16 times with ADDY32 first
// (a segment of about 1.6e9 output units at 24 pixels, before the interpreter's register
// bound).
// The figures are the mean time per glyph of each, and the damaged glyph's time over the
// ordinary one's; all three must draw the same ink.
#include "cli/Cli.h"
#include "tools/OutlineFontBuilder.h"
#include "tools/StrokeAssembler.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KTCommon/FontLibMbf.h"

namespace {

// The bar: its edges along the normal of P0 -> P1, Q0 its half width.
const char* const kBar = "  NORMPAIR r0 r1 0x0253\n  SUMDIF r6 r1 r5\n  BEGIN r3\n  ANCHA r6\n"
                         "  ANCHA r7\n  ANCHB r4\n  CLOSE 0\n  END\nend\n";

std::string Source(int normals) {
    std::string s = "face 1\nfirst-glyph 0\nweights 1 1 1\nmetrics units=256 ascent=224 "
                    "descent=32\nmap 0x41=1 0x42=2 0x43=3\nstroke-range 1 31\n";
    s += std::string("program 1 2\n  params 0 1 0\n  LOADP p:r0 p:r1 wmx:r2\n") + kBar;
    for (int program : {2, 3}) {
        s += "program " + std::to_string(program) +
             " 2\n  params 0 1 0\n  LOADP p:r0 p:r1 wmx:r2\n  SETY r8 32767\n"
             "  SETY r9 -32768\n  SETX r10 512\n";
        for (int k = 0; program == 3 && k < 16; ++k)
            s += "  ADDY32 r8 r8\n  ADDY32 r9 r9\n";
        for (int k = 0; k < normals; ++k)
            s += "  NORMPT r9 r8 0x0A0B\n";
        s += kBar;
    }
    for (int glyph : {1, 2, 3})
        s += "stroke-glyph " + std::to_string(glyph) + " " + std::to_string(glyph) +
             "@16,64+112,64/12,0,0\n";
    return s;
}

long Ink(const TGlyphBitmap* bm) {
    long ink = 0;
    for (std::uint32_t i = 0; bm != nullptr && bm->bits != nullptr && i < bm->Pitch() * bm->rows;
         ++i)
        ink += bm->bits[i] != 0;
    return ink;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{"A stroke glyph of a damaged program (32-bit registers, many normals) "
                         "against the plain stroke, per glyph drawn.",
                         "vardelin-bench-stroke"};
    tools::cli::AddVersion(app);
    int normals = 460, size = 24, passes = 0;
    double seconds = 1;
    app.Option("--normals", normals, "NORMPT instructions of the damaged program").Range(0, 470);
    app.Option("--size", size, "pixel size").Range(1, 255);
    app.Option("--seconds", seconds, "time given to each glyph").PositiveUpTo(86400);
    app.Option("--passes", passes, "exactly this many draws of each glyph instead of --seconds")
        .Range(1, 100000000);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    std::vector<tools::TFaceSpec> faces;
    std::string error;
    if (!tools::ParseStrokeSource(Source(normals), &faces, &error)) {
        std::fprintf(stderr, "vardelin-bench-stroke: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes = tools::BuildOutlineFont(faces);
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    CFontLibMbf lib;
    if (lib.OpenFont(image, std::uint32_t(bytes.size())) != 1 || lib.SetGrayMode(1) != 1 ||
        lib.SetSizeAndStyle(size, 0) != 1) {
        std::fprintf(stderr, "vardelin-bench-stroke: the stroke font does not open\n");
        return 1;
    }
    const std::uint32_t codes[3] = {0x41, 0x42, 0x43};
    long ink[3];
    for (int k = 0; k < 3; ++k)
        ink[k] = Ink(lib.RenderChar(codes[k], 0, 0));
    if (ink[0] == 0 || ink[1] != ink[0] || ink[2] != ink[0]) {
        std::fprintf(stderr, "vardelin-bench-stroke: ink %ld, %ld and %ld differ\n", ink[0], ink[1],
                     ink[2]);
        return 1;
    }
    double each[3] = {0, 0, 0};
    unsigned long sink = 0; // keeps the results live
    for (int k = 0; k < 3; ++k) {
        const auto start = std::chrono::steady_clock::now();
        long count = 0;
        double spent = 0;
        while (passes > 0 ? count < passes : spent < seconds) {
            if (const TGlyphBitmap* bm = lib.RenderChar(codes[k], 0, 0); bm != nullptr)
                sink += bm->glyphRows;
            ++count;
            spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        each[k] = spent / double(count);
    }
    std::printf("%d pixels, %d normals, %ld ink pixels each\n", size, normals, ink[0]);
    std::printf("%10s %12s %12s %14s\n", "plain us", "ordinary us", "damaged us", "damaged/ord.");
    std::printf("%10.3f %12.3f %12.3f %14.2f%s\n", each[0] * 1e6, each[1] * 1e6, each[2] * 1e6,
                each[2] / each[1], sink == 0 ? " (none)" : "");
    return 0;
}
