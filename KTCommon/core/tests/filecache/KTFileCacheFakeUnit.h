// Test helpers of the block-cache suites: a unit file object with its files
// in memory, and the expected content of those files.
//
// CFakeUnitFile answers the calls the cache makes (narrow and wide opens,
// seeks, page reads and wide reads), counts them, records which pages were
// read, and can fail page reads either as the transport wrappers do (a soft
// exception raised through the project) or with a plain negative result, and
// wide reads as their wrapper does. It is safe to call from several threads.
#pragma once

#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/// Byte i of test file `seed`: a mix that differs between files and between
/// blocks, so a block of the wrong file or at the wrong place shows.
inline BYTE ExpectedByte(unsigned seed, DWORD i) {
    DWORD x = i * 2654435761u + seed * 40503u + (i >> 9) * 977u;
    x ^= x >> 13;
    return static_cast<BYTE>(x ^ (x >> 7));
}

inline std::vector<BYTE> MakeContent(unsigned seed, std::size_t size) {
    std::vector<BYTE> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = ExpectedByte(seed, static_cast<DWORD>(i));
    return data;
}

class CFakeUnitFile : public CKTUsbFile {
public:
    explicit CFakeUnitFile(CKTProject* project) : m_pProject(project) {}

    void PutNarrow(const std::string& name, std::vector<BYTE> data) {
        std::lock_guard lock(m_mutex);
        m_narrow[name] = std::move(data);
    }
    void PutWide(const std::u16string& name, std::vector<BYTE> data) {
        std::lock_guard lock(m_mutex);
        m_wide[name] = std::move(data);
    }
    /// Byte offsets of the pages read so far (ReadPhySect), in order.
    std::vector<DWORD> Pages() {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }
    void ClearPages() {
        std::lock_guard lock(m_mutex);
        m_pages.clear();
    }
    int OpenHandles() {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_open.size());
    }

    std::atomic<int> opens{0}, closes{0}, pageReads{0}, wideReads{0};
    std::atomic<int> raisePageReads{0}; // the next N page reads raise 0xE0000003
    std::atomic<int> failPageReads{0};  // the next N page reads return -1
    std::atomic<int> raiseWideReads{0}; // the next N wide reads raise 0xE0000002
    /// Called at every page read (before it is answered), on the reading thread.
    std::function<void()> onPageRead;
    /// Called at every wide read (before it is answered), on the reading thread.
    std::function<void()> onWideRead;

    int ed_rb_open(const char* name) override {
        std::lock_guard lock(m_mutex);
        auto it = m_narrow.find(name ? name : "");
        if (it == m_narrow.end())
            return -1;
        ++opens;
        m_open[m_nextHandle] = {&it->second, 0};
        return m_nextHandle++;
    }
    int ed_rb_wfopen(const WCHAR* name) override {
        std::lock_guard lock(m_mutex);
        auto it = m_wide.find(name ? std::u16string(name) : std::u16string());
        if (it == m_wide.end())
            return -1;
        ++opens;
        m_open[m_nextHandle] = {&it->second, 0};
        return m_nextHandle++;
    }
    int ed_seek(int handle, LONG offset, int origin) override {
        return Seek(handle, offset, origin);
    }
    int ed_wfseek(int handle, LONG offset, DWORD origin) override {
        return Seek(handle, offset, static_cast<int>(origin));
    }
    int ed_close(int handle) override { return Close(handle); }
    int ed_wfclose(int handle) override { return Close(handle); }
    int ed_wfread(int handle, void* buffer, DWORD length) override {
        if (onWideRead)
            onWideRead();
        if (raiseWideReads.load() > 0) {
            --raiseWideReads;
            m_pProject->RaiseSoftException(0xE0000002);
        }
        std::lock_guard lock(m_mutex);
        auto it = m_open.find(handle);
        if (it == m_open.end())
            return -1;
        ++wideReads;
        const auto& data = *it->second.data;
        const long long pos = it->second.pos;
        const DWORD n = pos >= static_cast<long long>(data.size())
                            ? 0
                            : static_cast<DWORD>(std::min<long long>(
                                  length, static_cast<long long>(data.size()) - pos));
        std::memcpy(buffer, data.data() + pos, n);
        it->second.pos += n;
        return static_cast<int>(n);
    }
    int ReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d) override {
        if (onPageRead)
            onPageRead();
        ++pageReads;
        if (raisePageReads.load() > 0) {
            --raisePageReads;
            m_pProject->RaiseSoftException(0xE0000003);
        }
        if (failPageReads.load() > 0) {
            --failPageReads;
            return -1;
        }
        const DWORD offset = (static_cast<DWORD>(a) << 28) | (static_cast<DWORD>(c) << 20) |
                             (static_cast<DWORD>(d) << 12);
        std::lock_guard lock(m_mutex);
        auto it = m_open.find(b);
        if (it == m_open.end() || count != 8)
            return -1;
        m_pages.push_back(offset);
        const auto& data = *it->second.data;
        BYTE* out = static_cast<BYTE*>(buffer);
        std::memset(out, 0, 4096);
        if (offset < data.size())
            std::memcpy(out, data.data() + offset,
                        std::min<std::size_t>(4096, data.size() - offset));
        return 4096;
    }

private:
    struct TOpen {
        std::vector<BYTE>* data;
        long long pos;
    };
    int Seek(int handle, LONG offset, int origin) {
        std::lock_guard lock(m_mutex);
        auto it = m_open.find(handle);
        if (it == m_open.end())
            return -1;
        const long long base = origin == 0   ? 0
                               : origin == 1 ? it->second.pos
                                             : static_cast<long long>(it->second.data->size());
        it->second.pos = base + offset;
        return static_cast<int>(it->second.pos);
    }
    int Close(int handle) {
        std::lock_guard lock(m_mutex);
        if (m_open.erase(handle) == 0)
            return -1;
        ++closes;
        return 0;
    }

    CKTProject* m_pProject;
    std::mutex m_mutex;
    std::map<std::string, std::vector<BYTE>> m_narrow;
    std::map<std::u16string, std::vector<BYTE>> m_wide;
    std::map<int, TOpen> m_open;
    int m_nextHandle = 5;
    std::vector<DWORD> m_pages;
};
