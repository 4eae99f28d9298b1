// Layout of the unit's configuration file "edData/MI/ProjUnit.bin" and of the
// PC-side card container "AllCard.dat", shared by the engine's profile reader
// (reader above) and the configuration writer in tools/ (builder below).
//
// The configuration file is UTF-16LE INI text, stored scrambled. The reader
// takes it in chunks of 16384 bytes and unscrambles each chunk in place with a
// keyed byte stream that depends only on the chunk's file offset and on each
// byte's index within the chunk, never on the data:
//   - a 4-byte state is seeded from (chunk offset + kProfileMixAddend), little-
//     endian, and a byte-wide step counter from (offset & 7) + kProfileMixStepStart;
//   - the 45-character key text is folded into the state in four passes: in
//     pass k every key character c does state[k] += c + step; step += 1;
//     state[step & 3] += step;
//   - then byte i of the chunk is XORed with state[i & 3], after which
//     state[i & 3] += (i & 0xFF) + step and step += ProfileMixStepAmount(i).
// XOR makes the routine its own inverse. Since a full chunk is cut after its
// last line end and the next chunk starts right there (at a new offset, so
// with a new key stream), a writer must scramble exactly the chunks that the
// reader cuts from the plain text: ProfileFullChunkKeep() is that cut rule.
//
// The container "AllCard.dat": u32 entry count, then 10-byte directory entries
// {u16 card number, u32 data offset, u32 data length}, then the entries' profile
// texts (UTF-16LE), every byte XORed with kCardContainerKey. Little-endian.
//
// Every constant here was chosen once for this system; docs/decisions.md lists them.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace ktprofile {

/// Bytes in one chunk of the configuration text (8192 UTF-16 units).
inline constexpr DWORD kProfileChunkBytes = 16384;
/// UTF-16 units in one chunk.
inline constexpr DWORD kProfileChunkUnits = kProfileChunkBytes / 2;
/// The byte-order mark a scrambled configuration file must start with (unscrambled).
inline constexpr WCHAR kProfileBom = 0xFEFF;
/// Part of the path that marks a file as scrambled (case-sensitive substring test).
inline constexpr const WCHAR* kScrambledProfilePath = u"edData/MI/ProjUnit.bin";

/// Key text folded into the unscrambling state: 45 printable ASCII characters.
inline constexpr char kProfileMixKey[] = "Vx3!qL8#Rm2$Tz7%Kp4&Wc9*Hd6(Yn1)Js5+Fb0=Gu2?A";
static_assert(sizeof(kProfileMixKey) == 46, "the key text has 45 characters");
/// Added to the chunk offset to seed the 4-byte state.
inline constexpr DWORD kProfileMixAddend = 0x5A3C96E1u;
/// Added to the offset's low three bits to start the step counter.
inline constexpr BYTE kProfileMixStepStart = 3;

/// Amount the step counter advances after byte i of a chunk.
inline constexpr BYTE ProfileMixStepAmount(DWORD i) { return static_cast<BYTE>(1 + (i % 7)); }

/// Scrambles or unscrambles (the same operation) one chunk that starts at file offset `offset`.
inline void ProfileMixData(BYTE* data, DWORD length, DWORD offset) {
    const DWORD seed = offset + kProfileMixAddend;
    BYTE state[4] = {static_cast<BYTE>(seed), static_cast<BYTE>(seed >> 8),
                     static_cast<BYTE>(seed >> 16), static_cast<BYTE>(seed >> 24)};
    BYTE step = static_cast<BYTE>((offset & 7) + kProfileMixStepStart);
    for (int pass = 0; pass < 4; ++pass) {
        for (const char* k = kProfileMixKey; *k != 0; ++k) {
            state[pass] = static_cast<BYTE>(state[pass] + static_cast<BYTE>(*k) + step);
            step = static_cast<BYTE>(step + 1);
            state[step & 3] = static_cast<BYTE>(state[step & 3] + step);
        }
    }
    for (DWORD i = 0; i < length; ++i) {
        data[i] = static_cast<BYTE>(data[i] ^ state[i & 3]);
        state[i & 3] = static_cast<BYTE>(state[i & 3] + static_cast<BYTE>(i) + step);
        step = static_cast<BYTE>(step + ProfileMixStepAmount(i));
    }
}

/// Units of a full chunk that the reader keeps: up to and including the last CR or LF
/// among units 1 to 8191. A chunk without a line end there is kept whole (its line
/// goes on in the next chunk), so a long line never makes the reader crawl.
inline DWORD ProfileFullChunkKeep(const WCHAR* units) {
    for (DWORD i = kProfileChunkUnits - 1; i >= 1; --i) {
        if (units[i] == 0x000D || units[i] == 0x000A) return i + 1;
    }
    return kProfileChunkUnits;
}

/// One-byte XOR key of every entry byte in the card container "AllCard.dat".
inline constexpr BYTE kCardContainerKey = 0xA7;
/// Size of the container's entry count field and of one directory entry.
inline constexpr DWORD kCardContainerHeadBytes = 4;
inline constexpr DWORD kCardContainerEntryBytes = 10;

} // namespace ktprofile
