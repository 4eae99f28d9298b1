// vardelin-mkstroke: writes an outline font file with stroke glyphs from a
// stroke font source (an outline description with stroke programs and size
// adjustment programs in their assembly form), or appends those faces to an
// existing outline font file.
//
//   vardelin-mkstroke SOURCE -o OUT [--append-to FONT]
#include "tools/Cli.h"
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/OutlineFontBuilder.h"
#include "tools/StrokeAssembler.h"

int main(int argc, char** argv) {
    CLI::App app{"Writes the unit's outline font file with stroke glyphs from a stroke font "
                 "source (stroke programs and size adjustment programs in assembly form).",
                 "vardelin-mkstroke"};
    tools::cli::AddVersion(app);
    std::string source, output, appendTo;
    app.add_option("source", source, "stroke font source (required)");
    app.add_option("--append-to", appendTo,
                   "an outline font file whose faces come first; the source's faces follow "
                   "them in its sub-font chain")
        ->check(CLI::ExistingFile);
    app.add_option("-o,--output", output, "the outline font file written (required)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    // Checked after parsing, so that an unknown option is the error named.
    if (source.empty())
        return tools::cli::UsageError(app, "source is required: the stroke font source to read");
    if (output.empty())
        return tools::cli::UsageError(app, "--output is required: the outline font file to write");

    std::ifstream in(source);
    if (!in) {
        std::fprintf(stderr, "vardelin-mkstroke: cannot read %s: %s\n", source.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    if (!tools::ParseStrokeSource(text.str(), &faces, &error)) {
        std::fprintf(stderr, "vardelin-mkstroke: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    tools::ByteVector image = tools::BuildOutlineFont(faces);
    if (!appendTo.empty()) {
        std::ifstream base(appendTo, std::ios::binary);
        tools::ByteVector first((std::istreambuf_iterator<char>(base)),
                                std::istreambuf_iterator<char>());
        if (!tools::AppendFaces(&first, image)) {
            std::fprintf(stderr, "vardelin-mkstroke: %s holds no outline font face\n",
                         appendTo.c_str());
            return 1;
        }
        image = std::move(first);
    }
    if (!tools::WriteOutlineFile(output, image)) {
        std::fprintf(stderr, "vardelin-mkstroke: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("vardelin-mkstroke: wrote %s (%zu faces from %s)\n", output.c_str(), faces.size(),
                source.c_str());
    return 0;
}
