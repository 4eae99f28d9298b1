// Test fixture of the transport: a private unit socket folder, in-process units
// (the emulator) and scripted units that answer each exchange as a test says,
// recording every command block and data phase exactly as it arrived.
#pragma once

#include "UsbTether/UsbProtocol.h"
#include "UsbTether/UsbTether.h"
#include "UsbTether/UsbTetherTest.h"
#include "unit/UnitServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tether_test {

using Bytes = std::vector<BYTE>;

/// How a scripted unit answers one exchange.
struct TScriptedAnswer {
    bool refuseCommand = false;      // the command call fails
    bool hangUpAfterCommand = false; // accepted, then the connection is dropped
    std::optional<DWORD> take;       // bytes taken of a write (default: all)
    std::optional<Bytes> give;       // bytes given to a read (default: as many zeros as asked)
    bool failStatusCall = false;     // the status call fails (hang up instead of answering)
    DWORD status = 0;
    DWORD result = 0;
};

/// One exchange as the scripted unit saw it.
struct TSeenExchange {
    Bytes block;                     // the raw 16-byte command block
    Bytes written;                   // every byte written in the data phase(s)
    std::vector<DWORD> readRequests; // lengths of the reads asked for
    bool statusAsked = false;

    usb::TUsbCmdBlock Block() const { return usb::UnpackCmdBlock(block.data()); }
};

/// A unit socket that answers with a script; serves connections one at a time.
class CScriptedUnit {
public:
    using THandler = std::function<TScriptedAnswer(const usb::TUsbCmdBlock&)>;

    /// Listens on "edict<index>" in the unit socket folder; every exchange is
    /// answered by handler (default: accept all, status 0, result 0).
    CScriptedUnit(int index, THandler handler = {});
    ~CScriptedUnit();
    CScriptedUnit(const CScriptedUnit&) = delete;
    CScriptedUnit& operator=(const CScriptedUnit&) = delete;

    void SetHandler(THandler handler);
    /// Exchanges seen so far (connections without a command block are not counted).
    std::vector<TSeenExchange> Seen() const;
    void ClearSeen();

private:
    void AcceptLoop();
    void Serve(int fd);

    std::string m_path;
    int m_listen = -1;
    mutable std::mutex m_mutex;
    THandler m_handler;
    std::vector<TSeenExchange> m_seen;
    std::thread m_thread;
};

/// Base fixture: VARDELIN_UNIT_DIR points at a fresh folder; the transport is
/// brought back to "no unit, no error" after every test.
class CTetherTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Starts an emulated unit at index over the unit image (m_image).
    unit::CUnitServer& StartUnit(int index, unit::TUnitOptions options = {});
    /// Starts a scripted unit at index.
    CScriptedUnit& StartScripted(int index, CScriptedUnit::THandler handler = {});
    /// Writes a file into the unit image (unit path relative to its root).
    void PutImageFile(const std::string& unitPath, const Bytes& data) const;
    Bytes ImageFile(const std::string& unitPath) const;
    /// Connects as the engine does: scan, version, connect-unit; expects success.
    void Connect();

    static const TDllExportTable& T() { return DllExportTable; }
    static const TWideFileTable& W() { return *DllExportTable.UsbGetWideFileTable(); }
    static int LastError() { return UsbGetLastErrorForTest(); }
    static int BusyState() { return UsbGetBusyStateForTest(); }
    static int CurrentIndex() { return UsbGetCurrentIndexForTest(); }

    std::string m_root;
    std::string m_sockets;
    std::string m_image;
    std::vector<std::unique_ptr<unit::CUnitServer>> m_units;
    std::vector<std::unique_ptr<CScriptedUnit>> m_scripted;
};

/// First tokens of an emulator's exchange log ("26", "37/13", ...).
std::vector<std::string> Opcodes(const unit::CUnitServer& u);
/// Bytes 0, 1, 2, ... (mod 251) of the given length: no two pages look alike.
Bytes Pattern(std::size_t n, unsigned seed = 0);

} // namespace tether_test
