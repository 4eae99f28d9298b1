// Fixture of the block-cache suites: a cache of its own over an in-memory
// unit file object (CFakeUnitFile), bound to the engine root for its soft
// exceptions and its search thread.
#pragma once

#include "KTFileCacheFakeUnit.h"

#include "platform/message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/// Reaches the engine root's members that only the engine itself writes.
struct CKTProjectTestAccess {
    static CKTThread* SearchThread(CKTProject* p) { return p->m_pActivedThread; }
    static void SetSearchThread(CKTProject* p, CKTThread* thread) { p->m_pActivedThread = thread; }
    static void SetTerminateSearch(CKTProject* p, BYTE flag) { p->m_bTerminateSearch = flag; }
};

/// The soft-exception code body() raised, 0 when it returned.
template <class F> DWORD SoftCode(F&& body) {
    try {
        body();
    } catch (const CKTSoftException& e) {
        return e.GetCode();
    }
    return 0;
}

class FileCacheTest : public ::testing::Test {
protected:
    void SetUp() override { project->CleanSoftException(); }
    void TearDown() override {
        if (cache)
            cache->FreeObject();
        cache.reset();
        project->CleanSoftException();
        plat::MSG msg{};
        while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        }
    }

    /// A new cache with a pool of `blocks`, reset as at a connect.
    void Make(DWORD blocks = 64) {
        cache = std::make_unique<CKTFileCacheApp>(project, &unit, blocks);
        cache->ResetObject();
    }
    /// Registers a file; its file number.
    WORD Register(const std::string& name, WORD id, WORD attr = 0, DWORD size = 0,
                  CKTFileObject* owner = nullptr) {
        TKTFileInfo info;
        info.m_wFileID = id;
        info.m_wAttr = attr;
        info.m_dwSize = size;
        info.m_strFileName.assign(name.begin(), name.end());
        info.m_pOwner = owner;
        return cache->AddOneDictFile(&info);
    }
    /// Puts a file on the unit and registers it under its 8-bit name.
    WORD AddNarrow(const std::string& name, const std::vector<BYTE>& data, WORD id, WORD attr = 0,
                   DWORD size = 0) {
        unit.PutNarrow(name, data);
        return Register(name, id, attr, size);
    }

    CKTProject* project = CKTProject::GetDefaultObject();
    CFakeUnitFile unit{project};
    std::unique_ptr<CKTFileCacheApp> cache;
};
