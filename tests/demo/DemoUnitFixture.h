// The demo unit served to the engine: scripts/demo-unit builds the image (or
// finds it unchanged), the unit emulator program serves it, and the engine
// connects and loads its dictionaries.
#pragma once

#include "RunProgram.h"
#include "UnitProgramFixture.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/KTSoftException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace demounit {

/// The bytes of a file (empty when it cannot be read), read at once into a string of its size
/// (the data files are tens of megabytes).
inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        std::ifstream again(p, std::ios::binary);
        std::stringstream s;
        s << again.rdbuf();
        return s.str();
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

class DemoUnitFixture : public DataFileUnit {
protected:
    /// The record that shows entry e of a dictionary from its first line (no search behind it).
    static tagEntryInfo EntryRecord(WORD dictID, DWORD e) {
        tagEntryInfo entry{};
        entry.wDictID = dictID;
        entry.wIndexKind = 0xFFFF;
        entry.wLineOffset2 = 0xFFFF;
        entry.dwSearchNo = entry.dwSearchNo2 = 0xFFFFFFFF;
        entry.dwEntryNo = e;
        return entry;
    }
    /// Builds the demo unit (or finds it unchanged); its image folder. Under CTest the
    /// fixture's set-up test has built it and VARDELIN_DEMO_DIR names its folder.
    static fs::path BuildDemoUnit() {
        if (const char* dir = std::getenv("VARDELIN_DEMO_DIR"))
            return fs::path(dir) / "image";
        const testsupport::TRun run =
            testsupport::RunProgram(VARDELIN_SOURCE_DIR "/scripts/demo-unit",
                                    {"--build-dir", VARDELIN_BUILD_DIR, "--quiet"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string image = Slurp(fs::path(VARDELIN_BUILD_DIR) / "demo-unit/path");
        return image.substr(0, image.find('\n'));
    }
    /// Builds the demo unit (or finds it unchanged) and serves it (with the unit program's
    /// further options, its standard error into errFile when one is named); its work folder.
    fs::path ServeDemoUnit(const std::vector<std::string>& options = {},
                           const std::string& errFile = "") {
        const fs::path root = BuildDemoUnit();
        // The fixture serves its temporary "image" folder: make it the demo image.
        fs::remove_all(m_temp / "image");
        fs::create_directory_symlink(root, m_temp / "image");
        StartUnit(0, options, errFile);
        return root.parent_path() / "work";
    }
    /// Serves the demo unit and connects the engine to it with its dictionaries loaded; the
    /// work folder (a fatal failure when the engine could not connect or load). The options
    /// go to the unit program.
    fs::path ConnectDemoUnit(const std::vector<std::string>& options = {}) {
        const fs::path work = ServeDemoUnit(options);
        if (HasFatalFailure())
            return work;
        [&] { // a failed connect or load is fatal to the caller's test
            project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
            project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
            ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
            ASSERT_EQ(KTSoftGuard(project, 0, [&] { return project->LoadDictionary(); }), 1);
        }();
        return work;
    }
};

} // namespace demounit
