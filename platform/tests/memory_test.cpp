// Virtual memory regions: zeroed, writable, aligned for large pages, released whole.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace plat;

// Each size runs with and without MEM_LARGE_PAGES: a single byte, three pages plus 7 bytes (12295)
// and 5 MiB (5 << 20).
TEST(PlatformMemory, RegionsAreZeroedWritableAndReleasedWhole) {
    constexpr DWORD kType = MEM_RESERVE | MEM_COMMIT;
    for (const std::size_t size :
         {std::size_t(1), std::size_t(4096 * 3 + 7), std::size_t(5) << 20}) {
        for (const DWORD type : {kType, kType | MEM_LARGE_PAGES}) {
            auto* p = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, type, PAGE_READWRITE));
            ASSERT_NE(p, nullptr) << size;
            // A new region reads zero at both its first and last byte, so the whole requested
            // length is committed.
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[size - 1], 0);
            std::memset(p, 0xA5, size);
            EXPECT_EQ(p[size / 2], 0xA5);
            // Alignment is checked only for large-page requests of at least 2 MiB, which here
            // means only the 5 MiB case; that region must start on a 2 MiB boundary.
            if ((type & MEM_LARGE_PAGES) && size >= (std::size_t(2) << 20)) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t(2) << 20), 0u);
            }
            // A release with a nonzero size fails and leaves the region in place, so the next call
            // can still release it.
            EXPECT_EQ(VirtualFree(p, 4096, MEM_RELEASE), FALSE_); // only whole regions
            EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE_);
            EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), FALSE_); // already released
        }
    }
}

// Each request breaks a rule: zero size, a fixed address (a stack variable's), MEM_COMMIT without
// MEM_RESERVE, a protection other than PAGE_READWRITE, and a large-page size that cannot be met.
// Freeing null, or an address that was never allocated, fails.
TEST(PlatformMemory, RefusesWhatItDoesNotDo) {
    constexpr DWORD kType = MEM_RESERVE | MEM_COMMIT;
    int local = 0;
    EXPECT_EQ(VirtualAlloc(nullptr, 0, kType, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(&local, 4096, kType, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, kType, 0x02), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX, kType | MEM_LARGE_PAGES, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualFree(nullptr, 0, MEM_RELEASE), FALSE_);
    EXPECT_EQ(VirtualFree(&local, 0, MEM_RELEASE), FALSE_);
}
