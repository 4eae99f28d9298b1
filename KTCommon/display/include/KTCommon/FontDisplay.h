// The glyph server CFontDisplay: one per process, asked by file number, a
// 16-bit code and a 32-bit style word (TFontStyle) for glyphs
// (TKTFontUnitInfo), glyph sizes, line heights and the effect of style codes;
// it also answers the per-character tables of the unit's font packages (code
// types, extended attributes, replacement strings), the external images of
// dictionary files, the external-character tables that turn display codes
// into Unicode, and the fixed Shift_JIS table.
//
// The engine root makes the object at start-up, calls ResetObject at every
// connection (after the unit's files are registered) and FreeObject at every
// disconnection. Tables are read from the unit on first use per file number
// and kept until FreeObject / ResetObject. User-interface thread only.
//
// A glyph request goes first to the outline path (COutlineGlyphs, over the
// unit's outline font); what yields no outline glyph comes from the Unicode
// fonts (CUCFontDisplay: Unicode requests and Unicode files) or the bitmap
// font archives (CFontArchive), which also give the table lookups and the
// outline path their package heads, glyph indexes and font sets. The server
// owns the outline path and the archives, resets and frees the Unicode fonts
// with its own life cycle, and gives the Unicode fonts the user-dictionary
// pictures of the archives. A glyph source installed with SetGlyphSource
// answers glyph and size requests in place of the unit's fonts (tests and
// tools draw with it).
#pragma once

#include "KTCommon/FontTablesFormat.h"
#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CKTAllCards;
class CKTProject;
class CDataMng;
class CUCFontDisplay;
class CFontArchive;
class CProjectFontArchiveHost;
class COutlineGlyphs;
class CMbfString;
class CFontLibMbf;
struct TFontPackageHead;

/// The 32-bit style word of a glyph request.
using TFontStyle = DWORD;

inline constexpr DWORD FONTSTYLE_SIZE_MASK = 0x000000FF; // size index 0-5, 6 pictures
inline constexpr DWORD FONTSTYLE_CODE_MASK = 0x0000FF00; // style code
inline constexpr DWORD FONTSTYLE_SPECIAL = 0x00010000;   // with bit 31: special character
inline constexpr DWORD FONTSTYLE_PLANE1 = 0x00020000;    // with bit 31: Unicode plane 1
inline constexpr DWORD FONTSTYLE_ICON = 0x10000000;      // icon and interface font
inline constexpr DWORD FONTSTYLE_STDSET = 0x20000000;    // keep the standard font set
inline constexpr DWORD FONTSTYLE_SDSET = 0x40000000;     // the SD card's font set
inline constexpr DWORD FONTSTYLE_UNICODE = 0x80000000;   // the code is Unicode

/// One glyph as the glyph server hands it out (valid until its next request).
struct TKTFontUnitInfo {
    WORD m_wWidth;           // bitmap width in pixels
    WORD m_wHeight;          // bitmap rows (outline glyphs: the cell size)
    BYTE m_bBits;            // 1, 4 or 8 bits a pixel
    BYTE m_bPaletteKind;     // 0 gray palette; 2 anti-aliased outline glyph
    WORD m_wPitch;           // bytes a row
    std::int16_t m_nAdvance; // pen advance; 0 for bitmap glyphs
    std::int16_t m_nYOffset; // cell row of the bitmap's first row
    std::int16_t m_nXOrigin; // drawn at pen x minus this
    BYTE m_bBand[4];         // underline band: first, middle, last row levels, start row
    BYTE m_bBandRows;        // rows of the band; 0 = none
    const BYTE* m_pBits;     // the bitmap rows
};

/// A source of glyphs and sizes that stands in for the unit's fonts.
class IGlyphSource {
public:
    virtual ~IGlyphSource() = default;
    /// The glyph of a code, or null when there is none.
    virtual TKTFontUnitInfo* GetFontData(WORD fileNo, WORD code, DWORD style) = 0;
    /// The cell size of a code's glyph.
    virtual void GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height) = 0;
};

/// A run of glyph requests in which nothing the glyph server answers from changes: one pane's
/// drawing, one text's layout. While one is open, the server keeps the cell sizes it measured
/// and which files hold Unicode text, CFontApp the glyph images it made, and the same request
/// again is answered from them (a list pane asks the same few dozen glyphs thousands of times a
/// page, most of them past its right edge, where only their advances count). Runs nest; what
/// was kept is dropped when the next outermost run opens, and at once when the server is reset,
/// freed or given another glyph source inside a run. Requests of the icon font (whose labels
/// can be made inside a run) and requests answered by a glyph source are never kept, nor
/// answers without a glyph or size (a read that failed is tried again). User-interface thread
/// only.
class CGlyphRun {
public:
    CGlyphRun();
    ~CGlyphRun();
    CGlyphRun(const CGlyphRun&) = delete;
    CGlyphRun& operator=(const CGlyphRun&) = delete;
    /// The open run's number (each outermost run and each renewal has a new one); 0 when none
    /// is open.
    static DWORD Current();
    /// Drops what the open run kept: it goes on under a new number.
    static void Renew();
};

/// One unit of an external character's Unicode string.
struct CCodeAttr {
    BYTE m_bFlag = 0; // 1 = the unit is present
    WORD m_wCode = 0; // the Unicode unit
};

/// One entry of an external-character table: a display code and its units.
struct CMapCodeItem {
    CCodeAttr* m_pCodes = nullptr; // m_nCount units, the entry's own or in its table's store
    int m_nCount = 0;
    WORD m_wCode = 0;
    /// Makes n cleared units of the entry's own; false when memory runs out.
    bool SetCodeCount(int n);

private:
    std::unique_ptr<CCodeAttr[]> m_pOwnCodes;
};

/// The external-character table of one file number.
struct CMngMapCode {
    WORD m_wFileNo = 0;
    WORD m_wRecordBytes = 0; // c
    BYTE m_bRead = 0;
    DWORD m_dwCount = 0; // entries
    std::unique_ptr<CMapCodeItem[]> m_pItems;
    /// Makes n empty entries; false when memory runs out (the table stays empty).
    bool SetItemCount(DWORD n);
    /// Makes n entries of `units` cleared units each, the units of all in one store (a table
    /// of thousands of entries is one allocation, not one per entry); false as SetItemCount.
    bool SetItemCount(DWORD n, int units);
    void Clear();

private:
    std::unique_ptr<CCodeAttr[]> m_pUnits; // the entries' units when made together
};

/// External-image area head (tagExtImageHead).
struct tagExtImageHead {
    BYTE m_bLarge = 0;
    WORD m_wN1 = 0, m_wN2 = 0, m_wN3 = 0;
};

/// External images of one file number (tagExtImageMng).
struct tagExtImageMng {
    BYTE m_bRead = 0;
    WORD m_wFileNo = 0;
    DWORD m_dwAddr = 0xFFFFFFFF;
    tagExtImageHead m_Head;
    std::vector<fonttables::tagExtImageIdx> m_Small, m_Large;
    // Absolute offsets (-1 absent) and lengths: small index, small data, large index, large data.
    DWORD m_dwOffset[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    DWORD m_dwLength[4] = {};
};

/// The process-wide glyph server.
class CFontDisplay {
public:
    /// Number of file numbers with their own table slots (external images and characters).
    static constexpr int kTableSlots = 128;

    /// The one object, made on the first call.
    static CFontDisplay* GetDefaultObject(CKTProject* project);
    CFontDisplay(const CFontDisplay&) = delete;
    CFontDisplay& operator=(const CFontDisplay&) = delete;

    virtual ~CFontDisplay();
    /// Releases what a connection loaded (external-character tables, the icon table).
    virtual void FreeObject();
    /// Prepares for a new connection: font file numbers, SD flag, table slots emptied.
    virtual void ResetObject();
    /// Converts a zero-ended display-code string of a file to Unicode into `out` (room
    /// GetUCTblWidth(fileNo) units per input code plus one); the units written, 0 when
    /// the input is empty (then only the terminator).
    virtual int DispCodeToUnicodeString(WORD fileNo, const WORD* in, WCHAR* out);

    // Glyphs and sizes.
    /// The glyph record of a code, or null when no glyph can be made.
    TKTFontUnitInfo* GetFontData(WORD fileNo, WORD code, DWORD style);
    /// The cell size of a code's glyph in width and height; returns 0.
    int GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height);
    /// 1 when the code is a style or control code (its effect applied to *style).
    int ProcessFontStyleBoth(WORD fileNo, WORD code, DWORD* style);
    /// Applies a display-code style or control code (0xFF00-0xFFFF) to the
    /// style word; 1 for those codes, 0 for every other code.
    static int ProcessFontStyle(WORD code, DWORD* style);
    /// The pixel height of the style's size index (12, 16, 24, 32, 48, 96); 16 for others.
    static int GetFontHigh(DWORD style);
    /// Width of the space cell 0xEF00 at the style's size index (the outline path's
    /// fixed answer: 5, 6, 10, 13, 19, 38 for size indexes 0-5).
    int GetSpaceFontWidthUI(DWORD style);

    // Pictures kept as glyphs of size index 6.
    /// Bytes a picture buffer must hold (the largest 4-bit picture).
    static constexpr std::size_t kPictureBytes = 153600;
    /// Picture `code` decoded into buffer (room bufferSize bytes): Unicode files through
    /// the Unicode fonts, other files from the font set's archives; bytes of 1-bit
    /// pictures come nibble-swapped and complemented. 0, or -1 when there is none or
    /// it does not fit.
    int GetBitmapData(WORD fileNo, WORD code, int* pitch, int* bits, BYTE* buffer,
                      std::size_t bufferSize = kPictureBytes);
    /// A picture's width and height (user dictionary files through the Unicode fonts);
    /// 0, or -1 when there is none.
    int GetBitmapSize(WORD fileNo, WORD code, int* width, int* height);

    // The outline path (forwarded to COutlineGlyphs).
    /// The outline string of a request; empty when it has no outline glyph.
    CMbfString* DispCodeToMbfString(WORD fileNo, WORD code, DWORD style);
    /// 1 when the file's Unicode map gives the code a code point (then str holds it), else 0.
    int DispCodeToMbfString(CMbfString* str, WORD fileNo, WORD code);
    /// The code point of a special character; 0x3013 for codes not in the table.
    static DWORD MapUcSpChar(WORD code);
    /// The outline glyph of a request with its underline band, or null.
    TKTFontUnitInfo* GetTtfFontData(WORD fileNo, WORD code, DWORD style);
    /// One character's outline glyph, or null.
    TKTFontUnitInfo* GetFontDataMbf(DWORD code, DWORD style, int gray);
    /// Selects size and style and measures a character; 0, or -1 when it has no advance of its own.
    int GetFontInfoMbf(DWORD code, DWORD style, int* advance, int* cell);
    /// Measures a character at a character size; 1, or 0 when it has no advance of its own.
    int GetFontInfoMbfSelf(DWORD code, int size, int halfWidth, int noExtra, int* advance,
                           int* cell);
    /// Renders a character into a glyph record of the given cell, or null.
    TKTFontUnitInfo* GetFontDataMbfSelf(DWORD code, int advance, int cell, int gray);
    /// The cell of an outline string; 1, or 0 for an empty string.
    int GetSpFontInfo(CMbfString* str, DWORD style, int* width, int* height);
    /// The composed glyph of a string, or null; a null string only frees the composed bitmap.
    TKTFontUnitInfo* GetSpFontData(CMbfString* str, DWORD style, int gray);
    /// The outline engine, with the unit's outline font opened when none is open.
    CFontLibMbf* GetFontLibMbf(int unused = 0);
    /// The outline path itself.
    COutlineGlyphs* GetOutlineGlyphs() { return m_pOutline.get(); }

    // Conversions of the Unicode fonts (forwarded; 0xFFFF / nothing without them).
    /// The Shift_JIS code of a code point; 0xFFFF when there is none.
    WORD Unicode2Shift_Jis(WORD code);
    /// A zero-ended string for Shift_JIS searches (one code per unit and the 0); 0.
    int Unicode2Shift_JisString(const WCHAR* in, WORD* out);
    /// The code point of a Shift_JIS code; 0xFFFF when there is none.
    WORD Shift_Jis2Unicode(WORD code);
    /// Zero-ended Shift_JIS bytes to Unicode (one unit per byte and the 0); 0, or -1
    /// when a lead byte has no trail byte.
    int Shift_Jis2UnicodeString(const BYTE* in, WCHAR* out);
    /// The unit's own display code of a code point; 0xFFFF when there is none.
    WORD Unicode2CommonCode(WORD code);
    /// Every unit of a zero-ended string to its common code, zero-ended; 0.
    int Unicode2CommonCodeString(const WCHAR* in, WCHAR* out);

    // Code attributes (results 0 found, 0xFFFF not found).
    /// The 8-byte character-type record of a code into record[8].
    int GetCodeType(WORD fileNo, WORD code, BYTE* record);
    /// 1 when the file's code types can be answered: a display-code file with a font package
    /// holding a code-attribute table (Unicode files: when the Unicode fonts serve them).
    int HasCodeTypes(WORD fileNo);
    /// The extended-attribute record of a code into out ((w + 1) / 2 bytes, at most
    /// `room`); 0xFFFF when none or when the record does not fit the work buffer or `room`.
    int GetExtAttr(WORD fileNo, WORD code, BYTE* out,
                   int room = static_cast<int>(fonttables::kExtAttrBufferBytes));
    /// The replacement string of a code into out (zero-ended, at most room - 1 units);
    /// its length, the code itself (length 1) when none, 0xFFFF for a Unicode file's code
    /// without replacement, 0 when room is below 2.
    int Code2RepStr_Cmn(WORD fileNo, WORD code, WCHAR* out, int room = fonttables::kRepStrUnits);

    // External images (0 found; 0xFFFF when the file has no such image).
    /// Copies a small image's encoded bytes to buffer (room *length bytes) and reports
    /// their count in *length.
    int GetExtImageData(WORD fileNo, DWORD number, BYTE* buffer, DWORD* length);
    /// A small image's width and height.
    int GetExtImageSize(WORD fileNo, DWORD number, WORD* width, WORD* height);
    /// As GetExtImageData for the large-image set.
    int GetExtLargeImgData(WORD fileNo, DWORD number, BYTE* buffer, DWORD* length);
    /// As GetExtImageSize for the large-image set.
    int GetExtLargeImgSize(WORD fileNo, DWORD number, WORD* width, WORD* height);
    /// The byte count of a large image's data into *length.
    int GetExtLargeImgDataSize(WORD fileNo, DWORD number, DWORD* length);
    /// The icon code made for a label (CDictIconTable::CreateIcon); 0xFFFF when none.
    static WORD CreateDictIcon(const WCHAR* label);

    // External characters and the Shift_JIS table.
    /// The code's Unicode units (count in *count when given), null when it has none.
    const CCodeAttr* Dispcode2Unicode(WORD fileNo, WORD code, int* count = nullptr);
    /// Units per entry of the file's own table ((c - 4) / 5; 1 when c is below 9).
    int GetUCTblWidth(WORD fileNo);
    /// The first Unicode unit of a display code 1-0x2FFF (style bit 31 clear); 0x3013
    /// otherwise and when it has none.
    WCHAR MapToUnicode(WORD fileNo, WORD code, DWORD style);
    /// Entry i of the fixed Shift_JIS table; 0x81AC for i outside 0-8191.
    static WORD GetSJisTblCode(int i);
    /// Numbers the 128 tables 0-127 (every reset).
    void InitWaizi2UCTbl();
    /// Frees every table's entries and clears the read flags.
    void DelWaizi2UCTbl();
    /// Reads a file's table (once until DelWaizi2UCTbl); a file without one gets it empty.
    void ReadWaizi2UCTbl(WORD fileNo);
    /// The entry of a display code in a table (binary search), null when none.
    static const CMapCodeItem* SearchUCByWaiziTbl(WORD code, const CMngMapCode* table);

    /// Installs the source of glyphs and sizes (null: none). Returns the previous one.
    IGlyphSource* SetGlyphSource(IGlyphSource* source);
    /// A number that changes at every ResetObject and FreeObject: what was learnt from the
    /// unit's font tables under one number holds while it stays.
    DWORD GetTablesSerial() const { return m_dwTablesSerial; }
    /// True when a glyph source answers in place of the unit's fonts.
    bool HasGlyphSource() const { return m_pSource != nullptr; }

protected:
    explicit CFontDisplay(CKTProject* project);

    /// The font set chosen for a file: primary, secondary and extra file numbers.
    struct TFontSet {
        WORD m_wPrimary = 0xFFFF, m_wSecondary = 0xFFFF, m_wExtra = 0xFFFF;
    };
    /// The package head of a file (the bitmap font archives'); null when it has none.
    const TFontPackageHead* GetFontPackageHead(WORD fileNo);
    /// Glyph index of a code in the file's package; -1 when none.
    long GetFontIndex(WORD fileNo, WORD code);
    /// Puts the font set of a file in place and returns its files.
    TFontSet SwitchFontArchByFileNo(WORD fileNo);
    /// The bitmap font archives (made with the object).
    CFontArchive* GetFontArchive() { return m_pArchive.get(); }
    /// Size in bytes of a registered file; 0 for a bad number.
    DWORD FileSize(WORD fileNo);
    /// Reads bytes of a unit file; false when the address cannot be set.
    bool ReadUnit(WORD fileNo, DWORD address, void* out, DWORD length);
    /// The bitmap or Unicode-font glyph of a request the outline path did not answer.
    TKTFontUnitInfo* GetRomFontData(WORD fileNo, WORD code, DWORD style);

private:
    class CCodeMap;
    class CPackagePictures;
    /// The Unicode fonts (the engine root's), or null.
    CUCFontDisplay* UC();
    /// True for a registered file of Unicode text.
    bool IsUnicodeFile(WORD fileNo);
    /// The engine's file number of a file ID; 0xFFFF when none.
    WORD FileNoOfID(WORD fileID);
    /// The card catalogue that answers a file's character tables in its place (a file of a
    /// card that reads its data from the catalogue), or null.
    CKTAllCards* Catalogue(WORD fileNo);
    /// Which file of the set (in order) holds a per-character record of a code.
    template <class Try> int SearchSet(WORD fileNo, WORD code, bool primaryByCode, Try tryFile);
    int ReadCodeType(WORD fileNo, long index, BYTE* record);
    int ReadExtAttr(WORD fileNo, long record, BYTE* out, int room);
    int ReadRepStr(WORD fileNo, long index, WCHAR* out, int room);
    tagExtImageMng* ExtImages(WORD fileNo);
    int FindExtImage(WORD fileNo, DWORD number, bool large,
                     const fonttables::tagExtImageIdx** entry, DWORD* length, DWORD* dataAddr);
    int ExtImageSize(WORD fileNo, DWORD number, bool large, WORD* width, WORD* height);
    CMngMapCode* ExtCharTable(WORD fileNo);

    CKTProject* m_pProject;
    CDataMng* m_pDataMng = nullptr;
    CUCFontDisplay* m_pUCFontDisplay = nullptr;
    IGlyphSource* m_pSource = nullptr;
    DWORD m_dwTablesSerial = 0;
    // Cell sizes measured in the open glyph run m_dwSizesRun, by file number, code and style.
    std::unordered_map<std::uint64_t, std::pair<int, int>> m_RunSizes;
    DWORD m_dwSizesRun = 0;
    // Which files hold Unicode text, as asked in the open glyph run m_dwUnicodeRun (-1 not asked).
    std::array<std::int8_t, kTableSlots> m_UnicodeFiles{};
    DWORD m_dwUnicodeRun = 0;
    std::unique_ptr<CFontArchive> m_pArchive;
    std::unique_ptr<CProjectFontArchiveHost> m_pArchiveHost;
    std::unique_ptr<COutlineGlyphs> m_pOutline;
    std::unique_ptr<CCodeMap> m_pCodeMap;                 // the outline path's view of the server
    std::unique_ptr<CPackagePictures> m_pPackagePictures; // the Unicode fonts' view of the archives
    std::unique_ptr<tagExtImageMng[]> m_pExtImages;       // kTableSlots
    std::unique_ptr<CMngMapCode[]> m_pWaiziTables;        // kTableSlots
};
