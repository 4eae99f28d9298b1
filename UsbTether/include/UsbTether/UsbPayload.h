// The two-path payload of the wide copy and move commands.
//
// Layout (little-endian, offsets from the start of the payload):
//   u32 offset of the first path      (12 for copy, 8 for move)
//   u32 offset of the second path
//   u32 offset of the value           (copy only)
//   first path, UTF-16 with its terminator
//   second path at the next multiple of 4, UTF-16 with its terminator
//   u32 value at the next multiple of 4 (copy only)
// The payload ends right after the value (copy) or after the second path's
// terminator (move, no padding). Payloads longer than kMaxPathPayload are not sent.
// The builder is used by the transport, the reader by the unit emulator.
#pragma once

#include "UsbTether/UsbProtocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace usb {

/// Argument counts carried in byte 8 of the command block.
inline constexpr BYTE kCopyArgCount = 3;
inline constexpr BYTE kMoveArgCount = 2;

inline constexpr std::uint64_t AlignUp4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

/// Number of UTF-16 units before the terminator, counting at most limit + 1
/// units (enough to tell that a text is longer than limit).
inline std::size_t BoundedUnits(const WCHAR* text, std::size_t limit) {
    std::size_t n = 0;
    while (n <= limit && text[n] != 0)
        ++n;
    return n;
}

/// Length of the two-path payload for paths of units1 and units2 UTF-16 units
/// (without terminators); withValue selects the copy layout.
inline std::uint64_t TwoPathPayloadLength(std::uint64_t units1, std::uint64_t units2,
                                          bool withValue) {
    const std::uint64_t first = withValue ? 12 : 8;
    const std::uint64_t second = AlignUp4(first + 2 * units1 + 2);
    const std::uint64_t end = second + 2 * units2 + 2;
    return withValue ? AlignUp4(end) + 4 : end;
}

/// Builds the payload into out (cleared first). Returns false, leaving out
/// empty, when a path is empty or the payload would be longer than kMaxPathPayload.
inline bool BuildTwoPathPayload(const WCHAR* path1, const WCHAR* path2, bool withValue, DWORD value,
                                std::vector<BYTE>& out) {
    out.clear();
    if (!path1 || !path2 || !path1[0] || !path2[0])
        return false;
    const std::size_t units1 = BoundedUnits(path1, kMaxPathPayload);
    const std::size_t units2 = BoundedUnits(path2, kMaxPathPayload);
    const std::uint64_t length = TwoPathPayloadLength(units1, units2, withValue);
    if (length > kMaxPathPayload)
        return false;
    const std::size_t first = withValue ? 12 : 8;
    const std::size_t second = static_cast<std::size_t>(AlignUp4(first + 2 * units1 + 2));
    const std::size_t valueAt = static_cast<std::size_t>(AlignUp4(second + 2 * units2 + 2));
    out.assign(static_cast<std::size_t>(length), 0);
    PutU32(&out[0], static_cast<DWORD>(first));
    PutU32(&out[4], static_cast<DWORD>(second));
    if (withValue)
        PutU32(&out[8], static_cast<DWORD>(valueAt));
    for (std::size_t i = 0; i < units1; ++i)
        PutU16(&out[first + 2 * i], path1[i]);
    for (std::size_t i = 0; i < units2; ++i)
        PutU16(&out[second + 2 * i], path2[i]);
    if (withValue)
        PutU32(&out[valueAt], value);
    return true;
}

/// A two-path payload as read back by the unit.
struct TTwoPathPayload {
    std::u16string path1;
    std::u16string path2;
    DWORD value = 0;
};

/// Reads a payload of n bytes (withValue: the copy layout). Every offset is
/// checked against n and every path must end with its terminator inside the
/// payload; nullopt when anything is out of bounds.
inline std::optional<TTwoPathPayload> ParseTwoPathPayload(const BYTE* data, std::size_t n,
                                                          bool withValue) {
    const std::size_t header = withValue ? 12 : 8;
    if (!data || n < header || n > kMaxPathPayload)
        return std::nullopt;
    auto readPath = [&](DWORD at, std::u16string& path) {
        if (at < header || at >= n)
            return false;
        for (std::size_t p = at; p + 1 < n; p += 2) {
            const WCHAR unit = GetU16(data + p);
            if (unit == 0)
                return true;
            path.push_back(unit);
        }
        return false;
    };
    TTwoPathPayload payload;
    if (!readPath(GetU32(data), payload.path1) || !readPath(GetU32(data + 4), payload.path2))
        return std::nullopt;
    if (withValue) {
        const DWORD at = GetU32(data + 8);
        if (at < header || at > n || n - at < 4)
            return std::nullopt;
        payload.value = GetU32(data + at);
    }
    return payload;
}

} // namespace usb
