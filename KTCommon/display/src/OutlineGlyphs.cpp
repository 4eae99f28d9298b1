// The outline path of the glyph server: outline strings and glyphs rendered
// by the outline font engine.
//
// Sizes: the size index gives a cell (12, 16, 24, 32, 48, 96 px; others 24);
// the engine's character size is trunc(cell x 0.8 + 0.5) in single precision
// (the padding code 0xEF00 takes the cell itself). Style codes map to engine
// styles, and three of them also ask for reduced glyphs (3/4 of the size,
// lowered in their cell and one pixel wider below 20 px). The baseline sits at
// 0.86 of the engine's line height.
//
// Labels: every code point is measured at the label's cell, the advances are
// summed and the pen starts so that the run is centred in the three-cell-wide
// record; glyphs are copied in (raised a little for kana and ASCII, which sit
// low), then a two-ring frame (levels 128 and 192) is drawn over the edges.
#include "KTCommon/OutlineGlyphs.h"

#include "KTCommon/DictIcon.h"
#include "KTCommon/FontLibMbf.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr DWORD kGeta = 0x3013;
constexpr DWORD kNoMap = 0xFFFFFFFF;
constexpr WORD kOutlineFontId = 4121;

/// Cell of a size index.
int CellOf(DWORD style) {
    switch (style & FONTSTYLE_SIZE_MASK) {
    case 0:
        return 12;
    case 1:
        return 16;
    case 3:
        return 32;
    case 4:
        return 48;
    case 5:
        return 96;
    default:
        return 24;
    }
}

/// Engine style and reduced-size flag of style codes 0-12 (13 and above: 1, not reduced).
constexpr int kEngineStyle[13] = {1, 4, 2, 1, 11, 1, 4, 2, 14, 1, 5, 7, 6};
constexpr bool kReduced[13] = {false, false, false, true,  false, false, true,
                               true,  false, false, false, false, false};

DWORD StyleCode(DWORD style) {
    return (style & FONTSTYLE_CODE_MASK) >> 8;
}

/// The engine's character size of a cell: trunc(cell x 0.8 + 0.5), single precision.
int CharSize(int cell) {
    const float f = static_cast<float>(cell) * 0.8f + 0.5f;
    return static_cast<int>(f);
}

/// Rows a reduced glyph is lowered by in its cell.
int ReducedDrop(int cell) {
    switch (cell) {
    case 12:
    case 16:
        return 2;
    case 24:
        return 4;
    case 32:
        return 6;
    case 48:
        return 10;
    default:
        return 0;
    }
}

/// The code the engine renders and measures for a code.
DWORD EngineCode(DWORD code) {
    if (code == 0x3000)
        return 0x20;
    if (code >= 0xFF01 && code <= 0xFF5D)
        return code - 0xFEE0;
    return code;
}

} // namespace

// ---------------------------------------------------------------------------
// CMbfString

int CMbfString::SetLength(int n) {
    if (n < 0)
        return 0;
    if (n == 0) {
        m_pCodes.reset();
        m_nCount = 0;
        m_dwMarkMask = 0;
        m_nLabel = 0;
        return 1;
    }
    std::unique_ptr<DWORD[]> codes(new (std::nothrow) DWORD[static_cast<std::size_t>(n)]());
    if (!codes)
        return 0;
    const int keep = std::min(n, m_nCount);
    if (keep > 0)
        std::memcpy(codes.get(), m_pCodes.get(), sizeof(DWORD) * static_cast<std::size_t>(keep));
    m_pCodes = std::move(codes);
    m_nCount = n;
    return 1;
}

void CMbfString::SetText(const WCHAR* text) {
    SetLength(0);
    if (!text || !text[0])
        return;
    std::size_t len = 0;
    bool marks = false;
    for (; text[len]; ++len)
        if (text[len] == u'#' && text[len + 1] == u'(')
            marks = true;
    if (!SetLength(static_cast<int>(len)))
        return;
    int k = 0;
    bool marked = false;
    for (std::size_t i = 0; i < len; ++i) {
        if (marks && text[i] == u'#' && text[i + 1] == u'(') {
            marked = true;
            ++i;
            continue;
        }
        if (marks && marked && text[i] == u')' && text[i + 1] == u'#') {
            marked = false;
            ++i;
            continue;
        }
        if (marked)
            m_dwMarkMask |= 1u << (k % 32);
        m_pCodes[static_cast<std::size_t>(k++)] = text[i];
    }
    m_nCount = k;
}

// ---------------------------------------------------------------------------
// COutlineGlyphs

COutlineGlyphs::COutlineGlyphs(CKTProject* project) : m_pProject(project) {}

COutlineGlyphs::~COutlineGlyphs() = default;

IOutlineCodeMap* COutlineGlyphs::SetCodeMap(IOutlineCodeMap* map) {
    IOutlineCodeMap* old = m_pMap;
    m_pMap = map;
    m_MapPoints.clear();
    return old;
}

void COutlineGlyphs::DropKeptGlyphs() {
    m_Kept.clear();
    m_KeptBytes = 0;
    m_Advances.clear();
}

COutlineGlyphs::TGlyphKey COutlineGlyphs::KeyOf(DWORD code, const TFontStyleRequest& request,
                                                int baseline) {
    return TGlyphKey{
        code,          request.width, request.height,  request.gray,
        request.slant, request.bold,  request.outline, static_cast<std::int16_t>(baseline)};
}

int COutlineGlyphs::Advance(CFontLibMbf* lib, DWORD code) {
    const TFontStyleRequest* request = lib->Request();
    if (!request)
        return lib->GetCharAdvance(code, 0);
    const TGlyphKey key = KeyOf(code, *request, 0);
    if (const auto kept = m_Advances.find(key); kept != m_Advances.end()) {
        lib->SelectPlaneOf(code); // as measuring selects it
        return kept->second;
    }
    const int advance = lib->GetCharAdvance(code, 0);
    if (m_Advances.size() >= kKeptAdvances)
        m_Advances.clear();
    m_Advances.emplace(key, advance);
    return advance;
}

void COutlineGlyphs::FreeObject() {
    DropKeptGlyphs();
    if (m_pLib)
        m_pLib->OpenFont(nullptr, 0);
    m_bFontOpen = false;
    m_wFailedNo = 0xFFFF;
    m_dwFailedSize = 0;
    GetSpFontData(nullptr, 0, 1);
    // A kept string names a file number of this connection; the next one may
    // register another file under it.
    m_Str.SetLength(0);
    m_wKeptFile = 0xFFFF;
    m_wKeptCode = 0;
    m_MapPoints.clear();
}

bool COutlineGlyphs::HasFont() {
    GetFontLibMbf(0);
    return m_bFontOpen;
}

CFontLibMbf* COutlineGlyphs::GetFontLibMbf(int) {
    if (!m_pLib)
        m_pLib = std::make_unique<CFontLibMbf>(kPoolBytes);
    if (m_bFontOpen || !m_pProject || !m_pProject->GetFileCacheApp())
        return m_pLib.get();
    const WORD no = m_pProject->FileID2No(kOutlineFontId);
    if (no == 0xFFFF)
        return m_pLib.get();
    CKTFileCache* cache = m_pProject->GetFileCacheApp();
    cache->NC_ReadExDirect(no, nullptr, 0, 0); // opens a card file on first use
    const TNCFileUnit* unit = cache->GetFileUnit(no);
    const DWORD size = unit ? unit->m_dwSize.load() : 0;
    if (size == 0 || size > kMaxFontBytes)
        return m_pLib.get();
    // A font the engine refused is not read again for every glyph: it stays refused until
    // the next connection (FreeObject) or until the file number or size changes.
    if (no == m_wFailedNo && size == m_dwFailedSize)
        return m_pLib.get();
    // Held here until the engine takes it, so a unit lost during the read frees it.
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[size]);
    if (!image)
        return m_pLib.get();
    // Read past the block cache: the engine keeps the whole image, so blocks of it in the
    // cache would hold the same bytes a second time.
    const bool read = cache->NC_ReadExDirect(no, image.get(), size, 0) == 0;
    // The engine owns an image it is given, whether or not it opens; one that could not be
    // read whole is freed here and the font stays closed until the next connection.
    DropKeptGlyphs();
    m_bFontOpen = read && m_pLib->OpenFont(image.release(), size) == 1;
    if (!m_bFontOpen) {
        m_pLib->OpenFont(nullptr, 0);
        m_wFailedNo = no;
        m_dwFailedSize = size;
    }
    return m_pLib.get();
}

DWORD COutlineGlyphs::MapUcSpChar(WORD code) {
    static const struct {
        WORD code;
        DWORD point;
    } kTable[] = {{0xC041, 0x5E624}, {0xF766, 0x27A1},  {0xF77B, 0x5E06A}, {0xF820, 0x24EA},
                  {0xF857, 0x4E411}, {0xF8A2, 0x21E8},  {0xF9CA, 0x5E004}, {0xF9DD, 0x5E089},
                  {0xFD69, 0x25C6},  {0xFE3B, 0x5E0DE}, {0xFE41, 0x25A0}};
    if (code >= 0xF821 && code <= 0xF834)
        return 0x2460 + (code - 0xF821);
    for (const auto& row : kTable)
        if (row.code == code)
            return row.point;
    return kGeta;
}

int COutlineGlyphs::DispCodeToMbfString(CMbfString* str, WORD fileNo, WORD code) {
    if (!str || !m_pMap || !m_pProject || !m_pProject->GetFileCacheApp() ||
        fileNo >= m_pProject->GetFileCacheApp()->GetFileTotal())
        return 0; // an absent file (0xFFFF) has no map
    const std::uint32_t key = std::uint32_t(fileNo) << 16 | code;
    DWORD point = 0;
    if (const auto kept = m_MapPoints.find(key); kept != m_MapPoints.end()) {
        point = kept->second;
    } else {
        point = ReadMapPoint(fileNo, code);
        if (m_MapPoints.size() >= kKeptMapPoints)
            m_MapPoints.clear();
        m_MapPoints.emplace(key, point);
    }
    if (point == 0)
        return 0;
    if (!str->SetLength(0) || !str->SetLength(1))
        return 0;
    str->m_pCodes[0] = point;
    return 1;
}

DWORD COutlineGlyphs::ReadMapPoint(WORD fileNo, WORD code) {
    const DWORD map = m_pMap->UnicodeMapAddress(fileNo);
    if (map == kNoMap)
        return 0;
    const int index = m_pMap->GlyphIndex(fileNo, code);
    if (index < 0 || static_cast<DWORD>(index) == code)
        return 0;
    const TNCFileUnit* unit = m_pProject->GetFileCacheApp()->GetFileUnit(fileNo);
    const std::uint64_t size = unit ? unit->m_dwSize.load() : 0;
    const std::uint64_t entry = std::uint64_t(map) + 8 + 3 * std::uint64_t(index);
    if (std::uint64_t(map) + 4 > size || entry + 3 > size)
        return 0;
    m_pProject->NC_SetAddr(fileNo, map);
    const DWORD count = m_pProject->NC_GetDWord(fileNo);
    if (static_cast<DWORD>(index) >= count)
        return 0;
    m_pProject->NC_SetAddr(fileNo, static_cast<DWORD>(entry));
    const BYTE b0 = m_pProject->NC_GetByte(fileNo);
    const BYTE b1 = m_pProject->NC_GetByte(fileNo);
    const BYTE b2 = m_pProject->NC_GetByte(fileNo);
    if (b1 == 0 && b2 == 0)
        return 0;
    return DWORD(b0) << 16 | DWORD(b1) << 8 | b2;
}

CMbfString* COutlineGlyphs::DispCodeToMbfString(WORD fileNo, WORD code, DWORD style) {
    if ((style & FONTSTYLE_ICON) && code >= 0xE000 && code <= 0xEFFF && code != 0xEF00 &&
        code != 0xEF01) {
        const WCHAR* label = CDictIconTable::GetInstance().FindLabel(code);
        if (label) {
            m_Str.SetText(label);
            m_Str.m_nLabel = 1;
        } else {
            m_Str.SetLength(0);
        }
        m_wKeptCode = 0;
        return &m_Str;
    }
    if (!(style & FONTSTYLE_UNICODE) && fileNo == m_wKeptFile && code == m_wKeptCode &&
        m_Str.m_nCount > 0)
        return &m_Str;
    m_wKeptFile = fileNo;
    m_wKeptCode = code;
    if (code == 0xEF00 || code == 0xEF01 || (style & FONTSTYLE_UNICODE)) {
        DWORD point = code;
        if (code != 0xEF00 && code != 0xEF01) {
            if (style & FONTSTYLE_SPECIAL)
                point = MapUcSpChar(code);
            else if (style & FONTSTYLE_PLANE1)
                point = code + 0x10000u;
        }
        m_Str.SetLength(0);
        if (m_Str.SetLength(1))
            m_Str.m_pCodes[0] = point;
        return &m_Str;
    }
    if (DispCodeToMbfString(&m_Str, fileNo, code))
        return &m_Str;
    DWORD point = kGeta;
    if (code >= 1 && code <= 0x2FFF)
        point = m_pMap ? m_pMap->MapToUnicode(fileNo, code, style) : kGeta;
    m_Str.SetLength(0);
    if (m_Str.SetLength(1))
        m_Str.m_pCodes[0] = point;
    return &m_Str;
}

int COutlineGlyphs::GetFontInfoMbf(DWORD code, DWORD style, int* advance, int* cell) {
    const int c = CellOf(style);
    const DWORD sc = StyleCode(style);
    const int engineStyle = sc < 13 ? kEngineStyle[sc] : 1;
    m_bReduced = sc < 13 && kReduced[sc];
    const int f = code == 0xEF00 ? c : CharSize(c);
    CFontLibMbf* lib = GetFontLibMbf(0);
    lib->SetSizeAndStyle(m_bReduced ? f * 3 / 4 : f, engineStyle);
    int a = 0, unused = 0;
    const int r = GetFontInfoMbfSelf(code, f, engineStyle == 11, 0, &a, &unused);
    if (advance)
        *advance = a;
    if (cell)
        *cell = c;
    return r == 1 ? 0 : -1;
}

int COutlineGlyphs::GetFontInfoMbfSelf(DWORD code, int size, int halfWidth, int noExtra,
                                       int* advance, int* cell) {
    if (cell)
        *cell = size;
    CFontLibMbf* lib = GetFontLibMbf(0);
    const int d = m_bReduced ? size * 3 / 4 : size;
    lib->SetCharSize(halfWidth ? (d + 1) / 2 : d, d);
    int a = 0;
    int result = 1;
    if (code == 0xE100) {
        a = size;
    } else if (code == 0xEF00) {
        a = static_cast<int>((static_cast<float>(size) * 0.8f + 1.0f) * 0.5f);
    } else if (code == 0xEF01) {
        a = 1;
    } else {
        a = Advance(lib, EngineCode(code));
        if (a < 0) {
            a = Advance(lib, kGeta);
            if (a < 0)
                a = size;
            result = 0;
        } else if (m_bReduced && size < 20 && !noExtra) {
            ++a;
        }
    }
    if (advance)
        *advance = a;
    return result;
}

TKTFontUnitInfo* COutlineGlyphs::GetFontDataMbf(DWORD code, DWORD style, int gray) {
    int advance = 0, cell = 0;
    const int r = GetFontInfoMbf(code, style, &advance, &cell);
    return GetFontDataMbfSelf(r == -1 ? kGeta : code, advance, cell, gray);
}

TKTFontUnitInfo* COutlineGlyphs::GetFontDataMbfSelf(DWORD code, int advance, int cell, int gray) {
    CFontLibMbf* lib = GetFontLibMbf(0);
    // A selection the font refuses (its size or style) draws no glyph: the engine still holds
    // the last good selection, whose glyphs would not fit what the caller asked for.
    if (lib->SetGrayMode(gray) == 0)
        return nullptr;
    const int baseline =
        static_cast<int>(static_cast<float>(lib->GetFontLineHeight()) * 0.86f + 0.5f);
    if (code == 0xE100)
        return nullptr;
    DWORD c = EngineCode(code);
    if (code == 0xEF00 || code == 0xEF01)
        c = 0x20;
    const TKeptGlyph* glyph = nullptr;
    TKeptGlyph fresh;
    const TFontStyleRequest* request = lib->Request();
    TGlyphKey key{};
    if (request) {
        key = KeyOf(c, *request, baseline);
        const auto kept = m_Kept.find(key);
        if (kept != m_Kept.end()) {
            // The planes are selected as rendering selects them, so what follows (advances,
            // line heights, decorations) sees the engine as it would have been.
            lib->SelectPlaneOf(c);
            if (kept->second.fellBack)
                lib->SelectPlaneOf(kGeta);
            glyph = &kept->second;
        }
    }
    if (!glyph) {
        TGlyphBitmap* bm = lib->RenderChar(c, 0, static_cast<std::int16_t>(baseline));
        if (!bm && c != kGeta) {
            fresh.fellBack = true;
            bm = lib->RenderChar(kGeta, 0, static_cast<std::int16_t>(baseline));
        }
        if (bm && bm->bits) {
            fresh.present = true;
            fresh.width = bm->width;
            fresh.rows = bm->rows;
            fresh.depth = bm->depth;
            fresh.advance = bm->advance;
            fresh.left = bm->left;
            fresh.top = bm->top;
            fresh.bits.assign(bm->bits, bm->bits + std::size_t(bm->Pitch()) * bm->rows);
        }
        if (request) {
            if (m_KeptBytes + fresh.bits.size() > kKeptBytes)
                DropKeptGlyphs();
            m_KeptBytes += fresh.bits.size() + sizeof(TKeptGlyph);
            glyph = &m_Kept.emplace(key, std::move(fresh)).first->second;
        } else {
            glyph = &fresh;
        }
    }
    if (!glyph->present || cell <= 0)
        return nullptr;
    const std::size_t pitch = glyph->depth == 8 ? glyph->width : (glyph->width + 7u) / 8u;
    const BYTE* bits = glyph->bits.data();
    if (glyph->rows < cell) {
        // The record promises `cell` rows: a shorter bitmap is padded with blank rows.
        m_Padded.assign(pitch * static_cast<std::size_t>(cell), 0);
        std::memcpy(m_Padded.data(), glyph->bits.data(), pitch * glyph->rows);
        bits = m_Padded.data();
    } else if (glyph == &fresh) {
        // A glyph not kept (no font selection to key it by) lives on in the padded buffer.
        m_Padded = std::move(fresh.bits);
        bits = m_Padded.data();
    }
    m_Single = TKTFontUnitInfo{};
    m_Single.m_wWidth = glyph->width;
    m_Single.m_wHeight = static_cast<WORD>(cell);
    m_Single.m_bBits = static_cast<BYTE>(glyph->depth);
    m_Single.m_bPaletteKind = 2;
    m_Single.m_wPitch = static_cast<WORD>(pitch);
    m_Single.m_nAdvance = static_cast<std::int16_t>(advance ? advance : glyph->advance);
    m_Single.m_nYOffset =
        static_cast<std::int16_t>(glyph->top + (m_bReduced ? ReducedDrop(cell) : 0));
    m_Single.m_nXOrigin = glyph->left;
    m_Single.m_pBits = bits;
    return &m_Single;
}

int COutlineGlyphs::GetSpFontInfo(CMbfString* str, DWORD style, int* width, int* height) {
    int w = 0, h = 0;
    if (!str || str->m_nCount <= 0) {
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        return 0;
    }
    if (str->m_nLabel) {
        int advance = 0, cell = 0;
        GetFontInfoMbf(str->m_pCodes[0], style | 0x300, &advance, &cell);
        w = 3 * cell;
        h = cell;
    } else {
        for (int k = 0; k < str->m_nCount; ++k) {
            int advance = 0, cell = 0;
            GetFontInfoMbf(str->m_pCodes[static_cast<std::size_t>(k)], style, &advance, &cell);
            w += advance;
            if (h == 0)
                h = cell;
        }
    }
    str->m_nTotalWidth = w;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 1;
}

TKTFontUnitInfo* COutlineGlyphs::GetSpFontData(CMbfString* str, DWORD style, int gray) {
    m_ComposedBits.clear();
    m_ComposedBits.shrink_to_fit();
    m_Composed = TKTFontUnitInfo{};
    if (!str)
        return nullptr;
    if (str->m_nCount == 1)
        return GetFontDataMbf(str->m_pCodes[0], style, gray);
    if (str->m_nCount <= 0)
        return &m_Composed;
    // Composition copies bytes, so it always works on 8-bit glyphs.
    gray = 1;
    const bool label = str->m_nLabel != 0;
    if (label)
        style |= 0x300;
    int advance = 0, cell = 0;
    GetFontInfoMbf(str->m_pCodes[0], style, &advance, &cell);
    const bool marking = label && str->m_dwMarkMask != 0;
    bool squeezed = false; // every character at half width
    auto measure = [&](int k) {
        int a = 0, unused = 0;
        const bool half = squeezed || (marking && (str->m_dwMarkMask >> (k % 32) & 1u));
        GetFontInfoMbfSelf(str->m_pCodes[static_cast<std::size_t>(k)], cell, half ? 1 : 0,
                           label ? 1 : 0, &a, &unused);
        return a;
    };
    auto measureAll = [&] {
        int total = 0;
        for (int k = 0; k < str->m_nCount; ++k)
            total += measure(k);
        return total;
    };
    int sum = measureAll();
    const int W = str->m_nTotalWidth;
    // A label whose characters are wider than its box inside the frame ("ユーザー" has four
    // full-width ones for three cells) is drawn with half-width characters, so that none of it
    // runs under or past the frame.
    if (label && sum > W - 4) {
        squeezed = true;
        sum = measureAll();
    }
    const int H = cell;
    if (W <= 0 || H <= 0)
        return nullptr;
    int penX = (W - sum) / 2;
    int shrink = cell / 8;
    if (cell == 16)
        shrink = 2;
    else if (cell == 24 || cell == 32)
        shrink = 3;
    else if (cell == 48)
        shrink = 6;

    bool made = false;
    for (int k = 0; k < str->m_nCount; ++k) {
        const DWORD code = str->m_pCodes[static_cast<std::size_t>(k)];
        const int a = measure(k);
        const TKTFontUnitInfo* g = GetFontDataMbfSelf(code, a, cell, gray);
        if (!g || g->m_bBits != 8) {
            penX += a; // a character that renders nothing leaves its room empty
            continue;
        }
        if (!made) {
            m_ComposedBits.assign(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
            m_Composed.m_wWidth = static_cast<WORD>(W);
            m_Composed.m_wHeight = static_cast<WORD>(H);
            m_Composed.m_bBits = g->m_bBits;
            m_Composed.m_bPaletteKind = g->m_bPaletteKind;
            m_Composed.m_wPitch = static_cast<WORD>(W);
            m_Composed.m_nAdvance = static_cast<std::int16_t>(W);
            m_Composed.m_pBits = m_ComposedBits.data();
            made = true;
        }
        int y = g->m_nYOffset;
        if (label) {
            y = std::max(y - shrink, 0);
            if ((code >= 0x3041 && code <= 0x30FE) || (code >= 0xFF66 && code <= 0xFF9F))
                y += cell > 16 ? 2 : 1;
            else if (code <= 126 && cell > 16)
                y += 1;
        }
        const int x = penX - g->m_nXOrigin;
        const int copy = std::min({a + cell / 2, static_cast<int>(g->m_wPitch), W - x});
        const int skip = x < 0 ? -x : 0;
        for (int r = 0; copy - skip > 0 && r < cell; ++r) {
            const int dy = r + y;
            if (dy >= H)
                break;
            if (dy < 0)
                continue;
            std::memcpy(&m_ComposedBits[static_cast<std::size_t>(dy) * W + (x + skip)],
                        g->m_pBits + static_cast<std::size_t>(r) * g->m_wPitch + skip,
                        static_cast<std::size_t>(copy - skip));
        }
        penX += a;
    }
    if (!made)
        return nullptr;
    if (label) {
        auto put = [&](int x, int y, BYTE v) {
            if (x >= 0 && x < W && y >= 0 && y < H)
                m_ComposedBits[static_cast<std::size_t>(y) * W + x] = v;
        };
        for (int x = 1; x <= W - 2; ++x) {
            put(x, 0, 128);
            put(x, H - 1, 128);
        }
        for (int y = 1; y <= H - 2; ++y) {
            put(0, y, 128);
            put(W - 1, y, 128);
        }
        if (cell > 16) {
            for (int x = 2; x <= W - 3; ++x) {
                put(x, 1, 192);
                put(x, H - 2, 192);
            }
            for (int y = 1; y <= H - 2; ++y) {
                put(1, y, 192);
                put(W - 2, y, 192);
            }
        }
    }
    return &m_Composed;
}

bool COutlineGlyphs::LeftToUnicodeFonts(CMbfString* str, DWORD style) {
    if (!(style & FONTSTYLE_UNICODE) || !(style & (FONTSTYLE_SPECIAL | FONTSTYLE_PLANE1)) || !str ||
        str->m_nCount != 1 || !HasFont())
        return false;
    int advance = 0, cell = 0;
    return GetFontInfoMbf(str->m_pCodes[0], style, &advance, &cell) == -1;
}

TKTFontUnitInfo* COutlineGlyphs::GetTtfFontData(WORD fileNo, WORD code, DWORD style) {
    CMbfString* str = DispCodeToMbfString(fileNo, code, style);
    if (!str || str->m_nCount <= 0 || LeftToUnicodeFonts(str, style))
        return nullptr;
    TKTFontUnitInfo* rec = nullptr;
    if (str->m_nCount == 1) {
        rec = GetFontDataMbf(str->m_pCodes[0], style, 1);
    } else {
        if (str->m_nLabel || str->m_nTotalWidth <= 0)
            GetSpFontInfo(str, style, nullptr, nullptr); // sets the total width
        rec = GetSpFontData(str, style, 1);
    }
    if (!rec)
        return nullptr;
    rec->m_bBand[0] = rec->m_bBand[1] = rec->m_bBand[2] = rec->m_bBand[3] = 0;
    rec->m_bBandRows = 0;
    const DWORD sc = StyleCode(style);
    TLineDecoration line;
    CFontLibMbf* lib = GetFontLibMbf(0);
    bool have = false;
    if (sc == 9)
        have = lib->GetSecondLineInfo(&line) == 1;
    else if (sc >= 10 && sc <= 12)
        have = lib->GetUnderLineInfo(&line) == 1;
    if (have && static_cast<std::int16_t>(line.rows) > 0) {
        static const float kBandFactor = static_cast<float>(-0.2 * 0.86 / 0.8);
        const int top =
            static_cast<int>(static_cast<float>(lib->GetFontLineHeight()) * kBandFactor + 0.5f);
        rec->m_bBandRows = static_cast<BYTE>(line.rows);
        rec->m_bBand[0] = static_cast<BYTE>(line.startCoverage);
        rec->m_bBand[1] = 255;
        rec->m_bBand[2] = static_cast<BYTE>(line.endCoverage);
        rec->m_bBand[3] = static_cast<BYTE>(top + line.row - 1);
    }
    return rec;
}
