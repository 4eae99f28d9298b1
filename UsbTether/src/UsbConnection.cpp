// Claiming a unit and the connection commands.
//
// Up to eight units "\\.\edict0" to "\\.\edict7" can be attached. A process
// finds one with a scan: from the index after the one it holds (or from 0) it
// tries each index that no process claims, test-opens the device and greets
// the unit with its session number (opcode 0x43); the first unit that answers
// 0 is claimed. Claims are shared between processes through the platform's
// claim files: taking one is a single atomic test-and-set, and a process that
// ends loses its claim, so a crashed holder never blocks a unit.
#include "UsbInternal.h"

#include "platform/claim.h"
#include "platform/device.h"
#include "platform/sync.h"

#include <cstdlib>
#include <ctime>

namespace usb::detail {

namespace {

// UsbCurrentIndex: the index this process holds, kNoIndex when none.
int g_currentIndex = kNoIndex;
// The claim token of g_currentIndex (-1 when none). Releasing it is what
// clears the claim; releasing "none" is the spare byte's write: nothing.
int g_claimToken = -1;
// UsbSessionId, drawn at the first scan and redrawn only while it is 0, is the process's: it is
// kept by the platform library (plat::UnitSessionNumber), which outlives this library's unloads.

constexpr DWORD kSessionRange = 32768; // 0 to 32767

// The engine frees the library at every disconnect and may free it while a
// unit is still claimed. The claim is an open descriptor that would outlive
// the library's state and keep this process off that index for good; it is
// given back when the library is unloaded (or the process ends), as claims
// kept in the library's own data vanish with it.
struct CClaimAtUnload {
    ~CClaimAtUnload() {
        plat::ReleaseUnitClaim(g_claimToken);
        g_claimToken = -1;
    }
} g_claimAtUnload;

void ClearClaim() {
    plat::ReleaseUnitClaim(g_claimToken);
    g_claimToken = -1;
    g_currentIndex = kNoIndex;
}

int Scan() {
    if (plat::UnitSessionNumber() == 0) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        plat::SetUnitSessionNumber(static_cast<DWORD>(std::rand()) % kSessionRange);
    }
    const int first = g_currentIndex == kNoIndex ? 0 : g_currentIndex + 1;
    for (int i = first; i < kUnitCount; ++i) {
        SetDevicePath(i);
        SetBusyState(kIdle);
        if (LastError() != kErrNone)
            continue;
        // Test and set in one step; the claim is given back below when the
        // unit cannot be opened or refuses this session.
        const int token = plat::ClaimUnitIndex(i);
        if (token < 0)
            continue;
        const HANDLE h = plat::CreateFileA(DevicePath(), plat::GENERIC_READ | plat::GENERIC_WRITE,
                                           0, nullptr, plat::OPEN_EXISTING, 0, nullptr);
        RecordOpenHandle(h);
        if (h == plat::INVALID_HANDLE_VALUE) {
            plat::ReleaseUnitClaim(token);
            continue;
        }
        plat::CloseHandle(h);
        RecordOpenHandle(plat::INVALID_HANDLE_VALUE);
        RecordProcessPriority();
        if (UsbKeepConnection() == 0) {
            plat::ReleaseUnitClaim(g_claimToken);
            g_claimToken = token;
            g_currentIndex = i;
            return 0;
        }
        plat::ReleaseUnitClaim(token);
    }
    ClearClaim();
    SetBusyState(kFailed);
    return -1;
}

// Runs a connection command (no data phase, status value not examined).
bool RunBareCommand(BYTE opcode, DWORD length, DWORD* result) {
    TUsbCmdBlock block;
    block.opcode = opcode;
    block.length = length;
    TExchangePlan plan;
    plan.checkStatus = false;
    return RunCommand(block, plan, result);
}

} // namespace

int CurrentIndex() {
    return g_currentIndex;
}

int UsbConnectNext() {
    ClearOpenMarks();
    return Scan();
}

int UsbDisconnectAll() {
    for (int i = 0; i < 128; ++i) {
        const int handle = FirstMarkedHandle();
        if (handle < 0)
            break;
        UsbClose(handle);
    }
    FreeRecordCache();
    UsbRelease();
    SetDevicePath(-1);
    return 0;
}

int UsbGetUnitVersion(char* buffer, DWORD length) {
    if (!buffer)
        return -1;
    TUsbCmdBlock block;
    block.opcode = OP_GET_UNIT_VERSION;
    block.direction = kDirUnitToPc;
    block.length = length;
    TExchangePlan plan;
    plan.read = buffer;
    plan.readLength = length;
    DWORD result = 0;
    return RunCommand(block, plan, &result) ? static_cast<int>(result) : -1;
}

int UsbConnectUnit() {
    DWORD result = 0;
    return RunBareCommand(OP_CONNECT_UNIT, 0, &result) ? 0 : -1;
}

int UsbKeepConnection() {
    DWORD result = 0;
    return RunBareCommand(OP_KEEP_CONNECTION, plat::UnitSessionNumber(), &result)
               ? static_cast<int>(result)
               : -1;
}

int UsbRelease() {
    if (LastError() != kErrNone) {
        SetLastError(kErrNone);
        ClearClaim();
        return -1;
    }
    const HANDLE h = UsbBeginExchange();
    if (h == plat::INVALID_HANDLE_VALUE) {
        ClearClaim();
        return -1;
    }
    TUsbCmdBlock block;
    block.opcode = OP_RELEASE;
    if (!SendCommandBlock(h, block)) {
        ClearClaim();
        UsbEndExchange(h, kErrCommand);
        return -1;
    }
    TUsbStatusBlock status;
    if (!ReadStatusBlock(h, &status)) {
        ClearClaim();
        UsbEndExchange(h, kErrStatusCall);
        return -1;
    }
    ClearClaim();
    UsbEndExchange(h, kErrNone);
    return 0;
}

} // namespace usb::detail
