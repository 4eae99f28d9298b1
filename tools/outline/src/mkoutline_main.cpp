// vardelin-mkoutline: writes the unit's outline font file (file ID 4121).
//
//   vardelin-mkoutline DESCRIPTION OUTPUT       from a readable description
//   vardelin-mkoutline --truetype FONT.ttf [--first N] [--count N] [--face-id N]
//                      [--record-kind KIND] [--gray-bitmaps SIZE,...] OUTPUT
//                                               glyph outlines of a TrueType font
#include "tools/Cli.h"
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/OutlineFontBuilder.h"

int main(int argc, char** argv) {
    CLI::App app{
        "Writes the unit's outline font file from a readable description or a TrueType font.",
        "vardelin-mkoutline"};
    tools::cli::AddVersion(app);
    std::string description, truetype, output;
    std::uint32_t first = 0, count = 500, faceId = 0;
    app.add_option("description", description, "readable description of the faces");
    app.add_option("--truetype", truetype, "convert the outlines of this TrueType font instead")
        ->check(CLI::ExistingFile);
    app.add_option("--first", first, "first TrueType glyph index converted");
    app.add_option("--count", count, "number of TrueType glyphs converted");
    app.add_option("--face-id", faceId, "face ID of the converted face");
    std::string recordKind = "points";
    app.add_option("--record-kind", recordKind,
                   "outline records of the converted glyphs: points, segments, compact, "
                   "compact-pad or parts (open strokes along the contours)")
        ->check(CLI::IsMember({"points", "segments", "compact", "compact-pad", "parts"}));
    std::vector<std::uint32_t> graySizes;
    app.add_option("--gray-bitmaps", graySizes,
                   "pixel sizes (1-255) of embedded gray bitmaps rendered from the TrueType glyphs")
        ->delimiter(',')
        ->check(CLI::Range(1, 255));
    app.add_option("-o,--output", output, "the outline font file written (required)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (output.empty())
        return tools::cli::UsageError(app, "--output is required: the outline font file to write");

    std::vector<tools::TFaceSpec> faces;
    std::string error;
    if (!truetype.empty()) {
        tools::TFaceSpec face;
        face.faceId = std::uint16_t(faceId);
        if (!tools::ConvertTrueType(truetype, first, count, &face, &error)) {
            std::fprintf(stderr, "vardelin-mkoutline: %s\n", error.c_str());
            return 1;
        }
        if (recordKind != "points") {
            tools::RecodeOutlines(&face, recordKind == "segments"  ? tools::TRecordKind::Segments
                                         : recordKind == "compact" ? tools::TRecordKind::Compact
                                         : recordKind == "parts"
                                             ? tools::TRecordKind::Parts
                                             : tools::TRecordKind::CompactPadded);
        }
        if (!graySizes.empty() &&
            !tools::AddGrayBitmaps(truetype, first, count, graySizes, &face, &error)) {
            std::fprintf(stderr, "vardelin-mkoutline: %s\n", error.c_str());
            return 1;
        }
        faces.push_back(std::move(face));
    } else {
        if (description.empty()) {
            std::fprintf(
                stderr,
                "vardelin-mkoutline: description: a description or --truetype is required\n");
            return 2;
        }
        std::ifstream in(description);
        if (!in) {
            std::fprintf(stderr, "vardelin-mkoutline: cannot read %s\n", description.c_str());
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        if (!tools::ParseOutlineDescription(text.str(), &faces, &error)) {
            std::fprintf(stderr, "vardelin-mkoutline: %s: %s\n", description.c_str(),
                         error.c_str());
            return 1;
        }
    }
    if (!tools::WriteOutlineFile(output, tools::BuildOutlineFont(faces))) {
        std::fprintf(stderr, "vardelin-mkoutline: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
