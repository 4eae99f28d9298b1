// The installer archive "VARDELIN.cab": layout, CRC, reader and writer.
//
// The archive is a 32-byte header, a directory of fixed 64-byte entries, the
// raw bytes of the stored files and, as its last two bytes, the CRC-16/X.25 of
// everything before them (low byte first). Running the CRC without its final
// complement over the whole file then leaves the residue 0xF0B8, which is what
// the installer checks. All integers are little-endian.
//
// Reader above (the installer's checks and extraction), writer below (the
// packer tool and the tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace setup {

// ---- Layout ---------------------------------------------------------------

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kEntrySize = 64;
constexpr std::size_t kSignatureOffset = 0; // 4 bytes "QM27"
constexpr std::size_t kVersionOffset = 16;  // 4 bytes, e.g. "V1.0"
constexpr std::size_t kCountOffset = 24;    // u32 number of entries
constexpr std::size_t kEntryNameOffset = 0; // 32 bytes, code page 932, NUL-padded
constexpr std::size_t kEntryNameSize = 32;
constexpr std::size_t kEntryStampOffset = 32; // 14 digits YYYYMMDDhhmmss, then NUL
constexpr std::size_t kEntryStampSize = 16;
constexpr std::size_t kEntryDataOffset = 48; // u32 offset of the file's bytes
constexpr std::size_t kEntryDataSize = 52;   // u32 size of the file
constexpr std::size_t kEntryTypeOffset = 56; // u8 type
constexpr char kSignature[4] = {'Q', 'M', '2', '7'};
constexpr char kNewestVersion[4] = {'V', '1', '.', '0'};
constexpr std::uint16_t kCrcResidue = 0xF0B8;

/// CRC-16/X.25 register step over bytes, starting from `reg` (no final complement).
std::uint16_t CrcUpdate(std::uint16_t reg, const std::uint8_t* data, std::size_t size);
/// CRC-16/X.25 of a byte string (initial 0xFFFF, final complement).
std::uint16_t Crc16X25(const std::uint8_t* data, std::size_t size);

// ---- Where an entry goes --------------------------------------------------

/// The "Windows kind" the type rules are written against. This system is not
/// Windows, so the installer reports kind 0: only type-0 entries install and no
/// driver set-up runs.
constexpr int kLinuxKind = 0;

enum class EntryTarget { Skip, Destination, SystemFolder };

/// Where an entry of `type` goes on a system of `kind`.
EntryTarget TargetOf(int type, int kind);
/// Whether the entry's size counts for the extraction progress.
bool CountsForProgress(int type, int kind);
/// A stored name as installed into the system folder: the part after the last
/// '%' and the one character that follows it (the whole name when there is no '%').
std::string SystemFolderName(const std::string& stored);
/// A name is installed only when it is one plain file name: not empty, not "."
/// or "..", no '/', '\\' or control characters.
bool IsSafeEntryName(const std::string& name);

/// One directory entry as read from the archive.
struct TArchiveEntryInfo {
    std::string name;  ///< UTF-8 (converted from code page 932); empty when not convertible
    std::string stamp; ///< the 14 digits, as stored
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint8_t type = 0;
};

/// What the reader reports while it works.
struct TArchiveEvents {
    std::function<void(int percent)> progress; ///< 0..50 during the CRC, 50.. during extraction
    std::function<void(const std::string& line)> log; ///< text appended to the installation log
    std::function<void(const std::string& text)>
        warn; ///< a warning box (caption "VARDELIN ｾｯﾄｱｯﾌﾟ")
};

// Messages of the archive checks.
extern const char* const kMsgArchiveNotFound; // archive not openable / output not creatable
extern const char* const kMsgArchiveDamaged;  // a failed check

/// The installer's reader of one archive file. Every operation opens the
/// archive by its path, shows its own message through `events.warn` and
/// returns 0 on failure, 1 on success.
class CArchiveReader {
public:
    CArchiveReader(std::string path, TArchiveEvents events);
    /// 1 when the first four bytes are "QM27".
    int CheckSignature();
    /// 1 when the version text is "V1.0" or lower, byte by byte.
    int CheckVersion();
    /// 1 when the CRC residue over every byte of the file is 0xF0B8 (progress 0..50).
    int CheckCrc();
    /// Sum of the sizes of the entries that count for the progress; 0 when the
    /// archive cannot be opened (after the "not found" message).
    std::uint64_t ByteTotal(int kind);
    /// Extracts into `destination` (and `systemFolder` for system entries);
    /// 0 without a message when the byte total is 0; 0 after a message on a
    /// failed write, an unsafe name or an entry past the archive's end, with
    /// nothing left in the folders; 1 when every entry is done.
    int Extract(const std::string& destination, const std::string& systemFolder, int kind);
    /// The directory, for tools and tests; false when the archive is unreadable.
    bool ReadDirectory(std::vector<TArchiveEntryInfo>& entries);
    /// The names of the files the last successful Extract put in the destination.
    const std::vector<std::string>& ExtractedNames() const { return m_extracted; }

private:
    int OpenOrWarn();
    std::string m_path;
    TArchiveEvents m_events;
    std::vector<std::string> m_extracted;
};

/// Local time stamp "YYYYMMDDhhmmss" to seconds since the epoch; false when malformed.
bool ParseStamp(const std::string& stamp, std::int64_t& seconds);

// ---- Writer ---------------------------------------------------------------

/// One file to pack.
struct TPackItem {
    std::string name;  ///< UTF-8; stored in code page 932, at most 32 bytes there
    std::string stamp; ///< 14 digits of local time
    std::uint8_t type = 0;
    std::vector<std::uint8_t> data;
};

/// Builds a whole archive; false (with `error` set) when a name cannot be
/// stored (too long for its field, not convertible, not a plain file name)
/// or the archive would pass 4 GiB.
bool BuildArchive(const std::vector<TPackItem>& items, std::vector<std::uint8_t>& out,
                  std::string& error, const char version[4] = kNewestVersion);
/// A file's modification time as a 14-digit local time stamp.
std::string StampOfTime(std::int64_t seconds);

} // namespace setup
