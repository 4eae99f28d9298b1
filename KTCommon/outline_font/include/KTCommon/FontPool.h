// The outline font engine's memory pool and its fixed-point helpers.
//
// The engine never calls the system allocator: everything it keeps is carved
// at open time out of one caller-given block by a bump allocator that cannot
// free. Scratch areas borrow the free end for one glyph and give it back.
// Transforms use 10-bit fractions (1024 = 1.0); outline points are device
// pixels with 8 fraction bits (ONE_PIXEL = 256).
#pragma once

#include <cstdint>

/// One entry of the pool's allocation log (diagnostic only).
struct TPoolLogEntry {
    std::uint32_t address; // offset of the block from the pool base
    std::uint32_t size;
    std::uint16_t tag;
};

/// Pool header: part of the engine context.
struct TPoolHeader {
    std::uint8_t* base = nullptr; // first usable byte (multiple of 4, at least 1 byte in)
    std::uint32_t size = 0;       // usable bytes
    std::uint8_t* next = nullptr; // next free byte
    std::uint32_t free = 0;       // bytes left
    std::uint32_t spare[2] = {0, 0};
    std::uint32_t count = 0; // allocations made, the pool itself counting as the first
    TPoolLogEntry log[19] = {};
};

// Allocation tags.
enum TPoolTag : std::uint16_t {
    kPoolTagPool = 1,
    kPoolTagFaceIds = 2,
    kPoolTagScanWork = 4,
    kPoolTagFaceDesc = 5,
    kPoolTagFaceRecord = 6,
    kPoolTagComponents = 7,
    kPoolTagWeightGroups = 8,
    kPoolTagRecordBuffer = 9,
    kPoolTagStrokeInterp = 12,
    kPoolTagStrokeOutline = 13,
    kPoolTagStrokeProgram = 14,
    kPoolTagStrokeCache = 15,
    kPoolTagPatchBuffer = 16,
    kPoolTagHintProgram = 17,
    kPoolTagHintValues = 18,
    kPoolTagHintRecord = 19,
};

/// Sets the pool up over the caller's memory: the base is the first multiple of 4
/// above memory (at least 1 byte in); the size shrinks by the bytes skipped.
void PoolInit(TPoolHeader* pool, void* memory, std::uint32_t size);
/// Carves a zero-filled-at-open block of size bytes (rounded up to 4); null when
/// size is not below the bytes left.
void* PoolAlloc(TPoolHeader* pool, std::uint32_t size, std::uint16_t tag);

/// PoolAlloc for records that hold pointers: the block starts on a multiple of 8
/// (4 bytes more are taken when needed).
void* PoolAllocRecord(TPoolHeader* pool, std::uint32_t size, std::uint16_t tag);

/// A borrowed scratch area at the pool's free end; given back by PoolGiveBack.
struct TPoolMark {
    std::uint8_t* next;
    std::uint32_t free;
};
/// Borrows size bytes (rounded up to 4) without logging; null when size is not
/// below the bytes left (the pool is then untouched).
void* PoolBorrow(TPoolHeader* pool, std::uint32_t size, TPoolMark* mark);
/// Gives a borrowed area back.
void PoolGiveBack(TPoolHeader* pool, const TPoolMark& mark);

// ---- fixed point ---------------------------------------------------------

constexpr std::int32_t FIX10_ONE = 1024;     // 1.0 with a 10-bit fraction
constexpr std::int32_t OBLIQUE_SHEAR = -255; // x shear of the synthetic oblique
constexpr std::int32_t ONE_PIXEL = 256;      // device coordinates: 24.8
constexpr int PIXEL_BITS = 8;
/// Whole pixels of a 24.8 value (floor).
constexpr std::int32_t TRUNC(std::int32_t v) {
    return v >> PIXEL_BITS;
}
/// Fraction of a 24.8 value, 0-255.
constexpr std::int32_t FRACT(std::int32_t v) {
    return v & (ONE_PIXEL - 1);
}
/// Whole pixels to 24.8.
constexpr std::int32_t UPSCALE(std::int32_t v) {
    return v * ONE_PIXEL;
}
/// 24.8 rounded to the nearest whole pixel.
constexpr std::int32_t ROUND(std::int32_t v) {
    return (v + ONE_PIXEL / 2) >> PIXEL_BITS;
}
/// 8.8 weight value of a weight byte.
constexpr std::int32_t WEIGHT88(std::int32_t byte) {
    return byte * 256;
}

/// Sign-and-magnitude multiply with a 10-bit fraction, kept to 16 bits.
std::int16_t FixMul10(std::int16_t a, std::int16_t b);
/// The same with 32-bit operands and a 64-bit product.
std::int32_t FixMul10Wide(std::int32_t a, std::int32_t b);
/// The same with a 64-bit first operand and result (|a| below 2^52).
std::int64_t FixMul10Long(std::int64_t a, std::int32_t b);
/// A 64-bit coordinate held to the 32-bit range.
constexpr std::int32_t Clamp32(std::int64_t v) {
    return std::int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
/// x' = mul(y, m1) + mul(x, m0); y' = mul(x, m2) + mul(y, m3) (16-bit values).
void FixTransform10(std::int16_t* x, std::int16_t* y, const std::int16_t matrix[4]);
/// The same with 32-bit values.
void FixTransform10Wide(std::int32_t* x, std::int32_t* y, const std::int32_t matrix[4]);
