// Fixture of the unit tests that talk to the scripted transport: points the
// plug-in folder at the fake libUsbTether.so, keeps the fake loaded (so its
// script survives the engine's unloads), and connects the engine root to one
// scripted unit with the product name "QM27".
#pragma once

#include "fake_tether.h"

#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"
#include "platform/library.h"
#include "platform/message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

/// Reaches the engine root's members that only the engine itself writes. One definition
/// for the whole test program: extend it here rather than defining another.
struct CKTProjectTestAccess {
    static void SetLastActivity(CKTProject* p, DWORD tick) { p->m_dwLastActivity = tick; }
    static void SetFileCache(CKTProject* p, CKTFileCache* cache) { p->m_pFileCacheApp = cache; }
    static void SetSearchThread(CKTProject* p, CKTThread* thread) { p->m_pActivedThread = thread; }
    static HANDLE KeepAliveThread(CKTProject* p) { return p->m_hKeepAliveThread; }
    static void SetDisconnecting(CKTProject* p, BYTE flag) { p->m_bDisconnecting = flag; }
    static void SetTerminateSearch(CKTProject* p, BYTE flag) { p->m_bTerminateSearch = flag; }
    /// Puts the per-connection state back (deletes the search thread object).
    static void FreeObject(CKTProject* p) { p->FreeObject(); }
    static const BYTE* SearchKey(CKTProject* p) { return p->m_szSearchKey; }
    static const WCHAR* LastInput(CKTProject* p) { return p->m_szLastInput; }
    static const WORD* SearchDictList(CKTProject* p) { return p->m_wSearchDictList; }
    static DWORD InputCharClass(CKTProject* p) { return p->m_dwInputCharClass; }
    static void InitSMMenuItem(CKTProject* p) { p->InitSMMenuItem(); }
};

inline TFakeTetherState* FakeTether() {
    static TFakeTetherState* state = [] {
        setenv("VARDELIN_PLUGIN_DIR", KT_FAKE_PLUGIN_DIR, 1);
        plat::HMODULE module = plat::LoadLibraryW(u"UsbTether.Dll");
        auto proc = reinterpret_cast<FakeTetherStateProc>(plat::GetProcAddress(module, "FakeTether_State"));
        return proc ? proc() : nullptr;
    }();
    return state;
}

/// Messages that reached the calling thread's queue since the last call.
struct TPosted {
    int disconnectCommands = 0; // WM_COMMAND ID_DISCONNECT to the main window
    int disconnectMessages = 0; // WM_DICT_DISCONNECT
    int searchDone = 0;         // WM_DICT_SEARCHDONE
};

inline TPosted DrainMessages() {
    TPosted posted;
    plat::MSG msg{};
    while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        if (msg.message == plat::WM_COMMAND && msg.wParam == ID_DISCONNECT)
            ++posted.disconnectCommands;
        else if (msg.message == WM_DICT_DISCONNECT)
            ++posted.disconnectMessages;
        else if (msg.message == WM_DICT_SEARCHDONE)
            ++posted.searchDone;
    }
    return posted;
}

class FakeUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeTether();
        ASSERT_NE(fake, nullptr) << "fake transport not found in " << KT_FAKE_PLUGIN_DIR;
        fake->Reset();
        fake->units.push_back(TFakeUnit{});
        project = CKTProject::GetDefaultObject();
        project->EnableAutoTest(); // no keep-alive thread in these tests
        project->CleanSoftException();
        if (!window)
            window = plat::CreateMessageWindow();
        project->SetMainWindowHandle(window);
        ASSERT_EQ(project->ConnectUSB("QM27", 20240101), 1);
        usb = project->GetUsbFileApp();
        fake->log.clear();
        DrainMessages();
    }
    void TearDown() override {
        project->DisconnectUSB();
        project->CleanSoftException();
        DrainMessages();
    }
    /// Puts a file of n bytes (byte i = i * 7 + 3) on the unit.
    std::vector<BYTE>& PutFile(const std::string& name, std::size_t n) {
        auto& data = fake->files[name];
        data.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<BYTE>(i * 7 + 3);
        return data;
    }

    static inline HWND window = nullptr;
    TFakeTetherState* fake = nullptr;
    CKTProject* project = nullptr;
    CKTUsbFile* usb = nullptr;
};
