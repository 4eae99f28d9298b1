// vardelin-mkoutline: writes the unit's outline font file (file ID 4121).
//
//   vardelin-mkoutline DESCRIPTION OUTPUT       from a readable description
//   vardelin-mkoutline --truetype FONT.ttf [--first N] [--count N] [--face-id N]
//                      [--record-kind KIND] [--gray-bitmaps SIZE,...] [--fallback FONT]
//                      OUTPUT
//                                               glyph outlines of a TrueType font
#include "cli/Cli.h"

#include <cstdio>
#include <limits>

#include "cli/FontFace.h"
#include "tools/OutlineFontBuilder.h"

namespace {
constexpr const char* kName = "vardelin-mkoutline";
// Default for --count. ConvertTrueType and AddGrayBitmaps both clamp count to the glyphs left
// after --first, so this maximum means every remaining glyph. For example, --first 10 with a
// 12-glyph font yields 2, and a --first past the last glyph yields 0.
constexpr std::uint32_t kAllGlyphs = std::numeric_limits<std::uint32_t>::max();
} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{
        "Writes the unit's outline font file from a readable description or a TrueType font.",
        kName};
    tools::cli::AddVersion(app);
    std::string description, truetype, fallback, output;
    std::uint32_t first = 0, count = kAllGlyphs, faceId = 0;
    app.Option("description", description, "readable description of the faces");
    app.Option("--truetype", truetype, "convert the outlines of this TrueType font instead");
    app.Option("--first", first, "first TrueType glyph index converted (default 0)");
    app.Option("--count", count,
               "number of TrueType glyphs converted (default: every glyph from --first on)");
    app.Option("--face-id", faceId, "face ID of the converted face");
    app.Option("--fallback", fallback,
               "a second TrueType font whose glyphs are added for the characters the first "
               "lacks (basic plane)");
    std::string recordKind = "points";
    app.Option("--record-kind", recordKind,
               "outline records of the converted glyphs: points, segments, compact, "
               "compact-pad or parts (open strokes along the contours)")
        .IsMember({"points", "segments", "compact", "compact-pad", "parts"});
    // Sizes arrive comma-separated and are range-checked here. AddGrayBitmaps also skips any size
    // outside 1 to 255, or one FreeType cannot set.
    std::vector<std::uint32_t> graySizes;
    app.Option("--gray-bitmaps", graySizes,
               "pixel sizes (1-255) of embedded gray bitmaps rendered from the TrueType glyphs")
        .Delimiter(',')
        .Range(1, 255);
    app.Option("-o,--output", output, "the outline font file written (required)");
    app.Footer("A description is at most " +
               tools::files::LimitText(tools::kMaxOutlineDescriptionBytes) +
               ", a font file at most " + tools::files::LimitText(tools::files::kMaxFontFileBytes) +
               "; only regular files are read (others: status 1).");
    // A nonnegative status from Parse ends the program with that status. Only a negative one lets
    // main go on.
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (output.empty())
        return tools::cli::UsageError(app, "--output is required: the outline font file to write");

    std::vector<tools::TFaceSpec> faces;
    std::string error;
    // --truetype takes precedence, so a description given alongside it is ignored.
    if (!truetype.empty()) {
        tools::TFaceSpec face;
        face.faceId = std::uint16_t(faceId);
        // The converted face holds point records. Fallback glyphs are appended after the converted
        // ones, so they go through the same recoding and are counted in the summary.
        if (!tools::ConvertTrueType(truetype, first, count, &face, &error, fallback)) {
            std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
            return 1;
        }
        // Only compact-pad reaches the last branch, because IsMember has already rejected every
        // other value.
        if (recordKind != "points") {
            tools::RecodeOutlines(&face, recordKind == "segments"  ? tools::TRecordKind::Segments
                                         : recordKind == "compact" ? tools::TRecordKind::Compact
                                         : recordKind == "parts"
                                             ? tools::TRecordKind::Parts
                                             : tools::TRecordKind::CompactPadded);
        }
        // Bitmaps are rendered from the first font with the same first and count, so each image's
        // glyph index matches the position of its converted glyph. Fallback glyphs get no bitmaps.
        // This step runs after recoding, which leaves the bitmaps untouched.
        if (!graySizes.empty() &&
            !tools::AddGrayBitmaps(truetype, first, count, graySizes, &face, &error)) {
            std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
            return 1;
        }
        faces.push_back(std::move(face));
    } else {
        if (description.empty())
            return tools::cli::UsageError(app, "a description or --truetype is required");
        std::string text;
        // ReadInputOrSay reports its own failure, such as a file that is too large or not a
        // regular file, so main only returns the file status.
        if (!tools::files::ReadInputOrSay(kName, description, tools::kMaxOutlineDescriptionBytes,
                                          text))
            return tools::files::kFileError;
        if (!tools::ParseOutlineDescription(text, &faces, &error)) {
            std::fprintf(stderr, "%s: %s: %s\n", kName, description.c_str(), error.c_str());
            return 1;
        }
    }
    tools::ByteVector bytes;
    // All faces are serialised in one pass, and nothing is written to disk when building fails.
    if (!tools::BuildOutlineFont(faces, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    if (!tools::files::WriteOutputOrSay(kName, output, bytes.data(), bytes.size()))
        return tools::files::kFileError;
    // The count includes fallback glyphs and the empty placeholder glyphs that ConvertTrueType
    // adds for glyphs without an outline.
    std::size_t glyphs = 0;
    for (const tools::TFaceSpec& face : faces)
        glyphs += face.glyphs.size();
    std::printf("%s: wrote %s (%s, %s, %zu bytes)\n", kName, output.c_str(),
                tools::cli::Count(faces.size(), "face", "faces").c_str(),
                tools::cli::Count(glyphs, "glyph", "glyphs").c_str(), bytes.size());
    return 0;
}
