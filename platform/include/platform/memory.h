// Virtual memory of the platform layer: large regions that take memory only
// where they are written.
#pragma once

#include "platform/types.h"

#include <cstddef>

namespace plat {

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_RELEASE = 0x00008000;
/// Asks for large pages where the system offers them; without them the region
/// has ordinary pages (it never fails for want of large pages).
constexpr DWORD MEM_LARGE_PAGES = 0x20000000;
constexpr DWORD PAGE_READWRITE = 0x04;

/// A new zeroed read-write region of size bytes (address must be null and the
/// type MEM_RESERVE | MEM_COMMIT, optionally with MEM_LARGE_PAGES); its pages
/// take memory when first written. Null on failure.
void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect);
/// Releases a whole region made by VirtualAlloc (size 0, MEM_RELEASE).
BOOL VirtualFree(void* address, std::size_t size, DWORD freeType);

} // namespace plat
