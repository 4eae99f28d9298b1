// Fixture of the engine's tests against the unit emulator and the real
// transport: a unit image in a fresh temporary folder, its own socket folder
// (so parallel test programs never meet), and helpers over the exchange log.
#pragma once

#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"
#include "platform/message.h"
#include "platform/sync.h"
#include "unit/UnitServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct CKTProjectTestAccess {
    static HANDLE KeepAliveThread(CKTProject* p) { return p->m_hKeepAliveThread; }
    static void SetSearchThread(CKTProject* p, CKTThread* thread) { p->m_pActivedThread = thread; }
    /// Makes the next keep-alive step ping (no unit activity recorded).
    static void ForgetLastActivity(CKTProject* p) { p->m_dwLastActivity = 0; }
};

/// First tokens (the opcode, "37/n" for wide commands) of the log lines.
inline std::vector<std::string> Opcodes(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const auto& line : log)
        out.push_back(line.substr(0, line.find(' ')));
    return out;
}

inline int CountOpcode(const std::vector<std::string>& log, const std::string& opcode) {
    int n = 0;
    for (const auto& op : Opcodes(log))
        n += op == opcode;
    return n;
}

/// Counts ID_DISCONNECT commands and WM_DICT_DISCONNECT messages on the calling thread.
inline std::pair<int, int> DrainDisconnects() {
    std::pair<int, int> counts{0, 0};
    plat::MSG msg{};
    while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        if (msg.message == plat::WM_COMMAND && msg.wParam == ID_DISCONNECT)
            ++counts.first;
        else if (msg.message == WM_DICT_DISCONNECT)
            ++counts.second;
    }
    return counts;
}

class UnitE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-ktcommon-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_temp = pattern;
        m_root = m_temp / "image";
        fs::create_directories(m_root / "mnt/sdcard/Download");
        fs::create_directories(m_root / "e-dict");
        // The device ID as UTF-16LE.
        std::ofstream(m_root / "mnt/sdcard/Download/DeviceID", std::ios::binary)
            .write("D\0E\0V\0-\0" "4\0" "2\0", 12);
        setenv("VARDELIN_UNIT_DIR", (m_temp / "sock").c_str(), 1);
        unsetenv("VARDELIN_PLUGIN_DIR"); // the real transport beside the program
        project = CKTProject::GetDefaultObject();
        project->CleanSoftException();
        window = plat::CreateMessageWindow();
        project->SetMainWindowHandle(window);
    }

    void TearDown() override {
        project->DisconnectUSB();
        project->CleanSoftException();
        DrainDisconnects();
        plat::DestroyWindow(window);
        if (server)
            server->Stop();
        server.reset();
        std::error_code ignored;
        fs::remove_all(m_temp, ignored);
    }

    /// Writes a unit file of n bytes (byte i = i * 13 + 1).
    std::vector<BYTE> PutFile(const std::string& unitPath, std::size_t n) {
        std::vector<BYTE> data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<BYTE>(i * 13 + 1);
        std::ofstream(m_root / unitPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(n));
        return data;
    }

    /// Starts (or restarts) the unit with these options on the image.
    void StartUnit(unit::TUnitOptions options = {}) {
        if (server)
            server->Stop();
        options.root = m_root.string();
        options.socketDir = (m_temp / "sock").string();
        options.version = "QM27,0";
        server = std::make_unique<unit::CUnitServer>(options);
        ASSERT_TRUE(server->Start()) << server->LastError();
    }

    fs::path m_temp;
    fs::path m_root;
    std::unique_ptr<unit::CUnitServer> server;
    CKTProject* project = nullptr;
    HWND window = nullptr;
};
