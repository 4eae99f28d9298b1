// The set-up the search benches share: the demo unit image served by the
// emulator in this process (socket in a temporary folder), the engine in
// automatic-test mode (no keep-alive thread: nothing but the bench talks to the
// unit) with the history and word-collection files named, and the connection
// with the unit's dictionaries loaded.
#pragma once

#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/KTSoftException.h"
#include "tools/IndexBuilder.h"
#include "unit/UnitServer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

/// The demo unit image: `option`, else demo-unit/image of the build folder (beside the folder
/// of `argv0`); an empty path after saying (with `program` first) that there is none.
inline std::filesystem::path DemoImage(const std::string& option, const char* argv0,
                                       const char* program) {
    namespace fs = std::filesystem;
    const fs::path image = fs::weakly_canonical(
        option.empty() ? fs::path(argv0).parent_path() / "../demo-unit/image" : fs::path(option));
    if (fs::is_directory(image))
        return image;
    std::fprintf(stderr, "%s: %s: no demo unit image there (run scripts/demo-unit first)\n",
                 program, image.c_str());
    return {};
}

/// A headword search request (search kind 19) of dictionary `dict` for `input` in script
/// `lang` (1 Latin, 4 kana), with no class, menu or search number.
inline tagNormalSearchInfo HeadwordRequest(WORD dict, BYTE lang, const std::string& input) {
    tagNormalSearchInfo r{};
    r.wDictID = dict;
    r.bSearchKind = 19;
    r.bInputLang = lang;
    r.dwClassFilter = 0xFFFFFFFF;
    r.wMenuNo = 0xFFFF;
    r.wSearchNo = 0xFFFF;
    r.wInflectSearchNo = 0xFFFF;
    std::copy(input.begin(), input.begin() + std::min<std::size_t>(input.size(), 499), r.bInput);
    return r;
}

/// The headwords of one of the lists the demo builder keeps beside the image (work/), kana or
/// Latin; false after saying why (with `program` first).
inline bool ReadDemoHeadwords(const std::filesystem::path& list, bool kana,
                              std::vector<tools::dictbuild::THeadword>& out, const char* program) {
    std::ifstream in(list, std::ios::binary);
    if (!in) {
        std::fprintf(stderr,
                     "%s: %s: %s (the demo builder's headword list; run scripts/demo-unit "
                     "--force to make it again)\n",
                     program, list.c_str(), std::strerror(errno));
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!tools::dictbuild::ParseHeadwordList(text.str(), kana, out, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, list.c_str(), error.c_str());
        return false;
    }
    return true;
}

/// Connects the engine to the unit and loads the dictionaries; false after saying why (with
/// `program` first).
inline bool ConnectDemoUnit(CKTProject* project, const char* program) {
    project->CleanSoftException();
    if (project->ConnectUSB("QM27", 1) != 1) {
        std::fprintf(stderr, "%s: no connection (is libUsbTether.so beside the program?)\n",
                     program);
        return false;
    }
    if (KTSoftGuard(project, 0, [&] { return project->LoadDictionary(); }) != 1) {
        std::fprintf(stderr, "%s: the engine does not load the unit's dictionaries\n", program);
        return false;
    }
    return true;
}

/// The image served (delay: the emulator's wait before each answer) and the engine set up for
/// it; Start says whether the unit runs. The destructor disconnects, stops the unit and removes
/// the temporary folder.
class CDemoUnitSession {
public:
    CDemoUnitSession(const char* program, const std::string& image, int delayMs = 0)
        : m_program(program) {
        m_options.root = image;
        m_options.delayMs = delayMs;
        m_options.version = "QM27,0";
    }
    ~CDemoUnitSession() {
        if (m_project)
            m_project->DisconnectUSB();
        if (m_server)
            m_server->Stop();
        std::error_code ignored;
        if (!m_temp.empty())
            std::filesystem::remove_all(m_temp, ignored);
    }
    CDemoUnitSession(const CDemoUnitSession&) = delete;
    CDemoUnitSession& operator=(const CDemoUnitSession&) = delete;

    /// Serves the image and sets the engine up; false after saying why.
    bool Start() {
        std::string pattern = "/tmp/" + std::string(m_program) + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror(m_program);
            return false;
        }
        m_temp = pattern;
        m_options.socketDir = (m_temp / "sock").string();
        m_server = std::make_unique<unit::CUnitServer>(m_options);
        if (!m_server->Start()) {
            std::fprintf(stderr, "%s: the unit does not start: %s\n", m_program,
                         m_server->LastError().c_str());
            return false;
        }
        setenv("VARDELIN_UNIT_DIR", m_options.socketDir.c_str(), 1);
        m_project = CKTProject::GetDefaultObject();
        m_project->EnableAutoTest();
        m_project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
        m_project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
        return true;
    }
    CKTProject* Project() const { return m_project; }
    unit::CUnitServer& Server() { return *m_server; }

private:
    const char* m_program;
    unit::TUnitOptions m_options;
    std::filesystem::path m_temp;
    std::unique_ptr<unit::CUnitServer> m_server;
    CKTProject* m_project = nullptr;
};

} // namespace bench
