// Virtual memory: anonymous private mappings. A region asked for with
// MEM_LARGE_PAGES is aligned to the large page size and advised to be backed
// by large pages, so that filling it costs one fault per 2 MiB instead of one
// per 4 KiB; the extra room of the alignment is returned to the system at once.
#include "platform/memory.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <sys/mman.h>

namespace plat {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

/// The length of each region, for VirtualFree (which is given none).
std::mutex g_regionsLock;
std::unordered_map<void*, std::size_t>& Regions() {
    static auto* regions = new std::unordered_map<void*, std::size_t>; // outlives static teardown
    return *regions;
}

} // namespace

void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect) {
    constexpr DWORD kKnown = MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES;
    if (address != nullptr || size == 0 || protect != PAGE_READWRITE ||
        (allocationType & ~kKnown) != 0 ||
        (allocationType & (MEM_RESERVE | MEM_COMMIT)) != (MEM_RESERVE | MEM_COMMIT))
        return nullptr;
    const bool large = (allocationType & MEM_LARGE_PAGES) != 0 && size >= kLargePage;
    const std::size_t extra = large ? kLargePage : 0;
    if (size > SIZE_MAX - extra)
        return nullptr;
    void* map =
        mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<std::uint8_t*>(map);
    if (large) {
        // Keeps the aligned part and unmaps the rest on both sides.
        const auto at = reinterpret_cast<std::uintptr_t>(base);
        const std::size_t lead = (kLargePage - at % kLargePage) % kLargePage;
        if (lead > 0)
            munmap(base, lead);
        if (extra - lead > 0)
            munmap(base + lead + size, extra - lead);
        base += lead;
        madvise(base, size, MADV_HUGEPAGE); // only advice: ordinary pages without it
    }
    std::lock_guard lock(g_regionsLock);
    Regions()[base] = size;
    return base;
}

BOOL VirtualFree(void* address, std::size_t size, DWORD freeType) {
    if (address == nullptr || size != 0 || freeType != MEM_RELEASE)
        return FALSE_;
    std::size_t length = 0;
    {
        std::lock_guard lock(g_regionsLock);
        auto it = Regions().find(address);
        if (it == Regions().end())
            return FALSE_;
        length = it->second;
        Regions().erase(it);
    }
    return munmap(address, length) == 0 ? TRUE_ : FALSE_;
}

} // namespace plat
