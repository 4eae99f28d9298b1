// Layouts of the history and word-collection files on the unit, shared by the
// engine's proxies and the tools' writers (all numbers little-endian; the sum
// is the byte sum of everything before it, modulo 2^32):
//
// History file:
//   signature text and its 0 (nothing when no signature is set)
//   u32 n, n x 540-byte TMemoUCFileInfo records (user dictionaries named)
//   u32 count, count x 32-byte entry records, oldest first
//   u32 sum
// Word-collection file:
//   signature text and its 0
//   u32 n, n x 540-byte TMemoUCFileInfo records
//   u16 folder count, u16 current folder ID
//   per folder a 96108-byte record: 108-byte head {u16 ID, u16 entry count,
//   u16, u16, 100-byte name}, then 3000 entry slots of 32 bytes, the folder's
//   entries first (oldest first) and empty records after them
//   u32 sum
//
// The readers check every count against its limit (200 user dictionaries,
// 2000 history entries, 100 folders, 3000 entries a folder), the file's length
// before each section, the signature and the sum.
#pragma once

#include "KTCommon/EntryBytes.h"
#include "KTCommon/UserDictFormat.h"
#include "platform/types.h"

#include <array>
#include <vector>

namespace kthm {

inline constexpr const char* kHistPath = "/data/data/com.malvorin.dict/QM27Hist.bin";
inline constexpr const char* kHistSignature = "Malvorin(Halvern Oskolo) HisData V.QM27.01.02";
inline constexpr const char* kMemoPath = "/data/data/com.malvorin.dict/QM27Memo.bin";
inline constexpr const char* kMemoSignature = "Malvorin(Halvern Oskolo) MemData V.QM27.01.02";
/// Name of the default word-collection folder, UTF-8.
inline constexpr const char* kDefaultFolderName = "\xE5\x8D\x98\xE8\xAA\x9E\xE5\xB8\xB3"; // 単語帳

inline constexpr WORD kHistCapacity = 2000;
inline constexpr WORD kMaxFolders = 100;
inline constexpr WORD kFolderCapacity = 3000;
inline constexpr DWORD kFolderHeadBytes = 108;
inline constexpr DWORD kFolderNameBytes = 100;
inline constexpr DWORD kFolderRecordBytes =
    kFolderHeadBytes + kFolderCapacity * KT_ENTRY_BYTES; // 96108
inline constexpr DWORD kMaxSignatureBytes = 4096;

/// The sections of a history file.
struct THistFile {
    std::vector<TMemoUCFileInfo> userDicts;
    std::vector<TKTEntryBytes> entries; // oldest first
};

/// One word-collection folder.
struct TMemoFolder {
    WORD id = 0;
    WORD extra1 = 0; // the two further head values, kept with the folder
    WORD extra2 = 1;
    std::array<BYTE, kFolderNameBytes> name{};
    std::vector<TKTEntryBytes> entries; // oldest first
};

/// The sections of a word-collection file.
struct TMemoFile {
    std::vector<TMemoUCFileInfo> userDicts;
    WORD current = 0;
    std::vector<TMemoFolder> folders;
};

/// Largest history or word-collection file a reader takes.
DWORD MaxFileBytes(const char* signature, bool memo);
/// Parses a history file; 1 when every check holds, else 0.
int ParseHistFile(const BYTE* data, std::size_t size, const char* signature, THistFile& out);
/// The history file of these sections.
std::vector<BYTE> BuildHistFile(const char* signature, const THistFile& file);
/// Parses a word-collection file; 1 when every check holds, else 0.
int ParseMemoFile(const BYTE* data, std::size_t size, const char* signature, TMemoFile& out);
/// The word-collection file of these sections.
std::vector<BYTE> BuildMemoFile(const char* signature, const TMemoFile& file);
/// The default folder: ID 0, no entries, head values 0 and 1, the name "単語帳".
TMemoFolder DefaultFolder();

} // namespace kthm
