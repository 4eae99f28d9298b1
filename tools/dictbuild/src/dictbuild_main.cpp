// vardelin-dictbuild: builds a dictionary data file from a readable source,
// for unit images and tests.
//
//   vardelin-dictbuild [--scheme plain|segment|step] SOURCE OUTPUT
//
// SOURCE is UTF-8 text in the builder's source format (tools/README.md);
// --scheme overrides the source's entry address scheme. Exit status: 0 built,
// 1 the source is malformed or breaks a limit of the format (the message
// names the source line), 2 a bad command line.
#include "tools/ConfigWriter.h"
#include "tools/DictBuilder.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    CLI::App app{"Builds a dictionary data file from a readable UTF-8 source."};
    app.name("vardelin-dictbuild");
    std::string source, output, scheme;
    app.add_option("SOURCE", source, "source text (UTF-8)")->required();
    app.add_option("OUTPUT", output, "data file to write")->required();
    app.add_option("--scheme", scheme, "entry address scheme, overriding the source's")
        ->check(CLI::IsMember({"plain", "segment", "step"}));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "vardelin-dictbuild: " << e.what() << "\n";
        return 2;
    }

    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vardelin-dictbuild: cannot read %s\n", source.c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    tools::dictbuild::TDictSource dict;
    std::string error;
    if (!tools::dictbuild::ParseDictSource(text.str(), dict, error)) {
        std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    if (!scheme.empty()) {
        static const std::map<std::string, std::uint8_t> kSchemes = {
            {"plain", 0}, {"segment", 1}, {"step", 2}};
        dict.bScheme = kSchemes.at(scheme);
    }
    tools::dictbuild::ByteVector bytes;
    if (!tools::dictbuild::BuildDictFile(dict, bytes, error)) {
        std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    if (!tools::WriteFileAtomically(output, bytes)) {
        std::fprintf(stderr, "vardelin-dictbuild: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("vardelin-dictbuild: %s: %zu entries, %zu bytes\n", output.c_str(),
                dict.entries.size(), bytes.size());
    return 0;
}
