// CDataMng: where the items of a dictionary data file start, the two
// multi-index files, the packed number tables (segment/offset tables and step
// tables) and packed 1-bit pictures.
//
// Every read goes through the engine root's block-cache readers (NC_ bytes,
// ED_ nibbles) by file number; CDataMng keeps no data of its own. "Absent" is
// 0xFFFFFFFF. Every reader checks what it reads against the file's size and
// its own limits: a corrupt file gives the absent value (or 0 for pictures),
// never a read outside a buffer or an endless walk. Unit read failures come
// out as the block cache's soft exceptions.
#pragma once

#include "platform/types.h"

#include <vector>

class CKTProject;
struct tagNormalSearchInfo;

/// Descriptor of a segment/offset table.
struct IdxData {
    DWORD dwReserved1; // not read by the unpacker
    DWORD dwReserved2; // not read by the unpacker
    DWORD dwSegTable;  // byte address of the segment table
    DWORD dwOffTable;  // byte address of the offset table
    BYTE bSegRecWidth; // segment record width in nibbles
    BYTE bSegShift;    // 2^shift values per segment
    BYTE bHighWidth;   // nibbles of a segment's high part
    BYTE bLowWidth;    // nibbles of a value's low part
};

/// Descriptor of one packed picture area.
struct BMP_PACKED {
    DWORD dwRecordTable; // byte address of the picture records
    DWORD dwRunTable;    // byte address of the run table
    DWORD dwData;        // byte address of the run-code data
    BYTE bOffsetWidth;   // nibbles of a record's data offset
    BYTE bRunWidth;      // nibbles of a run-table entry (length, then 2 nibbles of byte)
    BYTE bWidthWidth;    // nibbles of a record's width
    BYTE bHeightWidth;   // nibbles of a record's height
    DWORD dwLimits[9];   // first-nibble limits of the run-code classes, rising, ended by 16
    DWORD dwBases[9];    // value subtracted from a code of class k is dwBases[k] (k = 1..3)
};

/// The pictures item of a data file as its header describes it.
struct TKTPictureItem {
    DWORD dwItemAddr = 0xFFFFFFFF; // byte address of the item
    WORD wCount = 0;               // number of pictures
    BYTE bPacked = 0;              // non-zero: packed 1-bit pictures
    BMP_PACKED Packed{};           // filled for a packed item
};

class CDataMng {
public:
    /// The process-wide object, built on the first call with the project.
    static CDataMng* GetDefaultObject(CKTProject* project);
    explicit CDataMng(CKTProject* project = nullptr) : m_pProject(project) {}
    CDataMng& operator=(const CDataMng& other) = default;

    /// Expected tag of each item number.
    static const DWORD m_gdwDictDataItemID[16];

    /// Address of item `item` (0-15): the directory record's address when its tag is the expected
    /// one or anything but 0xFFFF, the address is not 0 and lies inside the file; else -1.
    DWORD GetDictDataItemAddr(WORD fileNo, int item);
    /// Whether the data file is cut short: its item directory names an item at or past the
    /// file's end (or the directory itself is cut). False when the file is whole.
    bool IsDictDataCut(WORD fileNo);
    /// Entry text item (0); -1 when absent.
    DWORD GetTextAddr(WORD fileNo);
    /// Menu n (0-3) = item n + 1; -1 when absent or n is out of range.
    DWORD GetMenuAddr(WORD fileNo, WORD n);
    /// Entry table item (5); -1 when absent.
    DWORD GetEntryTableAddr(WORD fileNo);
    /// Index container item (6); -1 when absent.
    DWORD GetIndexAddr(WORD fileNo);
    /// Font package item (7); 0 for a file with attribute bit 0 (a font file); -1 when absent.
    DWORD GetFontAddr(WORD fileNo);
    /// Pictures item (9); -1 when absent.
    DWORD GetBitmapAddr(WORD fileNo);
    /// Word library item (10); -1 when absent.
    DWORD GetWordLibAddr(WORD fileNo);
    /// Mark-up tag rule item (11); -1 when absent.
    DWORD GetTagRuleAddr(WORD fileNo);
    /// Patch item (12); -1 when absent.
    DWORD GetPatchAddr(WORD fileNo);
    /// Pronunciation item (13); -1 when absent.
    DWORD GetSoundAddr(WORD fileNo);
    /// Extra image item (14); -1 when absent.
    DWORD GetExtImageAddr(WORD fileNo);

    /// Stores the file number of the system multi-index file (ID 4099); returns 0.
    DWORD GetSystemMultiIndexAddr(WORD* fileNo);
    /// Stores the file number of the card multi-index file (ID 4104); 0, or -1 when unregistered.
    DWORD GetCardMultiIndexAddr(WORD* fileNo);
    /// Picks the multi-index file of a request and stores its number; 0, or -1 when it picks the
    /// card's file and that is not registered.
    DWORD GetSystemCardMultiIndexAddr(WORD* fileNo, const tagNormalSearchInfo* request);
    /// Dictionaries indexed by a multi-index file (0xFFF5: the card's); 0xFF reads as 10; 0 when
    /// the file is not registered.
    BYTE GetMultiIndexDictSum(WORD dictID);

    /// The next n nibbles (n up to 8; more give 0) as a number.
    DWORD ReadDataByNibsFromCurAddr(WORD fileNo, BYTE n);
    /// value with its low n nibbles replaced by the next n nibbles of the stream.
    DWORD Update_uLong(WORD fileNo, DWORD value, BYTE n);
    /// Value `index` of a segment/offset table; -1 when the table is corrupt.
    DWORD Segment_Offset_UnPack(WORD fileNo, DWORD index, const IdxData* table);
    /// Value `index` of a step table; -1 when the table is corrupt.
    DWORD Y_Step_Unpack(WORD fileNo, DWORD index, DWORD tableAddr, DWORD dataAddr);

    /// Unpacks picture n into out (outSize bytes): height rows of (width + 7) / 8 bytes; returns
    /// height | width << 16, or 0 when the picture is empty, corrupt or does not fit.
    DWORD GetPackedBitmapData(WORD fileNo, const BMP_PACKED* info, DWORD n, BYTE* out,
                              DWORD outSize);
    /// The size of picture n without unpacking it: height | width << 16 (0 when corrupt).
    DWORD GetPackedBitmapSize(WORD fileNo, const BMP_PACKED* info, DWORD n);

    /// Reads the pictures item's header (count, packed mark, and for packed pictures the
    /// 400-byte header into a BMP_PACKED); 0, or -1 when the file has no usable pictures item.
    int ReadPictureItem(WORD fileNo, TKTPictureItem* out);
    /// Picture n of the pictures item: packed pictures unpacked to 1-bit rows (width and height
    /// set), unpacked ones as their stored bytes (width and height 0); 0, or -1 when there is no
    /// such picture or it is corrupt.
    int GetBitmapData(WORD fileNo, DWORD n, std::vector<BYTE>& out, WORD* width, WORD* height);

    CKTProject* GetProject() const { return m_pProject; }

    /// Our own: size in bytes of a registered file (0 for a bad number).
    DWORD FileSize(WORD fileNo);

private:
    /// Reads a picture record n; false when it lies outside the file.
    bool ReadPictureRecord(WORD fileNo, const BMP_PACKED* info, DWORD n, DWORD* offset,
                           DWORD* width, DWORD* height);
    /// The work of GetPackedBitmapData, without saving the nibble position.
    DWORD UnpackPicture(WORD fileNo, const BMP_PACKED* info, DWORD n, BYTE* out, DWORD outSize);

    CKTProject* m_pProject;
};
