// A served fixture unit holding the twelve custom dictionaries and one
// ordinary dictionary, built once per test program from small hand-written
// sources (dictionary 100's continued by generated one-line entries up to
// 130,240, so that its supplement entries exist). The unit emulator runs in
// the test process; the tests either connect the engine in-process or run
// vardelin-entry against the socket.
#pragma once

#include "KTCommon/KTProject.h"
#include "tools/DictBuilder.h"
#include "tools/UnitImage.h"
#include "unit/UnitServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace customdicttest {

namespace fs = std::filesystem;

/// The twelve IDs and an ordinary dictionary's.
inline constexpr WORD kCustomIDs[] = {385, 322, 412, 333, 258, 319, 414, 100, 66, 587, 410, 395};
inline constexpr WORD kPlainID = 0x11;
inline constexpr DWORD kDict100Entries = 130240;

// Tags: 0-2 plain text, 3 title, 4 list, 5 headword, 6/7 domain 1, 8/9 domain 7, 10/11 domain
// 8 (an idiom block, attribute 16), 12 key line, 13-15 plain, 16/17 domain 4, 18 XML line.
inline const char kRules[] = "rules\n"
                             "domain 0xFFFF 0\ndomain 0x1 1\ndomain 0x402 2\ndomain 0 0\n"
                             "domain 0x20 0x20\ndomain 0 0\ndomain 0 0\ndomain 0x400 7\n"
                             "domain 0x10 16\n"
                             "rule 0 0x1\nrule 0 0x41\nrule 0 0x81\nrule 0 0x101\n"
                             "rule 0x101 0\nrule 0x201 0\nrule 0x107 0\nrule 0x207 0\n"
                             "rule 0x108 0\nrule 0x208 0\nrule 0 0x10000001\n"
                             "rule 0x104 0\nrule 0x204 0\nrule 0 0x201\n"
                             "map default: 0 0 0 1 2 3 4 5 6 7 8 9 10 0 0 0 11 12 13\n"
                             "domain-table: 0 0 0 0 0 0 0\n"
                             "end\n";

/// Entries shared by every small dictionary (numbers in the comments).
inline const char kEntries[] =
    // 0: a headword and a text line.
    "entry\n5|head zero\n1|text zero\n"
    // 1: a title, two plain lines, a list line.
    "entry\n3|Title one\n1|plain a\n1|plain b\n4|list one\n1|after\n"
    // 2: lines of tag codes 2 and 0.
    "entry\n5|head two\n2|two\n0|zero\n1|one\n"
    // 3: a tag-14 line 5 above a key line 9.
    "entry\n5|head three\n1|a\n1|b\n1|c\n1|d\n14|fourteen\n1|six\n1|seven\n1|eight\n"
    "12|key nine\n1|ten\n"
    // 4: a domain-7 block between two lines.
    "entry\n5|head four\n1|before\n8|\n1|inside\n9|\n1|behind\n"
    // 5: a line before any block, one in an idiom block, one in another block.
    "entry\n5|head five\n1|first\n10|\n1|in idiom\n11|\n6|\n1|in other\n7|\n"
    // 6: a title and plain lines without a list or XML line.
    "entry\n3|Title six\n1|plain six\n1|plain seven\n"
    // 7: a key line without a tag-14 line above it.
    "entry\n5|head seven\n12|key seven\n"
    // 8: a list line right above the headword line.
    "entry\n4|list eight\n5|head eight\n";

inline constexpr DWORD kSharedEntries = 9;

inline std::string Description(const fs::path& small, const fs::path& big) {
    std::string d = "[card]\nname = Custom Card\n";
    auto add = [&](WORD id, const fs::path& data) {
        d += "[dictionary D" + std::to_string(id) + "]\nid = " + std::to_string(id) +
             "\nname = Dictionary " + std::to_string(id) + "\nfile = D" + std::to_string(id) +
             ".DAT\ndata = " + data.string() + "\n";
    };
    for (WORD id : kCustomIDs)
        add(id, id == 100 ? big : small);
    add(kPlainID, small);
    d += "[history]\n[memo]\n";
    return d;
}

inline bool WriteFile(const fs::path& path, const tools::dictbuild::ByteVector& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

/// Builds a source into a data file; an empty message on success.
inline std::string BuildSource(const std::string& text, const fs::path& to) {
    tools::dictbuild::TDictSource source;
    std::string error;
    if (!tools::dictbuild::ParseDictSource(text, source, error))
        return error;
    tools::dictbuild::ByteVector bytes;
    if (!tools::dictbuild::BuildDictFile(source, bytes, error))
        return error;
    return WriteFile(to, bytes) ? std::string() : "cannot write " + to.string();
}

/// The image and its server, made once per test program.
class CFixtureUnit {
public:
    static CFixtureUnit& Get() {
        static CFixtureUnit unit;
        return unit;
    }
    ~CFixtureUnit() {
        if (m_server)
            m_server->Stop();
        m_server.reset();
        std::error_code ignored;
        fs::remove_all(m_temp, ignored);
    }

    const std::string& Error() const { return m_error; }
    fs::path Temp() const { return m_temp; }
    fs::path Root() const { return m_temp / "image"; }
    fs::path SocketDir() const { return m_temp / "sock"; }

private:
    CFixtureUnit() {
        char pattern[] = "/tmp/vardelin-customdict-XXXXXX";
        if (!mkdtemp(pattern)) {
            m_error = "no temporary folder";
            return;
        }
        m_temp = pattern;
        const fs::path small = m_temp / "small.dat", big = m_temp / "big.dat";
        m_error = BuildSource(std::string(kRules) + kEntries, small);
        if (!m_error.empty())
            return;
        // Dictionary 100: the shared entries, then one-line entries up to its supplement.
        std::string text = std::string(kRules) + kEntries;
        text.reserve(text.size() + kDict100Entries * 16);
        for (DWORD i = kSharedEntries; i < kDict100Entries; ++i)
            text += "entry\n5|w" + std::to_string(i % 1000) + "\n";
        m_error = BuildSource(text, big);
        if (!m_error.empty())
            return;
        tools::TUnitImage image;
        if (!tools::ParseUnitDescription(Description(small, big), image, m_error) ||
            !tools::BuildUnitImage(image, Root().string(), m_error))
            return;
        fs::create_directories(Root() / "mnt/sdcard/Download");
        std::ofstream(Root() / "mnt/sdcard/Download/DeviceID", std::ios::binary)
            .write("D\0E\0V\0-\0" "4\0" "9\0", 12);
        unit::TUnitOptions options;
        options.root = Root().string();
        options.socketDir = SocketDir().string();
        options.version = "QM27,0";
        m_server = std::make_unique<unit::CUnitServer>(options);
        if (!m_server->Start())
            m_error = m_server->LastError();
    }

    fs::path m_temp;
    std::string m_error;
    std::unique_ptr<unit::CUnitServer> m_server;
};

} // namespace customdicttest
