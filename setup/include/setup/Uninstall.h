// The uninstall library (libUninstall.so): a plain C interface that removes
// the program folder. The uninstaller program loads it and calls `Uninstall`
// with the folder to remove; when the user's uninstall record names that
// folder, the call removes the desktop entries and the uninstall record that
// name it, then the folder, then the library's own file, and ends the process
// with status 0; otherwise it removes nothing and ends with status 1.
#pragma once

extern "C" {

/// Answers of the confirmation box.
enum { UNINSTALL_IDOK = 1, UNINSTALL_IDCANCEL = 2 };

/// Removes a folder tree without following symbolic links (a link is removed,
/// never its target). With `confirm` set, each folder is first shown and must
/// be answered OK on the terminal; another answer ends the call with that
/// answer. 0 when the name is empty, the folder cannot be opened or it could
/// not be removed; nonzero when it is gone.
int DeleteDirectory(const char* folder, int confirm);

/// The uninstaller's entry: window, instance and show are unused; `commandLine`
/// is the folder to remove. Unless the uninstall record names that folder as the
/// installation, it says why on standard error and ends the process with status 1,
/// removing nothing. Does not return: the process ends with status 0 when removed.
void Uninstall(void* window, void* instance, const char* commandLine, int show);
}
