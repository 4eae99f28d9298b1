// Layout of a dictionary data file: the item directory and the headers of the
// items that the entry-text decoder and the picture reader use.
//
// This header is the one description of the format. The readers (CDataMng,
// CKTDecodeDict) and the builder (tools/dictbuild) both take every offset,
// width and limit from here, so a field moves in one place only.
//
// Byte order: headers and address fields little-endian; the URL area's count
// and offsets, the word libraries' character tables and group pointers and the
// patch data big-endian. Offsets read from an item's header count from the
// start of that item. Nibble data: high nibble of a byte first, numbers most
// significant nibble first; a nibble address is a byte address with bit 31 set
// when reading starts at the low nibble.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace kt::dictfile {

// ---- Item directory -------------------------------------------------------
/// Bytes at the start of the file that are not part of the directory.
inline constexpr DWORD kLeadBytes = 16;
/// Directory records, one per item number, 16 bytes each, from offset 16.
inline constexpr int kItemCount = 16;
inline constexpr DWORD kDirRecordBytes = 16;
inline constexpr DWORD kDirRecTag = 0;  // u16 item tag; 0xFFFF = no item
inline constexpr DWORD kDirRecAddr = 2; // u32 byte offset of the item; 0 = no item
/// Where the first item may start (after the lead bytes and the directory).
inline constexpr DWORD kFirstItemOffset = kLeadBytes + kItemCount * kDirRecordBytes;
/// What the builder writes into the lead bytes (not read by the engine).
inline constexpr char kLeadSignature[] = "VARDELIN-DICT01";

/// Item numbers.
enum EDictItem : int {
    ITEM_TEXT = 0,
    ITEM_MENU0 = 1, // menus 0-3: items 1-4
    ITEM_ENTRYTABLE = 5,
    ITEM_INDEX = 6,
    ITEM_FONT = 7,
    ITEM_ICON = 8,
    ITEM_BITMAP = 9,
    ITEM_WORDLIB = 10,
    ITEM_TAGRULE = 11,
    ITEM_PATCH = 12,
    ITEM_SOUND = 13,
    ITEM_EXTIMAGE = 14,
};
/// Expected tag of each item number.
inline constexpr DWORD kItemTags[kItemCount] = {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x2000,
                                                0x0002, 0x4000, 0x4001, 0x5000, 0x6000, 0x6001,
                                                0x3000, 0x3001, 0x3002, 0};

// ---- Text item (0) --------------------------------------------------------
inline constexpr DWORD kTextHdrDataOff = 0; // u32 offset of the entry text data
inline constexpr DWORD kTextHdrDataLen = 4; // u32 not read (the builder writes the text length)
inline constexpr DWORD kTextHdrUrlOff = 8;  // u32 offset of the URL area
inline constexpr DWORD kTextHdrBytes = 16;

// ---- Entry table (5) ------------------------------------------------------
inline constexpr DWORD kEtEntryNoWidth = 0;     // u8 nibbles of the entry number of a text address
inline constexpr DWORD kEtLineOffWidth = 1;     // u8 nibbles of the line offset of a text address
inline constexpr DWORD kEtScheme = 2;           // u8 0 plain, 1 segment/offset, 2 step table
inline constexpr DWORD kEtSegShift = 3;         // u8 (scheme 1)
inline constexpr DWORD kEtHighWidth = 4;        // u8 (scheme 1)
inline constexpr DWORD kEtLowWidth = 5;         // u8 (scheme 1)
inline constexpr DWORD kEtSegRecWidth = 6;      // u8 (scheme 1)
inline constexpr DWORD kEtEntryCount = 7;       // u32
inline constexpr DWORD kEtAddrWidth = 11;       // u16, low byte used (scheme 0)
inline constexpr DWORD kEtKept1 = 14;           // u8 x 5, kept, unused
inline constexpr DWORD kEtKept2 = 22;           // u16, low byte kept, unused
inline constexpr DWORD kEtQuickFlag = 24;       // u8
inline constexpr DWORD kEtQuickLast = 25;       // u32
inline constexpr DWORD kEtFirstBlockBytes = 30; // the first block; 20 bytes are skipped after it
inline constexpr DWORD kEtOffsets = 50;         // eight u32 offsets, each followed by an unread u32
inline constexpr DWORD kEtPlainTable = 50;
inline constexpr DWORD kEtSegOrStepTable = 58;
inline constexpr DWORD kEtOffOrStepData = 66;
inline constexpr DWORD kEtKeptOffsets[3] = {74, 82, 90};
inline constexpr DWORD kEtQuickTable = 98;
inline constexpr DWORD kEtQuickAddrTable = 106;
inline constexpr DWORD kEtHeaderBytes = 114;

enum EEntryScheme : BYTE { SCHEME_PLAIN = 0, SCHEME_SEGMENT = 1, SCHEME_STEP = 2 };

// ---- Library selectors (start of the tag-rule item, 11) -------------------
inline constexpr DWORD kSelCount = 0;       // u16 n
inline constexpr DWORD kSelRecords = 16;    // n records of 4 bytes
inline constexpr DWORD kSelRecordBytes = 4; // {u16 not read, u16 library number from 1}
inline constexpr DWORD kSelRecLibrary = 2;

// ---- Word library item (10) -----------------------------------------------
// Four tables, each described by {u32 offset, u32 length, u16 libraries,
// u8 (at +3 after the count) entries per library}, at 0, 16, 32 and 48.
inline constexpr DWORD kWlWordThresh = 0;  // bytes per library (first 5 used)
inline constexpr DWORD kWlWordBases = 16;  // u32 per library (bases 1-5 used)
inline constexpr DWORD kWlCharThresh = 32; // bytes per library (first 4 used)
inline constexpr DWORD kWlCharBases = 48;  // u32 per library (bases 1-3 used)
inline constexpr DWORD kWlTabOffset = 0;
inline constexpr DWORD kWlTabLength = 4;
inline constexpr DWORD kWlTabLibs = 8;
inline constexpr DWORD kWlTabPerLib = 11;
inline constexpr DWORD kWlHeaderBytes = 64;
/// After the character class bases: u8 group pointer width (nibbles), u8 words per group,
/// then one 32-byte record per library.
inline constexpr DWORD kWlLibRecordBytes = 32;
inline constexpr DWORD kWlLibWordData = 8;
inline constexpr DWORD kWlLibCharTable = 16;
inline constexpr DWORD kWlLibGroupTable = 24;
/// A group pointer is always three bytes, big-endian, a nibble offset into the word data.
inline constexpr DWORD kGroupPointerBytes = 3;

// ---- Patch item (12) ------------------------------------------------------
inline constexpr DWORD kPatFlag = 0;     // u8, 0 = no patches
inline constexpr DWORD kPatGroups = 1;   // u8 G
inline constexpr DWORD kPatOffWidth = 2; // u8 nibbles of a patch data offset
inline constexpr DWORD kPatHeaderBytes = 23;
inline constexpr DWORD kPatGroupBytes = 24; // offset list {off, len}, key list {off, len}, data off
inline constexpr DWORD kPatGrpOffList = 0;
inline constexpr DWORD kPatGrpOffListLen = 4;
inline constexpr DWORD kPatGrpKeyList = 8;
inline constexpr DWORD kPatGrpKeyListLen = 12;
inline constexpr DWORD kPatGrpData = 16;

// ---- Pictures item (9) ----------------------------------------------------
inline constexpr DWORD kPicCount = 0;         // u16 number of pictures
inline constexpr DWORD kPicPackedFlag = 3;    // u8, non-zero: packed 1-bit pictures
inline constexpr DWORD kPicHeaderBytes = 400; // header of a packed pictures item
inline constexpr DWORD kPicOffsetWidth = 12;  // u16, low byte: nibbles of a record's data offset
inline constexpr DWORD kPicRunWidth = 14;     // u16, low byte: nibbles of a run-table entry
inline constexpr DWORD kPicWidthWidth = 16;   // u16, low byte: nibbles of a record's width
inline constexpr DWORD kPicHeightWidth = 18;  // u16, low byte: nibbles of a record's height
inline constexpr DWORD kPicLimitCount = 21;   // u8 number of class-limit bytes
inline constexpr DWORD kPicBaseCount = 23;    // u8 number of u16 class bases after them
inline constexpr DWORD kPicRecordTable = 44;  // u32 offset of the picture records
inline constexpr DWORD kPicRunTable = 52;     // u32 offset of the run table
inline constexpr DWORD kPicData = 60;         // u32 offset of the run-code data
inline constexpr DWORD kPicLimits = 68;       // u32 offset of the class limits (then the bases)
/// Unpacked pictures: {u32 offset, u32 length} records from item offset 16.
inline constexpr DWORD kPicPlainRecords = 16;
inline constexpr DWORD kPicPlainRecordBytes = 8;

// ---- Limits every reader holds to -----------------------------------------
inline constexpr int kMaxLibraries = 16;
inline constexpr int kMaxSelectors = 300;
inline constexpr int kMaxPatches = 99;
inline constexpr int kMaxEntryLines = 10999;        // tag codes of one entry
inline constexpr int kLineRoom = 512;               // units of a decoded line with its ending 0
inline constexpr int kMaxLineCodes = kLineRoom - 2; // codes a decoded line can hold
inline constexpr int kLibValues = 10;               // thresholds or bases stored per library
inline constexpr int kWordScratch = 512;            // character indexes of one word being rebuilt
inline constexpr int kPicClassValues = 9;           // class limits and bases of packed pictures
inline constexpr DWORD kNoAddress = 0xFFFFFFFF;
inline constexpr DWORD kNibbleLow = 0x80000000;

/// The nibble address of nibble position `nibbles` counted from byte address `base`;
/// kNoAddress when it lies past the reach of a nibble address.
inline DWORD NibbleAddr(DWORD base, std::uint64_t nibbles) {
    const std::uint64_t byte = base + nibbles / 2;
    if (byte >= kNibbleLow)
        return kNoAddress;
    return static_cast<DWORD>(byte) | ((nibbles & 1) ? kNibbleLow : 0);
}

} // namespace kt::dictfile
