// The outline font engine's bump allocator and 10-bit fixed-point helpers.
#include "KTCommon/FontPool.h"

#include <cstdint>
#include <cstdlib>

namespace {
// Example: 5 becomes 8, while 8 stays 8.
constexpr std::uint32_t RoundUp4(std::uint32_t v) {
    return (v + 3u) & ~3u;
}
} // namespace

// The base is moved up to a 4-byte boundary by skipping 1 to 4 bytes, so an already aligned
// address still loses 4. With null memory or no room past the skip, the pool keeps the zero sizes
// of the reset, so every allocation fails. Log entry 0 covers the whole usable pool.
void PoolInit(TPoolHeader* pool, void* memory, std::uint32_t size) {
    *pool = TPoolHeader{};
    auto* raw = static_cast<std::uint8_t*>(memory);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
    const std::uint32_t skip = std::uint32_t(4 - (address & 3)); // 1-4: always at least 1 in
    if (raw == nullptr || size <= skip) {
        pool->count = 1;
        return;
    }
    pool->base = raw + skip;
    pool->size = size - skip;
    pool->next = pool->base;
    pool->free = pool->size;
    pool->count = 1;
    pool->log[0] = {0, pool->size, kPoolTagPool};
}

// Blocks come out in order from next and stay 4-aligned because the base is aligned and sizes are
// rounded. A request equal to free is refused. The log only gets entries while count is below 19,
// but count keeps growing.
void* PoolAlloc(TPoolHeader* pool, std::uint32_t size, std::uint16_t tag) {
    // The rounded size is tested too, so that a pool whose usable size is not a
    // multiple of 4 still keeps every block inside it.
    if (size >= pool->free || RoundUp4(size) > pool->free)
        return nullptr;
    const std::uint32_t rounded = RoundUp4(size);
    std::uint8_t* block = pool->next;
    pool->free -= rounded;
    pool->next += rounded;
    if (pool->count + 1 < 20) {
        pool->log[pool->count] = {std::uint32_t(block - pool->base), rounded, tag};
    }
    ++pool->count;
    return block;
}

// The 4 extra bytes let a 4-aligned block that is not 8-aligned move up 4 bytes onto an 8-byte
// boundary.
void* PoolAllocRecord(TPoolHeader* pool, std::uint32_t size, std::uint16_t tag) {
    auto* block = static_cast<std::uint8_t*>(PoolAlloc(pool, size + 4, tag));
    if (block == nullptr)
        return nullptr;
    return reinterpret_cast<std::uintptr_t>(block) % 8 != 0 ? block + 4 : block;
}

// Nothing is logged. PoolGiveBack with this mark restores next and free, releasing this area and
// anything allocated after it.
void* PoolBorrow(TPoolHeader* pool, std::uint32_t size, TPoolMark* mark) {
    if (size >= pool->free || RoundUp4(size) > pool->free)
        return nullptr;
    mark->next = pool->next;
    mark->free = pool->free;
    void* area = pool->next;
    pool->next += RoundUp4(size);
    pool->free -= RoundUp4(size);
    return area;
}

void PoolGiveBack(TPoolHeader* pool, const TPoolMark& mark) {
    pool->next = mark.next;
    pool->free = mark.free;
}

// Fixed point with 10 fractional bits, rounded on the magnitudes before the sign is put back.
// Example: 1536 × 512 = 786432, plus 512, shifted right 10 gives 768.
std::int16_t FixMul10(std::int16_t a, std::int16_t b) {
    const std::int32_t m = (std::abs(std::int32_t(a)) * std::abs(std::int32_t(b)) + 512) >> 10;
    return std::int16_t((a < 0) != (b < 0) ? -m : m);
}

std::int32_t FixMul10Wide(std::int32_t a, std::int32_t b) {
    const std::int64_t m = (std::llabs(std::int64_t(a)) * std::llabs(std::int64_t(b)) + 512) >> 10;
    return std::int32_t((a < 0) != (b < 0) ? -m : m);
}

std::int64_t FixMul10Long(std::int64_t a, std::int32_t b) {
    const std::int64_t m = (std::llabs(a) * std::llabs(std::int64_t(b)) + 512) >> 10;
    return (a < 0) != (b < 0) ? -m : m;
}

// The computation is x' = m0·x + m1·y and y' = m2·x + m3·y. Both inputs are saved first because x
// is overwritten before y is computed.
void FixTransform10(std::int16_t* x, std::int16_t* y, const std::int16_t matrix[4]) {
    const std::int16_t ox = *x, oy = *y;
    *x = std::int16_t(FixMul10(oy, matrix[1]) + FixMul10(ox, matrix[0]));
    *y = std::int16_t(FixMul10(ox, matrix[2]) + FixMul10(oy, matrix[3]));
}

void FixTransform10Wide(std::int32_t* x, std::int32_t* y, const std::int32_t matrix[4]) {
    const std::int32_t ox = *x, oy = *y;
    *x = FixMul10Wide(oy, matrix[1]) + FixMul10Wide(ox, matrix[0]);
    *y = FixMul10Wide(ox, matrix[2]) + FixMul10Wide(oy, matrix[3]);
}
