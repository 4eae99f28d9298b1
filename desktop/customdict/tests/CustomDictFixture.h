// A served fixture unit holding the twelve custom dictionaries and one
// ordinary dictionary, built once per test program from small hand-written
// sources (dictionary 100's continued by generated one-line entries up to
// 130,240, so that its supplement entries exist). The unit emulator runs in
// the test process; the tests either connect the engine in-process or run
// vardelin-entry against the socket.
#pragma once

#include "FixtureSources.h"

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
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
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
            .write("D\0E\0V\0-\0"
                   "4\0"
                   "9\0",
                   12);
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
