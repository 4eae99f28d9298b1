// The outline path of the glyph server: a glyph request (file number, 16-bit
// code, style word) becomes a short string of the outline font's code points
// (CMbfString), which the outline font engine (CFontLibMbf, over the unit's
// outline font file, file ID 4121) renders as an 8-bit anti-aliased glyph
// record. Dictionary icon labels of several characters are composed into one
// framed glyph three cells wide.
//
// COutlineGlyphs holds the operations and state the glyph server
// (CFontDisplay) keeps for this path, under their documented names; the glyph
// server owns one and forwards to it. What it needs of the bitmap archives and
// the external-character tables (a file's Unicode map, glyph indexes,
// MapToUnicode) comes through IOutlineCodeMap, installed by the glyph server.
//
// Rendered glyphs and measured advances are kept, keyed by the engine code and
// everything of the engine's selection that shapes them (size, style, gray
// mode; the baseline for glyphs), until the font is closed: a screen draws and
// measures the same few hundred characters on every key, and the engine decodes
// a whole glyph to measure it. The selection calls still run for a kept one, so
// the engine is left exactly as rendering or measuring would leave it.
#pragma once

#include "KTCommon/FontDisplay.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CKTProject;
class CFontLibMbf;
struct TFontStyleRequest;

/// The outline string: code points of one request.
class CMbfString {
public:
    CMbfString() = default;
    CMbfString(const CMbfString&) = delete;
    CMbfString& operator=(const CMbfString&) = delete;

    /// Sets the string from a zero-ended wide text (null or empty: empty). A text
    /// containing "#(" is parsed with marks: characters between "#(" and ")#" are
    /// marked and the mark characters dropped; other text is copied unit by unit.
    void SetText(const WCHAR* text);
    /// Resizes to n code points, keeping the first ones; 0 empties and clears mask
    /// and label flag. 1 on success, 0 for n < 0 or when memory runs out.
    int SetLength(int n);

    int m_nTotalWidth = 0;             // pixel width of the whole string
    int m_nCount = 0;                  // code points
    DWORD m_dwMarkMask = 0;            // bit k: character k (mod 32) is marked
    std::unique_ptr<DWORD[]> m_pCodes; // m_nCount code points
    int m_nLabel = 0;                  // 1 for a dictionary icon label
};

/// What the outline path asks of the bitmap archives and external-character tables.
class IOutlineCodeMap {
public:
    virtual ~IOutlineCodeMap() = default;
    /// Absolute address of the file's Unicode map (package head + head bytes 80-83),
    /// or 0xFFFFFFFF when the file has no package or no map.
    virtual DWORD UnicodeMapAddress(WORD fileNo) = 0;
    /// The glyph index of a display code in the file's package, or -1.
    virtual int GlyphIndex(WORD fileNo, WORD code) = 0;
    /// The external-character table's first Unicode unit for a display code; 0x3013 for none.
    virtual WCHAR MapToUnicode(WORD fileNo, WORD code, DWORD style) = 0;
};

class COutlineGlyphs {
public:
    /// Engine memory pool of the outline font engine.
    static constexpr int kPoolBytes = 0x40000;
    /// Largest outline font file read into memory.
    static constexpr DWORD kMaxFontBytes = 64u << 20;

    explicit COutlineGlyphs(CKTProject* project);
    ~COutlineGlyphs();
    COutlineGlyphs(const COutlineGlyphs&) = delete;
    COutlineGlyphs& operator=(const COutlineGlyphs&) = delete;

    /// Installs the code map (null: none); returns the previous one.
    IOutlineCodeMap* SetCodeMap(IOutlineCodeMap* map);
    /// Closes the outline font, frees the composed glyph and forgets the kept outline
    /// string (at disconnection: the next unit's file numbers mean other files).
    void FreeObject();
    /// True when the unit's outline font is open (opening it when none is).
    bool HasFont();
    /// True for the code points whose advance is fixed, not measured in the font
    /// (the padding cells 0xEF00 and 0xEF01, and 0xE100).
    static bool HasFixedAdvance(DWORD code) {
        return code == 0xEF00 || code == 0xEF01 || code == 0xE100;
    }

    /// The outline string of a request; empty when it has no outline glyph.
    CMbfString* DispCodeToMbfString(WORD fileNo, WORD code, DWORD style);
    /// 1 when the file's Unicode map gives the code a code point (then str holds it), else 0.
    int DispCodeToMbfString(CMbfString* str, WORD fileNo, WORD code);
    /// The code point of a special character; 0x3013 for codes not in the table.
    static DWORD MapUcSpChar(WORD code);
    /// True when a special character or plane-1 character of Unicode text (style bits 31 and
    /// 16 or 17) is one the open outline font does not have: its glyph then comes from the
    /// unit's Unicode font of that kind (whose own fallback is the geta mark), not from the
    /// outline font's geta mark.
    bool LeftToUnicodeFonts(CMbfString* str, DWORD style);
    /// The outline glyph of a request with its underline band, or null.
    TKTFontUnitInfo* GetTtfFontData(WORD fileNo, WORD code, DWORD style);
    /// One character's glyph, or null.
    TKTFontUnitInfo* GetFontDataMbf(DWORD code, DWORD style, int gray);
    /// Selects size and style and measures a character; 0, or -1 when it has no advance of its own.
    int GetFontInfoMbf(DWORD code, DWORD style, int* advance, int* cell);
    /// Measures a character at a character size; 1, or 0 when it has no advance of its own.
    int GetFontInfoMbfSelf(DWORD code, int size, int halfWidth, int noExtra, int* advance,
                           int* cell);
    /// Renders a character into a glyph record of the given cell, or null.
    TKTFontUnitInfo* GetFontDataMbfSelf(DWORD code, int advance, int cell, int gray);
    /// The cell of an outline string (stored as its total width); 1, or 0 for an empty string.
    int GetSpFontInfo(CMbfString* str, DWORD style, int* width, int* height);
    /// The composed glyph of a string, or null; a null string only frees the composed bitmap.
    TKTFontUnitInfo* GetSpFontData(CMbfString* str, DWORD style, int gray);
    /// The outline engine, with the unit's outline font opened when none is open.
    CFontLibMbf* GetFontLibMbf(int unused);

    /// The reduced-size flag of the last size selection.
    bool IsReducedSize() const { return m_bReduced; }
    /// Rendered glyphs kept (for tests and benchmarks).
    std::size_t KeptGlyphs() const { return m_Kept.size(); }
    /// Measured advances kept (for tests and benchmarks).
    std::size_t KeptAdvances() const { return m_Advances.size(); }

    /// Bytes of glyph bitmaps kept at most; past it the kept glyphs are dropped.
    static constexpr std::size_t kKeptBytes = 4u << 20;
    /// Advances kept at most; past it the kept advances are dropped.
    static constexpr std::size_t kKeptAdvances = 1u << 16;
    /// Map entries kept at most; past it they are dropped.
    static constexpr std::size_t kKeptMapPoints = 1u << 16;

private:
    /// What selects a rendered glyph: the engine code, the engine's selection and the baseline.
    struct TGlyphKey {
        DWORD code;
        std::uint16_t width, height;
        std::uint8_t gray, slant, bold, outline;
        std::int16_t baseline;
        bool operator==(const TGlyphKey&) const = default;
    };
    struct TGlyphKeyHash {
        std::size_t operator()(const TGlyphKey& k) const {
            std::uint64_t h = k.code;
            h = h * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(k.width) << 16 | k.height);
            h = h * 0x9E3779B97F4A7C15ull ^
                (std::uint64_t(k.gray) | std::uint64_t(k.slant) << 8 | std::uint64_t(k.bold) << 16 |
                 std::uint64_t(k.outline) << 24 | std::uint64_t(std::uint16_t(k.baseline)) << 32);
            return static_cast<std::size_t>(h ^ h >> 29);
        }
    };
    /// A rendered glyph as the engine gave it (present false: no glyph at all).
    struct TKeptGlyph {
        bool present = false;
        bool fellBack = false; // the code had no glyph and the geta mark was rendered
        std::uint16_t width = 0, rows = 0, depth = 0;
        std::int16_t advance = 0, left = 0, top = 0;
        std::vector<BYTE> bits;
    };
    /// Forgets every kept glyph and advance.
    void DropKeptGlyphs();
    /// The key of a code under the engine's current selection.
    static TGlyphKey KeyOf(DWORD code, const TFontStyleRequest& request, int baseline);
    /// The engine's advance of a code at the current selection (CFontLibMbf::GetCharAdvance),
    /// measured once per code and selection.
    int Advance(CFontLibMbf* lib, DWORD code);
    /// The code point the file's Unicode map gives a code, read from the unit; 0 for none.
    DWORD ReadMapPoint(WORD fileNo, WORD code);

    CKTProject* m_pProject;
    IOutlineCodeMap* m_pMap = nullptr;
    std::unique_ptr<CFontLibMbf> m_pLib;
    bool m_bFontOpen = false;
    WORD m_wFailedNo = 0xFFFF; // the font file the engine refused this connection, and its size
    DWORD m_dwFailedSize = 0;
    bool m_bReduced = false;
    CMbfString m_Str;
    WORD m_wKeptFile = 0xFFFF;
    WORD m_wKeptCode = 0;
    TKTFontUnitInfo m_Single = {};
    TKTFontUnitInfo m_Composed = {};
    std::vector<BYTE> m_ComposedBits;
    std::vector<BYTE> m_Padded; // a rendered bitmap with fewer rows than its cell, padded
    std::unordered_map<TGlyphKey, TKeptGlyph, TGlyphKeyHash> m_Kept;
    std::size_t m_KeptBytes = 0;
    std::unordered_map<TGlyphKey, int, TGlyphKeyHash> m_Advances;
    // The code points the files' Unicode maps gave (file number << 16 | code; 0: none), read
    // once a connection instead of seeking the map for every glyph drawn.
    std::unordered_map<std::uint32_t, DWORD> m_MapPoints;
};
