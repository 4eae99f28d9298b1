// The exported entry table DllExportTable, InitialDll and the test hooks.
//
// The engine finds the table by name after loading the library and calls
// every operation through it; slot 24 hands out WideFileTable.
#include "UsbInternal.h"

#include "UsbTether/UsbTetherTest.h"

#include <bit>

static_assert(std::endian::native == std::endian::little,
              "data phases move UTF-16 paths and records as little-endian memory");

// The library is built with hidden visibility; only these names are exported.
#define USBTETHER_EXPORT __attribute__((visibility("default")))

namespace {

// Slot 19 has no operation; it answers as an unsupported one instead of
// leaving a null pointer in the middle of the table.
int UsbUnused19() {
    return -1;
}

} // namespace

extern "C" USBTETHER_EXPORT const TDllExportTable DllExportTable = {
    usb::detail::UsbConnectNext,      // 0
    usb::detail::UsbDisconnectAll,    // 1
    usb::detail::UsbOpen,             // 2
    usb::detail::UsbOpenW,            // 3
    usb::detail::UsbRead,             // 4
    usb::detail::UsbWrite,            // 5
    usb::detail::UsbLseek,            // 6
    usb::detail::UsbNotSupported,     // 7
    usb::detail::UsbClose,            // 8
    usb::detail::UsbReadPhySect,      // 9
    usb::detail::UsbWritePhySect,     // 10
    usb::detail::UsbFileToSectors,    // 11
    usb::detail::UsbSdReadBlk,        // 12
    usb::detail::UsbReadBytes,        // 13
    usb::detail::UsbSDCardDetect,     // 14
    usb::detail::UsbReadParamData,    // 15
    usb::detail::UsbGetParamDataSize, // 16
    usb::detail::UsbReadParamDataAll, // 17
    usb::detail::UsbWriteParamData,   // 18
    UsbUnused19,                      // 19
    usb::detail::UsbGetUnitVersion,   // 20
    usb::detail::UsbConnectUnit,      // 21
    usb::detail::UsbRelease,          // 22
    usb::detail::UsbKeepConnection,   // 23
    usb::detail::UsbGetWideFileTable, // 24
    usb::detail::UsbWaitNotBusy,      // 25
    nullptr,
};

extern "C" USBTETHER_EXPORT void InitialDll() {}

extern "C" USBTETHER_EXPORT int UsbGetLastErrorForTest() {
    return usb::detail::LastError();
}
extern "C" USBTETHER_EXPORT int UsbGetBusyStateForTest() {
    return usb::detail::BusyState();
}
extern "C" USBTETHER_EXPORT int UsbGetCurrentIndexForTest() {
    return usb::detail::CurrentIndex();
}
