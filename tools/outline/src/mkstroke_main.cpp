// vardelin-mkstroke: writes an outline font file with stroke glyphs from a
// stroke font source (an outline description with stroke programs and size
// adjustment programs in their assembly form), or appends those faces to an
// existing outline font file.
//
//   vardelin-mkstroke SOURCE -o OUT [--append-to FONT]
#include "cli/Cli.h"

#include <cstdio>

#include "cli/FontFace.h"
#include "tools/OutlineFontBuilder.h"
#include "tools/StrokeAssembler.h"

namespace {
constexpr const char* kName = "vardelin-mkstroke";
} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{
        "Writes the unit's outline font file with stroke glyphs from a stroke font "
        "source (stroke programs and size adjustment programs in assembly form).",
        kName};
    tools::cli::AddVersion(app);
    std::string source, output, appendTo;
    app.Option("source", source, "stroke font source (required)");
    app.Option("--append-to", appendTo,
               "an outline font file whose faces come first; the source's faces follow "
               "them in its sub-font chain");
    app.Option("-o,--output", output, "the outline font file written (required)");
    app.Footer("The source is at most " +
               tools::files::LimitText(tools::kMaxOutlineDescriptionBytes) +
               ", the --append-to font at most " +
               tools::files::LimitText(tools::files::kMaxFontFileBytes) +
               "; only regular files are read (others: status 1).");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    // Checked after parsing, so that an unknown option is the error named.
    if (source.empty())
        return tools::cli::UsageError(app, "source is required: the stroke font source to read");
    if (output.empty())
        return tools::cli::UsageError(app, "--output is required: the outline font file to write");

    // Both inputs are read before any work, so that either one's problem is named first.
    std::string text;
    tools::ByteVector first;
    if (!tools::files::ReadInputOrSay(kName, source, tools::kMaxOutlineDescriptionBytes, text) ||
        (!appendTo.empty() &&
         !tools::files::ReadInputOrSay(kName, appendTo, tools::files::kMaxFontFileBytes, first)))
        return tools::files::kFileError;
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    if (!tools::ParseStrokeSource(text, &faces, &error)) {
        std::fprintf(stderr, "vardelin-mkstroke: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    tools::ByteVector image;
    if (!tools::BuildOutlineFont(faces, &image, &error)) {
        std::fprintf(stderr, "vardelin-mkstroke: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    if (!appendTo.empty()) {
        if (!tools::AppendFaces(&first, image)) {
            std::fprintf(stderr, "vardelin-mkstroke: %s holds no outline font face\n",
                         appendTo.c_str());
            return 1;
        }
        image = std::move(first);
    }
    if (!tools::files::WriteOutputOrSay(kName, output, image.data(), image.size()))
        return tools::files::kFileError;
    std::printf("%s: wrote %s (%s from %s)\n", kName, output.c_str(),
                tools::cli::Count(faces.size(), "face", "faces").c_str(), source.c_str());
    return 0;
}
