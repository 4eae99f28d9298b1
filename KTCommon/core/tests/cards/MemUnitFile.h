// An in-memory unit for the tests of the history, word collection and user
// dictionaries: the wide-file commands, the folder listing and the SD-card
// state of the unit file object over a map of paths to bytes. A write can be
// made to fail after a number of bytes, raising the soft exception the way a
// lost unit does.
#pragma once

#include "KTCommon/KTSoftException.h"
#include "KTCommon/KTUsbFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class CMemUnitFile : public CKTUsbFile {
public:
    using Bytes = std::vector<BYTE>;
    std::map<std::u16string, Bytes> files;
    BYTE sdCard = 0;
    long long failWriteAfter = -1; // bytes written before the unit is "lost"; -1 never
    // Counts successful renames only. A refused move leaves it unchanged.
    int moves = 0;

    // Per-handle state: the file's path in the map, the byte position, and whether it was opened
    // for writing.
    struct THandle {
        std::u16string path;
        long long pos = 0;
        bool write = false;
    };
    std::map<int, THandle> open;
    // Handles start at 3 and are never reused, so -1 is free to mean failure.
    int nextHandle = 3;

    bool Has(const std::u16string& p) const { return files.count(p) != 0; }

    int ed_rb_wfopen(const WCHAR* name) override {
        // Opening for reading fails with -1 on a null name or a path that is not in the map.
        if (!name || !files.count(name))
            return -1;
        open[nextHandle] = {name, 0, false};
        return nextHandle++;
    }
    int ed_wb_wfopen(const WCHAR* name) override {
        if (!name || !name[0])
            return -1;
        // Opening for writing empties or creates the file at once. A write that fails later
        // therefore leaves only the bytes written so far under this path.
        files[name].clear();
        open[nextHandle] = {name, 0, true};
        return nextHandle++;
    }
    int ed_wfclose(int h) override { return open.erase(h) ? 1 : 0; }
    int ed_wfread(int h, void* buffer, DWORD length) override {
        auto it = open.find(h);
        if (it == open.end())
            return 0;
        const Bytes& f = files[it->second.path];
        // n is clamped to what is left. With size 8, pos 5 and length 10, n is 3. A position past
        // the end would give a negative value, which becomes 0.
        const long long n = std::max<long long>(
            0, std::min<long long>(length, static_cast<long long>(f.size()) - it->second.pos));
        // A read at the end of a file counts as a lost unit, as on the real unit file object.
        if (n == 0 && length > 0)
            throw CKTSoftException(SOFTEXCEPTION_READWRITE);
        if (n > 0)
            std::memcpy(buffer, f.data() + it->second.pos, static_cast<std::size_t>(n));
        it->second.pos += n;
        return static_cast<int>(n);
    }
    int ed_wfwrite(int h, const void* data, DWORD length) override {
        auto it = open.find(h);
        if (it == open.end())
            return 0;
        Bytes& f = files[it->second.path];
        DWORD n = length;
        bool lose = false;
        // With failWriteAfter at 999 and a length of 3000, 999 bytes are written and then the soft
        // exception is thrown. The budget is then 0, so any later write of one byte or more writes
        // nothing and throws.
        if (failWriteAfter >= 0 && static_cast<long long>(length) > failWriteAfter) {
            n = static_cast<DWORD>(failWriteAfter);
            lose = true;
        }
        // Grows the file to cover the write. A position past the end leaves zero bytes in the gap.
        if (static_cast<long long>(f.size()) < it->second.pos + n)
            f.resize(static_cast<std::size_t>(it->second.pos + n));
        if (n > 0)
            std::memcpy(f.data() + it->second.pos, data, n);
        it->second.pos += n;
        // The budget is shared across every handle and every write until it is reset to -1.
        if (failWriteAfter >= 0)
            failWriteAfter -= n;
        if (lose)
            throw CKTSoftException(SOFTEXCEPTION_READWRITE);
        return static_cast<int>(n);
    }
    int ed_wfseek(int h, LONG offset, DWORD origin) override {
        auto it = open.find(h);
        if (it == open.end())
            return -1;
        // Origin 0 counts from the start, 1 from the current position, and any other value from
        // the file's end.
        const long long base = origin == 0 ? 0
                               : origin == 1
                                   ? it->second.pos
                                   : static_cast<long long>(files[it->second.path].size());
        it->second.pos = base + offset;
        return static_cast<int>(it->second.pos);
    }
    // Tell is a seek of 0 from the current position.
    int ed_wftell(int h) override { return ed_wfseek(h, 0, 1); }
    int ed_wfdelete(const WCHAR* name) override { return files.erase(name) ? 1 : 0; }
    int ed_wfmove(const WCHAR* from, const WCHAR* to) override {
        // A rename fails with 0 if the source is missing or the target already exists. An existing
        // file is never overwritten.
        if (!files.count(from) || files.count(to))
            return 0;
        ++moves;
        files[to] = std::move(files[from]);
        files.erase(from);
        return 1;
    }
    BYTE ExistSDCard() override { return sdCard; }

    // Folder listings: every path below the folder (one level), folders included.
    std::vector<std::pair<std::u16string, DWORD>> listing;
    // The pattern must end in "*.*". Removing those three characters leaves the folder prefix. A
    // file directly below the folder is listed with attribute 0x20. A deeper path gives its first
    // folder name with 0x10, once only. For example, "/u/a.usr" and "/u/x/y" under "/u/" give
    // "a.usr" and "x".
    int ed_FindFirstFile(const WCHAR* pattern, WIN32_FIND_DATAW* data) override {
        std::u16string folder(pattern);
        folder.resize(folder.size() - 3); // "*.*"
        std::vector<std::pair<std::u16string, DWORD>> names;
        for (const auto& [path, bytes] : files) {
            if (path.rfind(folder, 0) != 0)
                continue;
            const std::u16string rest = path.substr(folder.size());
            const auto slash = rest.find(u'/');
            std::pair<std::u16string, DWORD> entry{rest.substr(0, slash),
                                                   slash == std::u16string::npos ? 0x20u : 0x10u};
            if (std::find(names.begin(), names.end(), entry) == names.end())
                names.push_back(entry);
        }
        if (names.empty())
            return -1;
        // Each listing and its position are kept for good. The handle is the listing's index plus
        // one, and ed_FindClose releases nothing.
        listings.push_back(names);
        positions.push_back(0);
        Fill(names[0], data);
        return static_cast<int>(listings.size());
    }
    int ed_FindNextFile(int h, WIN32_FIND_DATAW* data) override {
        auto& names = listings[static_cast<std::size_t>(h - 1)];
        std::size_t& at = positions[static_cast<std::size_t>(h - 1)];
        // The position advances before the check, so each call after the first returns the next
        // name, and 0 once all names are used.
        if (++at >= names.size())
            return 0;
        Fill(names[at], data);
        return 1;
    }
    int ed_FindClose(int) override { return 1; }

private:
    static void Fill(const std::pair<std::u16string, DWORD>& entry, WIN32_FIND_DATAW* data) {
        *data = WIN32_FIND_DATAW{};
        data->dwFileAttributes = entry.second;
        // Copies at most 259 characters. The structure was zeroed first, so the name stays
        // terminated.
        std::copy(entry.first.begin(),
                  entry.first.begin() + std::min<std::size_t>(entry.first.size(), 259),
                  data->cFileName);
    }
    std::vector<std::vector<std::pair<std::u16string, DWORD>>> listings;
    std::vector<std::size_t> positions;
};
