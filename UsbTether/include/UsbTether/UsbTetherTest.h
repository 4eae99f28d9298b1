// Test hooks of the transport library: read-only views of its per-process
// state that no table slot reports. For tests only; the engine never calls them.
#pragma once

extern "C" {
/// UsbLastError: how the last exchange ended (0, or the codes 2 to 7).
int UsbGetLastErrorForTest();
/// UsbBusyState: 0 idle, 1 in an exchange, 2 failed.
int UsbGetBusyStateForTest();
/// UsbCurrentIndex: the claimed device index, 8 when none.
int UsbGetCurrentIndexForTest();
}
