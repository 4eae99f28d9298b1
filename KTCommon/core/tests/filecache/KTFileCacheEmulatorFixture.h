// Fixture of the block-cache suites against the unit emulator in this
// process and the real transport: a unit image in a fresh temporary folder,
// its own socket folder, the engine connected, and a cache of 64 blocks
// (or as many as the test asks for).
#pragma once

#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"
#include "platform/message.h"
#include "unit/UnitServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// n bytes built from each index and the seed, with the i >> 9 and i >> 13 terms changing the
// pattern between stretches of the file, so the same bytes read from another place or another file
// are unlikely to match.
inline std::vector<BYTE> Content(std::size_t n, unsigned seed) {
    std::vector<BYTE> data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<BYTE>((i * 131 + (i >> 9) * 7 + seed) ^ (i >> 13));
    return data;
}

// Returns the code of a CKTSoftException thrown by body, or 0 if body returns normally.
template <class F> DWORD SoftCode(F&& body) {
    try {
        body();
    } catch (const CKTSoftException& e) {
        return e.GetCode();
    }
    return 0;
}

class FileCacheUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern then names the new folder.
        char pattern[] = "/tmp/vardelin-filecache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_temp = pattern;
        fs::create_directories(m_temp / "image/e-dict");
        fs::create_directories(m_temp / "image/data/data/com.malvorin.dict");
        // The socket folder lies inside this test's own temporary folder, so no two runs share it.
        setenv("VARDELIN_UNIT_DIR", (m_temp / "sock").c_str(), 1);
        unsetenv("VARDELIN_PLUGIN_DIR"); // the real transport beside the program
        // project is the shared default object, so its soft-exception state is cleared here and
        // again in TearDown.
        project = CKTProject::GetDefaultObject();
        project->EnableAutoTest(); // no keep-alive thread
        project->CleanSoftException();
    }
    // The cache is freed while the unit is still connected. Messages left in the queue are then
    // drained so they cannot reach the next test, and only after that is the server stopped and
    // the folder removed.
    void TearDown() override {
        if (cache)
            cache->FreeObject();
        cache.reset();
        project->DisconnectUSB();
        project->CleanSoftException();
        plat::MSG msg{};
        while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        }
        if (server)
            server->Stop();
        std::error_code ignored;
        fs::remove_all(m_temp, ignored);
    }
    // path is relative to the image root. The bytes are returned so tests can compare reads
    // against them.
    std::vector<BYTE> Put(const std::string& path, std::size_t n, unsigned seed) {
        auto data = Content(n, seed);
        std::ofstream(m_temp / "image" / path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(n));
        return data;
    }
    // The server must be running before ConnectUSB, and the cache is built only after the
    // connection is made.
    void Connect(DWORD poolBlocks = 64) {
        unit::TUnitOptions options;
        options.root = (m_temp / "image").string();
        options.socketDir = (m_temp / "sock").string();
        server = std::make_unique<unit::CUnitServer>(options);
        ASSERT_TRUE(server->Start()) << server->LastError();
        ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
        cache = std::make_unique<CKTFileCacheApp>(project, nullptr, poolBlocks);
        cache->ResetObject();
    }
    // Returns the handle that AddOneDictFile gives; the NC_ calls and the file-unit lookups take
    // this handle.
    WORD Register(const std::u16string& name, WORD id, WORD attr = 0, DWORD size = 0) {
        TKTFileInfo info;
        info.m_wFileID = id;
        info.m_wAttr = attr;
        info.m_dwSize = size;
        info.m_strFileName = name;
        return cache->AddOneDictFile(&info);
    }

    fs::path m_temp;
    // Stays null until Connect; TearDown stops it only if it was made.
    std::unique_ptr<unit::CUnitServer> server;
    CKTProject* project = nullptr;
    std::unique_ptr<CKTFileCacheApp> cache;
};
