// Dynamic libraries of the platform layer.
//
// The system loads its plug-ins (the transport library and the card and
// dictionary libraries) by the Windows file names its configuration uses,
// such as "UsbTether.Dll". Here a name maps to a shared object: "X.Dll" (any
// case of the extension) and a name without extension "X" both become
// "libX.so". Only bare names made of letters, digits, '_', '-' and '.' are
// accepted (no separator, no "..", no leading dot), and the file is taken
// only from the plug-in folder:
//   $VARDELIN_PLUGIN_DIR when it is set to an absolute path (used by tests),
//   else the folder of the running program (/proc/self/exe).
// A loaded library is a kernel object of the handle table; FreeLibrary
// closes its handle and unloads it.
#pragma once

#include "platform/types.h"

#include <string>

namespace plat {

/// Handle of a loaded library.
using HMODULE = HANDLE;

/// Maps a bare library name to its shared-object file name ("UsbTether.Dll" ->
/// "libUsbTether.so"); empty when the name is refused (null, empty, a path, "..").
std::string LibraryFileName(const WCHAR* name);
/// Folder of the running program (no trailing '/'); empty when it cannot be read.
std::string ProgramFolder();
/// Folder that plug-ins are loaded from ($VARDELIN_PLUGIN_DIR when absolute, else ProgramFolder()).
std::string PluginFolder();

/// Loads a library by bare name from the plug-in folder. Null when the name is
/// refused or the file cannot be loaded (LastLibraryError tells why).
HMODULE LoadLibraryW(const WCHAR* fileName);
/// Address of an exported function or data object; null when missing or for a bad handle.
void* GetProcAddress(HMODULE module, const char* name);
/// Unloads a library loaded by LoadLibraryW. FALSE for a handle that is not a library.
BOOL FreeLibrary(HMODULE module);
/// Why the calling thread's last LoadLibraryW failed (empty after a success).
std::string LastLibraryError();

} // namespace plat
