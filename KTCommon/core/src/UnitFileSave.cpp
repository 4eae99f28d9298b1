// Whole-file reads and safe saves of unit files (see UnitFileSave.h).
#include "KTCommon/UnitFileSave.h"

#include "KTCommon/KTUsbFile.h"

#include <utility>

namespace {

// The new content is first written in full under path plus ".new", and only then takes the file's
// name.
constexpr const char16_t* kNewSuffix = u".new";
// During a replace, the previous copy waits under path plus ".old". KTReadUnitFile moves it back
// if the save stopped before the new copy took the name.
constexpr const char16_t* kOldSuffix = u".old";

/// Closes a wide-file handle when the scope ends, also when a soft exception passes.
class CWideHandle {
public:
    // A negative handle means there is nothing to close, so a failed open can be wrapped without
    // any check.
    CWideHandle(CKTUsbFile* unit, int handle) : m_pUnit(unit), m_nHandle(handle) {}
    ~CWideHandle() { Close(); }
    CWideHandle(const CWideHandle&) = delete;
    CWideHandle& operator=(const CWideHandle&) = delete;
    int Get() const { return m_nHandle; }
    void Close() {
        if (m_nHandle >= 0)
            m_pUnit->ed_wfclose(std::exchange(m_nHandle, -1));
    }

private:
    CKTUsbFile* m_pUnit;
    int m_nHandle;
};

} // namespace

// Decodes two- and three-byte UTF-8 sequences whose continuation bytes carry the 10 tag. Every
// other byte, including leads 0xC0, 0xC1 and 0xF0 and above, and stray continuation bytes, becomes
// one unit with the byte's own value. Example: C3 A9 gives 0x00E9, while a lone A9 gives 0x00A9. A
// terminator fails the tag test, so decoding never reads past the end of the string.
std::u16string KTWidePath(const char* path) {
    std::u16string out;
    if (!path)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    while (*p) {
        const unsigned c = *p;
        if (c >= 0xE0 && c < 0xF0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            out.push_back(
                static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
            p += 3;
        } else if (c >= 0xC2 && c < 0xE0 && (p[1] & 0xC0) == 0x80) {
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else {
            out.push_back(static_cast<char16_t>(c));
            ++p;
        }
    }
    return out;
}

int KTUnitFileExists(CKTUsbFile* unit, const std::u16string& path) {
    // A file counts as existing when it can be opened for reading. The handle is closed again as
    // soon as the call returns.
    CWideHandle handle(unit, unit->ed_rb_wfopen(path.c_str()));
    return handle.Get() >= 0 ? 1 : 0;
}

int KTReadUnitFile(CKTUsbFile* unit, const std::u16string& path, std::vector<BYTE>& out,
                   DWORD maxBytes) {
    out.clear();
    if (!KTUnitFileExists(unit, path)) {
        // A save that stopped between its two renames left the previous copy here.
        const std::u16string old = path + kOldSuffix;
        // If the .old copy cannot be moved back, the file is reported missing and .old is left
        // where it is.
        if (!KTUnitFileExists(unit, old) || !unit->ed_wfmove(old.c_str(), path.c_str()))
            return KT_READFILE_MISSING;
    }
    CWideHandle handle(unit, unit->ed_rb_wfopen(path.c_str()));
    if (handle.Get() < 0)
        return KT_READFILE_MISSING;
    // The size comes from seeking to the end. The handle must then rewind to offset 0 before the
    // bytes are read.
    const int size = unit->ed_wfseek(handle.Get(), 0, 2);
    if (size < 0 || static_cast<DWORD>(size) > maxBytes || unit->ed_wfseek(handle.Get(), 0, 0) != 0)
        return KT_READFILE_BAD;
    out.resize(static_cast<std::size_t>(size));
    if (size > 0 && unit->ed_wfread(handle.Get(), out.data(), static_cast<DWORD>(size)) != size) {
        // A short read leaves out empty, so a caller never sees part of a file.
        out.clear();
        return KT_READFILE_BAD;
    }
    return KT_READFILE_OK;
}

std::u16string KTKeepUnitFileAside(CKTUsbFile* unit, const std::u16string& path) {
    // Tries path plus ".bad", then ".bad2" up to ".bad9", and uses the first name not in use.
    // Example: when x.bad and x.bad2 exist, x moves to x.bad3. The call returns an empty string
    // when all nine names are taken or the move fails.
    for (int n = 1; n <= 9; ++n) {
        std::u16string name = path + u".bad";
        if (n > 1)
            name.push_back(static_cast<char16_t>(u'0' + n));
        if (KTUnitFileExists(unit, name))
            continue;
        return unit->ed_wfmove(path.c_str(), name.c_str()) ? name : std::u16string();
    }
    return {};
}

int KTSaveUnitFile(CKTUsbFile* unit, const std::u16string& path, const std::vector<BYTE>& bytes,
                   bool keepAside, std::u16string* keptAs) {
    const std::u16string fresh = path + kNewSuffix;
    const std::u16string old = path + kOldSuffix;
    // Clears a .new file left behind by an earlier save that stopped partway.
    unit->ed_wfdelete(fresh.c_str());
    {
        CWideHandle handle(unit, unit->ed_wb_wfopen(fresh.c_str()));
        if (handle.Get() < 0)
            return 0;
        const DWORD length = static_cast<DWORD>(bytes.size());
        // An empty vector writes no bytes and counts as fully written.
        bool whole = length == 0 || unit->ed_wfwrite(handle.Get(), bytes.data(), length) ==
                                        static_cast<int>(length);
        // The reader trusts nothing past the length it wrote: a file that held more
        // (the unit kept an old tail) is not taken.
        whole = whole && unit->ed_wfseek(handle.Get(), 0, 2) == static_cast<int>(length);
        // The .new file is closed before it is renamed.
        handle.Close();
        if (!whole) {
            unit->ed_wfdelete(fresh.c_str());
            return 0;
        }
    }
    bool hadFile = KTUnitFileExists(unit, path) != 0;
    if (hadFile) {
        if (keepAside) {
            const std::u16string kept = KTKeepUnitFileAside(unit, path);
            if (kept.empty()) {
                unit->ed_wfdelete(fresh.c_str());
                return 0;
            }
            if (keptAs)
                *keptAs = kept;
            // The previous copy now lives under its .bad name. Clearing the flag keeps the failure
            // path from restoring .old and keeps the success path from deleting it.
            hadFile = false;
        } else {
            // Any stale .old copy is deleted so the current file can take that name.
            unit->ed_wfdelete(old.c_str());
            if (!unit->ed_wfmove(path.c_str(), old.c_str())) {
                unit->ed_wfdelete(fresh.c_str());
                return 0;
            }
        }
    }
    if (!unit->ed_wfmove(fresh.c_str(), path.c_str())) {
        // The previous copy is moved back from .old, so a failed save leaves the file as it was.
        if (hadFile)
            unit->ed_wfmove(old.c_str(), path.c_str());
        unit->ed_wfdelete(fresh.c_str());
        return 0;
    }
    // .old is deleted only once the new copy holds the name. A stop before this step leaves both
    // files, and the reader uses the one at path.
    if (hadFile)
        unit->ed_wfdelete(old.c_str());
    return 1;
}
