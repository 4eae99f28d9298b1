// CUCFontDisplay: the server of the unit's Unicode font files (file IDs 4118,
// 4119, 4120). It answers 1-bit glyphs by Unicode code point and style word
// with their widths, applies the Unicode private-use style codes, and serves
// the per-character tables the standard file carries: character types,
// extended attributes, replacement strings, common codes and the conversions
// between Unicode and Shift_JIS. One object per process, made with the engine
// root; the glyph server calls it through its virtual slots. Every read goes
// through the engine's file reader by file number.
#pragma once

#include "KTCommon/FontDisplay.h"
#include "KTCommon/UCFontLayout.h"
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <vector>

class CKTProject;
class CDataMng;

/// Decoded pack header of a compressed size.
struct tagUCFontInfo {
    BYTE m_bLimitWidth = 0; // w1: bytes of a limit entry
    BYTE m_bEntries = 0;    // n: entries of each table
    BYTE m_bBaseWidth = 0;  // w2: bytes of a base entry
    BYTE m_bCountWidth = 0; // h: bytes of a dictionary entry's count
    DWORD m_dwWords = 0;    // m: dictionary entries
    BYTE m_bValueWidth = 0; // g: bytes of a dictionary entry's value
    DWORD m_dwLimit[ucfont::kPackMaxEntries] = {};
    DWORD m_dwBase[ucfont::kPackMaxEntries] = {};
    DWORD m_dwDictAddr = 0; // file offset of the dictionary (after the tables)
    BYTE m_bPairs = 0;      // 1 when g > 1
};

/// One size of one file.
struct tagUCSizeInfo {
    int m_nPixels = 0;     // 12, 16, 24, 32, 48 or 96
    int m_nCompressed = 0; // 1: pack header present
    int m_nPitch = 0;      // bytes of a stored row
    int m_nEntrySize = 0;  // bytes of a raw entry (uncompressed sizes)
    DWORD m_dwData = 0;    // glyph data address; 0xFFFFFFFF = the size is absent
    DWORD m_dwDataLength = 0;
    DWORD m_dwOffsets = 0; // offset-table address (compressed sizes)
    DWORD m_dwOffsetsLength = 0;
    tagUCFontInfo m_Pack;
};

/// Where user dictionary pictures (glyphs of size index 6 of a file's own font
/// package) come from: the bitmap font archive reader, installed by the glyph
/// server. Without one there are no such pictures.
class IUCPackagePictures {
public:
    virtual ~IUCPackagePictures() = default;
    /// Decodes glyph `index` of size index 6 of the file's package into buffer
    /// (at most capacity bytes); 1 with pitch, bit count, width and height, else 0.
    virtual int DecodePicture(WORD fileNo, WORD index, BYTE* buffer, std::size_t capacity,
                              int* pitch, int* bits, int* width, int* height) = 0;
    /// The width and height of glyph `index` of size index 6; 1, or 0 when there is none.
    virtual int PictureSize(WORD fileNo, WORD index, int* width, int* height) = 0;
};

// clang-format off
class CUCFontDisplay {
public:
    /// The process-wide object, made on the first call.
    static CUCFontDisplay* GetDefaultObject(CKTProject* project);
    explicit CUCFontDisplay(CKTProject* project);
    CUCFontDisplay(const CUCFontDisplay&) = delete;
    CUCFontDisplay& operator=(const CUCFontDisplay&) = delete;

    virtual ~CUCFontDisplay();                                                    // 0
    /// Frees the direct-table cache, the conversion tables and the attribute records, and
    /// forgets the files (nothing is read until the next ResetObject).
    virtual void FreeObject();                                                    // 1
    /// Prepares for a connected unit (InitUCFontDisplay).
    virtual void ResetObject();                                                   // 2
    /// Reads the pack header of a compressed size; 1, or 0 when it is unusable.
    virtual int UCReadFont_H_Info(int file, int sizeIndex, DWORD address);        // 3
    /// Reads a file's header, pairs and size records; 1, or 0 when the file is absent.
    virtual int ReadUCFontInfo(int file);                                         // 4
    /// The file order (0-2) of a Unicode font file number; -1 for other numbers.
    virtual int GetUCFontSysFileIdx(WORD fileNo);                                 // 5
    /// The file order serving a style word's plane key; -1 when that file is absent.
    virtual int GetUCFontFileNo(DWORD style);                                     // 6
    /// The file order of the standard file (0).
    virtual int GetUCStdFontFileNoIDX();                                          // 7
    /// The face index of a style word's style code within a code's style mask.
    virtual int UCGetFontStyleAddrIdx(DWORD style, DWORD mask);                   // 8
    /// Sorted-table lookup; 1 with the mask (bits 31-8) and glyph index, else 0.
    virtual int GetUCFontIdx_SP(int file, WORD code, DWORD* mask, DWORD* index);  // 9
    /// Direct-table lookup in the standard file; 1 with mask and glyph index, else 0.
    virtual int GetUCFontIdx_STD(WORD code, DWORD* mask, DWORD* index);           // 10
    /// The face bit a missing face falls back to; -1 for none.
    virtual int UCGetNextFontType(int faceBit);                                   // 11
    /// A user dictionary icon: picture `code` of the file's package as a glyph record, or null.
    virtual TKTFontUnitInfo* UCDispCgBmp(WORD fileNo, WORD code, DWORD style);    // 12
    /// Decodes a compressed glyph entry into buffer (size x size / 8 bytes); its width,
    /// or -1 when the entry cannot be decoded.
    virtual int UCGetCompressFontData(int file, int sizeIndex, DWORD entry, BYTE* buffer); // 13
    /// Loads a file's extended-attribute records; 1, or 0 when it has none.
    virtual int ReadUCWrapInfo(int file);                                         // 14
    /// Frees a file's extended-attribute records.
    virtual void DelUCWrapInfo(int file);                                         // 15
    /// Finds the file and glyph entry of a code and style (with the fallbacks); 1, or 0.
    virtual int GetUCFontIdx(WORD code, DWORD style, int* file, DWORD* entry);    // 16
    /// The stored width of a code's glyph; 0 when there is none.
    virtual int UCGetFontWid(WORD fileNo, WORD code, DWORD style);                // 17
    /// Swaps the nibbles of every byte and complements all bits.
    virtual void SwapNib(BYTE* data, DWORD length);                               // 18
    /// Clears the state, looks up and reads the three files, makes the caches.
    virtual void InitUCFontDisplay();                                             // 19
    /// The glyph of a code (style exactly 6: a user dictionary icon), or null.
    virtual TKTFontUnitInfo* UCGetFontData(WORD fileNo, WORD code, DWORD style);  // 20
    /// Glyph width and the size's pixel height; 0.
    virtual int UCGetFontInfo(WORD fileNo, WORD code, int* width, int* height, DWORD style); // 21
    /// A user dictionary picture into buffer (153600 bytes); 0, or -1 when there is none.
    virtual int UCGetBitmapData_UD(WORD fileNo, WORD index, int* pitch, int* bits, BYTE* buffer); // 22
    /// A user dictionary picture's size; 0, or -1 when there is none.
    virtual int UCGetBitmapSize_UD(WORD fileNo, WORD index, int* width, int* height); // 23
    /// The character-type record (8 bytes) of a code; 0, or 0xFFFF when there is none.
    virtual int GetUCCodeType(WORD fileNo, WORD code, BYTE* out);                 // 24
    /// The extended attributes of a code (at most 20 bytes); 0, or 0xFFFF (zeros) when absent.
    virtual int GetUCExtAttr(WORD fileNo, WORD code, BYTE* out);                  // 25
    /// The replacement units of a code, zero-ended (out holds 256 units); their
    /// number, or 0xFFFF when the code has none.
    virtual int UnicodeGetReplaceCode(WORD code, WCHAR* out);                     // 26
    /// The common code of a code; 0xFFFF when there is none.
    virtual WORD Unicode2CommonCode(WORD code);                                   // 27
    /// Applies a Unicode style or control code (0xE000-0xE0FF) to the style word;
    /// 1 for those codes, 0 for every other code.
    virtual int UCProcessFontStyle(WORD code, DWORD* style);                      // 28
    /// The Shift_JIS code of a code point; 0xFFFF when there is none.
    virtual WORD Unicode2Shift_Jis(WORD code);                                    // 29
    /// Converts a zero-ended string for Shift_JIS searches (out holds one unit
    /// per input unit and the 0); 0.
    virtual int Unicode2Shift_JisString(const WCHAR* in, WORD* out);              // 30
    /// The code point of a Shift_JIS code; 0xFFFF when there is none.
    virtual WORD Shift_Jis2Unicode(WORD code);                                    // 31
    /// Converts zero-ended Shift_JIS bytes (out holds one unit per byte and the 0);
    /// 0, or -1 when a lead byte has no trail byte.
    virtual int Shift_Jis2UnicodeString(const BYTE* in, WCHAR* out);              // 32
    /// Maps every unit of a zero-ended string to its common code; 0.
    virtual int Unicode2CommonCodeString(const WCHAR* in, WCHAR* out);            // 33
    /// Binary search in one conversion table; the value, or 0xFFFF when absent.
    virtual WORD Shift_JisAndUnicode(WORD code, int toShiftJis);                  // 34

    /// Installs the source of user dictionary pictures (null: none); returns the previous one.
    IUCPackagePictures* SetPackagePictures(IUCPackagePictures* source);
    /// The engine's file number of a file order (0xFFFF when absent).
    WORD FileNoOf(int file) const;
    /// The size record of a file and size index, or null.
    const tagUCSizeInfo* SizeInfo(int file, int sizeIndex) const;
    /// 1 when GetUCCodeType can answer for the file (its character-type table, or the
    /// standard file's for other numbers, is present), else 0.
    int HasCodeTypeTable(WORD fileNo);

private:
    struct TFile;
    bool ReadDirectBlock(std::size_t block);
    DWORD ReadBE(WORD fileNo, DWORD address, int bytes);
    bool ReadBytes(int file, DWORD address, DWORD length, BYTE* out);
    bool InFile(int file, DWORD address, DWORD length) const;
    /// Checks a read file's tables against its size and each other: each damaged one goes to
    /// the log, and a per-character table with a damaged place or record size is dropped.
    void CheckHeader(int file, const BYTE* head, const std::u16string& name);
    bool LoadConvTable(int toShiftJis);
    int LookupEntry(WORD code, DWORD style, int* file, DWORD* entry, int* sizeIndex);

    CKTProject* m_pProject;
    CDataMng* m_pDataMng = nullptr;
    CFontDisplay* m_pFontDisplay = nullptr;
    IUCPackagePictures* m_pPictures = nullptr;
    std::unique_ptr<TFile[]> m_Files;
    std::vector<BYTE> m_DirectCache;   // 228 blocks of 2016 bytes
    std::vector<BYTE> m_DirectLoaded;  // 1 per block once read
    std::vector<std::uint32_t> m_Conv[2]; // key << 16 | value; [0] to Unicode, [1] to Shift_JIS
    bool m_bConvLoaded[2] = {false, false};
    TKTFontUnitInfo m_Record = {};
    BYTE m_Glyph[96 * 12];             // the largest 1-bit glyph (96 x 96)
    std::vector<BYTE> m_Picture;       // user dictionary icons
    std::vector<BYTE> m_Work;          // compressed input and dictionary
};
// clang-format on
