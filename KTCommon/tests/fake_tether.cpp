// The scripted transport behind fake_tether.h, exporting DllExportTable like
// the real library.
#include "fake_tether.h"

#include "UsbTether/UsbTether.h"

#include <algorithm>
#include <cstring>

namespace {

// The one scripted state that every exported entry point reads and writes. FakeTether_State hands
// out its address, so tests can set units, files, failures and find entries, and then read the
// log.
TFakeTetherState g_state;

// Keeps only the low byte of each UTF-16 unit, so wide names land on the same narrow keys in files
// and open as narrow calls. A null pointer gives an empty string.
std::string Narrow(const WCHAR* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back(static_cast<char>(*s & 0xFF));
    return out;
}

void Log(std::string line) { g_state.log.push_back(std::move(line)); }

// An existing name gets a fresh handle at position 0. A missing name is created empty only when
// create is set; otherwise the result is -1. Handles only count up from nextHandle, so the first
// open after Reset gets 3, as the connect test expects.
int OpenFile(const std::string& name, bool create) {
    if (!g_state.files.count(name)) {
        if (!create)
            return -1;
        g_state.files[name] = {};
    }
    const int h = g_state.nextHandle++;
    g_state.open[h] = TFakeOpenFile{name, 0};
    return h;
}

// Copies at most length bytes from the current position and moves the position by what was copied.
// A position at or past the end clamps left to 0, so the result is 0 bytes. Example: a 3-byte file
// at position 1, read with length 8, gives 2 bytes and ends at position 3.
int ReadAt(int handle, void* buffer, DWORD length) {
    auto it = g_state.open.find(handle);
    if (it == g_state.open.end())
        return -1;
    const auto& data = g_state.files[it->second.name];
    const long long pos = it->second.position;
    const long long left = std::max<long long>(0, static_cast<long long>(data.size()) - pos);
    const DWORD n = static_cast<DWORD>(std::min<long long>(left, length));
    if (n)
        std::memcpy(buffer, data.data() + pos, n);
    it->second.position += n;
    return static_cast<int>(n);
}

// A write that reaches past the end first grows the file to pos + length with zero bytes. A seek
// beyond the end followed by a write therefore leaves a zero-filled gap.
int WriteAt(int handle, const void* data, DWORD length) {
    auto it = g_state.open.find(handle);
    if (it == g_state.open.end())
        return -1;
    auto& file = g_state.files[it->second.name];
    const std::size_t pos = static_cast<std::size_t>(it->second.position);
    if (file.size() < pos + length)
        file.resize(pos + length);
    std::memcpy(file.data() + pos, data, length);
    it->second.position += length;
    return static_cast<int>(length);
}

// Origin 0 counts from the start, 1 from the current position, and any other value from the end of
// the file. A target before the start returns -1 and leaves the position as it was. Targets past
// the end are allowed.
int Seek(int handle, LONG offset, int origin) {
    auto it = g_state.open.find(handle);
    if (it == g_state.open.end())
        return -1;
    long long base = origin == 0 ? 0 : origin == 1 ? it->second.position
                                                   : static_cast<long long>(g_state.files[it->second.name].size());
    if (base + offset < 0)
        return -1;
    it->second.position = base + offset;
    return static_cast<int>(it->second.position);
}

// Zeroes the whole record, then writes the attributes and the name as UTF-16 units at the usb
// offsets. Names longer than 260 units are cut there.
void PutFind(BYTE* rec, const TFakeFindEntry& e) {
    std::memset(rec, 0, usb::kFindRecordBytes);
    usb::PutU32(rec + usb::kFindAttributes, e.attributes);
    for (std::size_t i = 0; i < e.name.size() && i < 260; ++i)
        usb::PutU16(rec + usb::kFindName + 2 * i, e.name[i]);
}

// Each call claims the next scripted unit in order, and -1 comes once all are claimed. The claimed
// unit, nextUnit - 1, is the one that GetUnitVersion and ConnectUnit answer for.
int ConnectNext() {
    Log("connectnext");
    if (g_state.nextUnit >= g_state.units.size())
        return -1;
    ++g_state.nextUnit;
    return 0;
}
int DisconnectAll() { Log("disconnectall"); return 0; }
// Only flag bit 0x100 lets a missing file be created. The device ID open logged with flags=0x8000
// therefore finds only an existing file, and gets -1 when there is none.
int Open(const char* name, int flags) {
    char line[300];
    std::snprintf(line, sizeof line, "open %s flags=0x%X", name, static_cast<unsigned>(flags));
    Log(line);
    if (g_state.Fail("open"))
        return -1;
    return OpenFile(name, (flags & 0x100) != 0);
}
int OpenW(const WCHAR* name, int flags) {
    char line[300];
    std::snprintf(line, sizeof line, "openw %s flags=0x%X", Narrow(name).c_str(), static_cast<unsigned>(flags));
    Log(line);
    if (g_state.Fail("open"))
        return -1;
    return OpenFile(Narrow(name), (flags & 0x100) != 0);
}
// When a read failure is injected, the position still moves by failedReadMoves bytes. It moves
// only if the handle is open, and the call returns -1 either way.
int Read(int handle, void* buffer, DWORD length) {
    Log("read h=" + std::to_string(handle) + " n=" + std::to_string(length));
    if (g_state.Fail("read")) {
        auto it = g_state.open.find(handle);
        if (it != g_state.open.end())
            it->second.position += g_state.failedReadMoves;
        return -1;
    }
    return ReadAt(handle, buffer, length);
}
int Write(int handle, const void* data, DWORD length) {
    Log("write h=" + std::to_string(handle) + " n=" + std::to_string(length));
    if (g_state.Fail("write"))
        return -1;
    return WriteAt(handle, data, length);
}
int Lseek(int handle, LONG offset, int origin) {
    Log("lseek h=" + std::to_string(handle) + " off=" + std::to_string(offset) +
        " org=" + std::to_string(origin));
    if (g_state.Fail("lseek"))
        return -1;
    return Seek(handle, offset, origin);
}
int NotSupported() { return -1; }
// Returns 0 for an open handle and -1 otherwise. Narrow and wide handles are removed from the same
// map.
int Close(int handle) {
    Log("close h=" + std::to_string(handle));
    return g_state.open.erase(handle) ? 0 : -1;
}
// Fills count sectors of 512 bytes with 0xAB and reports count * 512 bytes. The values a, b, c and
// d are only logged.
int ReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d) {
    Log("phy a=" + std::to_string(a) + " b=" + std::to_string(b) + " c=" + std::to_string(c) +
        " n=" + std::to_string(count) + " d=" + std::to_string(d));
    if (g_state.Fail("phy"))
        return -1;
    std::memset(buffer, 0xAB, count * 512);
    return static_cast<int>(count * 512);
}
int WritePhySect(BYTE, WORD, BYTE, const void*, DWORD) { return -1; }
// Marks every sector as present. n bits are rounded up to whole 32-bit words, so n = 33 sets 8
// bytes to 0xFF.
int FileToSectors(const char* name, void* bitmap, DWORD n) {
    Log(std::string("f2s ") + name);
    if (g_state.Fail("f2s"))
        return -1;
    std::memset(bitmap, 0xFF, ((n + 31) / 32) * 4);
    return 0;
}
int SdReadBlk(DWORD block, void* buffer) {
    Log("sdblk " + std::to_string(block));
    if (g_state.Fail("sdblk"))
        return -1;
    std::memset(buffer, 0x5D, 512);
    return 512;
}
int ReadBytes(void*, DWORD) { return -1; }
int SDCardDetect() { Log("sddetect"); return 0; }
int ReadParamData(void*, DWORD, DWORD) { return -1; }
int GetParamDataSize(DWORD) { return 0; }
int ReadParamDataAll(void*, DWORD, DWORD) { return -1; }
int WriteParamData(const void*, DWORD, DWORD) { return -1; }
int Unused19() { return -1; }
// Before any unit has been claimed, unit 0 answers. The result is the scripted versionResult, or
// -1 past the end of the list.
int GetUnitVersion(char* buffer, DWORD length) {
    Log("version n=" + std::to_string(length));
    const std::size_t unit = g_state.nextUnit ? g_state.nextUnit - 1 : 0;
    std::memset(buffer, 'Z', length); // a full buffer without a terminator
    return unit < g_state.units.size() ? g_state.units[unit].versionResult : -1;
}
// Uses the same choice of unit as GetUnitVersion. A connectUnitResult of -1 scripts a failed
// greeting.
int ConnectUnit() {
    Log("connectunit");
    const std::size_t unit = g_state.nextUnit ? g_state.nextUnit - 1 : 0;
    return unit < g_state.units.size() ? g_state.units[unit].connectUnitResult : -1;
}
int Release() { Log("release"); return 0; }
// keepResult is 1 after Reset. Tests set it to 0 to make a ping fail.
int KeepConnection() { Log("keep"); return g_state.keepResult; }
const TWideFileTable* GetWideFileTable();
int WaitNotBusy() { return 0; }

// Wide-file table.
int WfOpenFile(const WCHAR* path, void*, DWORD mode) {
    // Any mode other than WF_MODE_READ may create a missing file.
    Log("wfopen " + Narrow(path) + " mode=" + std::to_string(mode));
    if (g_state.Fail("wfopen"))
        return -1;
    return OpenFile(Narrow(path), mode != usb::WF_MODE_READ);
}
// Follows the wide convention: 1 means success and 0 means failure, and the byte count goes
// through count. count is zeroed first, so an injected failure, an unknown handle or a read at the
// end all report 0 bytes and return 0.
int WfReadFile(int handle, void* buffer, DWORD length, DWORD* count, void*) {
    Log("wfread h=" + std::to_string(handle) + " n=" + std::to_string(length));
    if (count)
        *count = 0;
    if (g_state.Fail("wfread"))
        return 0;
    const int n = ReadAt(handle, buffer, length);
    if (count)
        *count = n > 0 ? static_cast<DWORD>(n) : 0;
    return n > 0 ? 1 : 0;
}
// Wide writes have no failure injection. A write of length 0 returns 0, the failure value.
int WfWriteFile(int handle, const void* data, DWORD length, DWORD* count, void*) {
    Log("wfwrite h=" + std::to_string(handle) + " n=" + std::to_string(length));
    const int n = WriteAt(handle, data, length);
    if (count)
        *count = n > 0 ? static_cast<DWORD>(n) : 0;
    return n > 0 ? 1 : 0;
}
int WfSeek(int handle, LONG offset, DWORD origin) {
    Log("wfseek h=" + std::to_string(handle) + " off=" + std::to_string(offset) +
        " org=" + std::to_string(origin));
    if (g_state.Fail("wfseek"))
        return -1;
    return Seek(handle, offset, static_cast<int>(origin));
}
int WfCloseFile(int handle) {
    Log("wfclose h=" + std::to_string(handle));
    return g_state.open.erase(handle) ? 1 : 0;
}
// Every call restarts the listing at the first scripted entry, whatever the pattern. An empty list
// gives -1; otherwise the handle is 77.
int WfFindFirstFile(const WCHAR* pattern, BYTE* record) {
    Log("findfirst " + Narrow(pattern));
    g_state.findNext = 0;
    if (g_state.find.empty())
        return -1;
    PutFind(record, g_state.find[g_state.findNext++]);
    return 77;
}
// The handle is ignored. The result is 0 once the scripted entries run out.
int WfFindNextFile(int handle, BYTE* record) {
    Log("findnext h=" + std::to_string(handle));
    if (g_state.findNext >= g_state.find.size())
        return 0;
    PutFind(record, g_state.find[g_state.findNext++]);
    return 1;
}
int WfFindClose(int handle) {
    Log("findclose h=" + std::to_string(handle));
    return 1;
}
int WfNone1(const WCHAR*) { return 0; }
int WfNone2(const WCHAR*, const WCHAR*) { return 0; }

// Positional initialisation in TWideFileTable's member order. The named functions carry the
// scripted behaviour. Each lambda ignores its arguments and returns a fixed value or nothing. The
// last slot is null.
const TWideFileTable kWideTable = {
    [](const WCHAR*, const WCHAR*, DWORD) { return 0; },
    WfNone1,
    [](const WCHAR*, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) { return -1; },
    WfNone1,
    WfFindClose,
    WfFindFirstFile,
    WfFindNextFile,
    [](DWORD, WCHAR*) { return 0; },
    [](const WCHAR*, DWORD*, DWORD*, DWORD*, DWORD*) { return 0; },
    [](const WCHAR*) { return -1; },
    [](int, DWORD*) { return -1; },
    WfNone2,
    WfOpenFile,
    WfReadFile,
    WfNone1,
    WfNone1,
    [](const WCHAR*, DWORD) { return 0; },
    WfWriteFile,
    WfCloseFile,
    WfSeek,
    [](DWORD) { return -1; },
    [] {},
    [] {},
    [](int, void**) { return 0; },
    [] {},
    [] {},
    [] {},
    [] { return 0; },
    [](DWORD) {},
    [](DWORD) { return 0; },
    nullptr,
};

// Each lookup is logged as "widetable", which the connect test expects right after "connectunit".
const TWideFileTable* GetWideFileTable() {
    Log("widetable");
    return &kWideTable;
}

} // namespace

extern "C" {

// Positional initialisation: each function must sit in the slot TDllExportTable declares for it,
// and the last slot is null.
const TDllExportTable DllExportTable = {
    ConnectNext, DisconnectAll, Open,         OpenW,         Read,
    Write,       Lseek,         NotSupported, Close,         ReadPhySect,
    WritePhySect, FileToSectors, SdReadBlk,   ReadBytes,     SDCardDetect,
    ReadParamData, GetParamDataSize, ReadParamDataAll, WriteParamData, Unused19,
    GetUnitVersion, ConnectUnit, Release,     KeepConnection, GetWideFileTable,
    WaitNotBusy, nullptr,
};

void InitialDll() {}

// The fixture finds this export by name with GetProcAddress after loading the library, and reaches
// the script through it.
TFakeTetherState* FakeTether_State() { return &g_state; }

} // extern "C"
