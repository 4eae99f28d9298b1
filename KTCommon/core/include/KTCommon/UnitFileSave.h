// Whole-file reads and safe saves of the engine's own files on the unit: the
// history, the word collection and the user-dictionary list.
//
// Reads ask the file's size first and never read past it: the unit file
// object counts a read that finds nothing as a lost unit, so a short file
// fails its load, not the connection.
//
// A save never leaves a half-written file as the only copy:
//   1. the bytes go to "<path>.new", removed first so that the new file starts
//      empty whatever the unit does with open flags; its size is checked after
//      the write, before it is closed;
//   2. the current file is renamed "<path>.old" (a stale one is removed first);
//   3. "<path>.new" is renamed to the path;
//   4. "<path>.old" is removed.
// Whenever a step fails or the unit is lost, the previous content is still
// complete at the path or at "<path>.old"; a read that finds no file at the
// path renames "<path>.old" back first. Every step goes through the unit
// file object's wide-file commands, which may raise the soft exception when
// the unit is lost (callers run inside a guard).
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

class CKTUsbFile;

/// Results of KTReadUnitFile.
enum EKTReadUnitFile : int {
    KT_READFILE_BAD = -1,    // larger than allowed, or fewer bytes came than the size said
    KT_READFILE_MISSING = 0, // cannot be opened
    KT_READFILE_OK = 1,
};

/// UTF-16 form of a unit path given as 8-bit text (UTF-8; other bytes as Latin-1).
std::u16string KTWidePath(const char* path);
/// 1 when the unit file can be opened for reading.
int KTUnitFileExists(CKTUsbFile* unit, const std::u16string& path);
/// Reads the whole file (at most maxBytes) into out, after renaming a left-over
/// "<path>.old" back when the path has no file; one of EKTReadUnitFile.
int KTReadUnitFile(CKTUsbFile* unit, const std::u16string& path, std::vector<BYTE>& out,
                   DWORD maxBytes);
/// Replaces the file with bytes as described above; with keepAside the current
/// file is kept under a free "<path>.bad" name instead of being removed, and that
/// name goes to keptAs when given. 1 when saved, 0 when not (the previous content is
/// then unchanged, or kept under the name in keptAs).
int KTSaveUnitFile(CKTUsbFile* unit, const std::u16string& path, const std::vector<BYTE>& bytes,
                   bool keepAside = false, std::u16string* keptAs = nullptr);
/// Renames the file to the first free name of "<path>.bad", "<path>.bad2" ...
/// "<path>.bad9"; the name used, empty when the file could not be renamed.
std::u16string KTKeepUnitFileAside(CKTUsbFile* unit, const std::u16string& path);
