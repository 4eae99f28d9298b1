// Binary layouts the pronunciation player reads: the pronunciation area of a
// dictionary data file and the MPEG audio frame header. The player reads
// them; the test frame writer and the test area builder write them.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace mp3 {

// ---------------------------------------------------------------------------
// Pronunciation area (offsets from the area's address A; big-endian u32)
//   0          8 bytes head (not used by the player)
//   8 + 8n     offset of sound n from A
//   12 + 8n    length of sound n in bytes
//   A + offset the sound: MPEG audio frames
inline constexpr DWORD kSoundAreaHead = 8;
inline constexpr DWORD kSoundEntrySize = 8;
/// Address of the index entry of sound n in an area at A.
inline constexpr DWORD SoundEntryAddr(DWORD area, DWORD soundNo) {
    return area + kSoundAreaHead + kSoundEntrySize * soundNo;
}

// ---------------------------------------------------------------------------
// MPEG audio frame header (32 bits, first byte most significant)
//   31-20 sync (all ones)        19 version (1 MPEG-1, 0 MPEG-2 low rates)
//   18-17 layer (01 III, 10 II, 11 I, 00 reserved)   16 protection (0: CRC follows)
//   15-12 bitrate index          11-10 sampling frequency index (3 reserved)
//   9 padding   8 private   7-6 mode   5-4 mode extension   3 copyright
//   2 original  1-0 emphasis
inline constexpr DWORD kSyncMask = 0xFFF00000u;
inline constexpr int kVersionShift = 19;
inline constexpr int kLayerShift = 17;
inline constexpr int kProtectionShift = 16;
inline constexpr int kBitrateShift = 12;
inline constexpr int kFrequencyShift = 10;
inline constexpr int kPaddingShift = 9;
inline constexpr int kModeShift = 6;
inline constexpr int kModeExtShift = 4;
/// Bits the strict search compares with the first header: sync, version and
/// sampling frequency (31-19 and 11-10).
inline constexpr DWORD kFixedMask = 0xFFF80C00u;

enum EMode : DWORD { kStereo = 0, kJointStereo = 1, kDualChannel = 2, kSingleChannel = 3 };

/// Sampling frequency by version bit and index.
inline constexpr DWORD kFrequencies[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};

/// Bitrate in bit/s by version bit, layer (1 to 3) and bitrate index; index 0
/// (free format) and 15 hold 0.
inline constexpr DWORD kBitrates[2][3][16] = {
    {{0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000, 176000, 192000,
      224000, 256000, 0},
     {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000,
      144000, 160000, 0},
     {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000,
      144000, 160000, 0}},
    {{0, 32000, 64000, 96000, 128000, 160000, 192000, 224000, 256000, 288000, 320000, 352000,
      384000, 416000, 448000, 0},
     {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000,
      320000, 384000, 0},
     {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000,
      256000, 320000, 0}},
};

/// Bytes of Layer III side information by version bit and single-channel flag.
inline constexpr DWORD SideInfoBytes(DWORD version, bool single) {
    return version ? (single ? 17 : 32) : (single ? 9 : 17);
}

} // namespace mp3
