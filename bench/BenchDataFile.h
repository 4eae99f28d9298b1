// The set-up the data-file benches share: the unit image in a temporary
// folder served in-process, the engine connected to it in automatic-test
// mode, and the image's "/e-dict/bench.dat" registered with the file cache as
// dictionary file 0x200, its decoder reset.
#pragma once

#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "unit/UnitServer.h"

#include <cstdio>
#include <filesystem>
#include <memory>

/// The engine root's file count, which only its load sets.
struct CKTProjectTestAccess {
    static WORD& FileTotal(CKTProject* p) { return p->m_wFileTotal; }
};

namespace bench {

struct TBenchDataFile {
    CKTProject* project = nullptr;
    CKTDecodeDict* dec = nullptr;
    WORD no = 0; // the file's number in the cache
};

/// Starts `server` on temp/image (socket in temp/sock) and connects the engine; false, with a
/// message naming `program`, when either fails.
inline bool ConnectBenchDataFile(const char* program, const std::filesystem::path& temp,
                                 unit::TUnitOptions options,
                                 std::unique_ptr<unit::CUnitServer>& server,
                                 TBenchDataFile& out) {
    options.root = (temp / "image").string();
    options.socketDir = (temp / "sock").string();
    server = std::make_unique<unit::CUnitServer>(options);
    if (!server->Start()) {
        std::fprintf(stderr, "%s: %s\n", program, server->LastError().c_str());
        return false;
    }
    out.project = CKTProject::GetDefaultObject();
    out.project->EnableAutoTest();
    if (out.project->ConnectUSB("QM27", 1) != 1) {
        std::fprintf(stderr, "%s: the engine did not connect\n", program);
        return false;
    }
    CKTFileCache* cache = out.project->GetFileCacheApp();
    TKTFileInfo info;
    info.m_wFileID = 0x200;
    info.m_wAttr = 0x2;
    info.m_strFileName = u"/e-dict/bench.dat";
    out.no = cache->AddOneDictFile(&info);
    cache->InitialObject();
    CKTProjectTestAccess::FileTotal(out.project) = cache->GetFileTotal();
    out.dec = out.project->GetDecodeDict();
    out.dec->ResetObject();
    return true;
}

} // namespace bench
