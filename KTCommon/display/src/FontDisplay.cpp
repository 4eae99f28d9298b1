// The glyph server's object, its life cycle (reset at every connection, free
// at every disconnection), glyph and size requests, the style-code table,
// and its access to the unit's font packages: the font sets, the package
// head of a file and the glyph index of a code.
//
// Glyph index of a code, by the package's index type:
//   0  ranges 1, 2, 3 (each when present): code - first + base
//   1  codes up to range 1's last code: the direct index table (u16 BE per code)
//   2  the sorted code list (u16 BE codes; the index is the code's position)
//   3  range 1 by the direct table; else range 2, else range 3
//   4  codes up to 0x2FFF by the sorted list when it has codes; else ranges 2, 3
#include "KTCommon/FontDisplay.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"

#include <cstring>
#include <new>

using namespace fonttables;

namespace {

// File IDs of the font files of the two font sets.
constexpr WORD kStdPrimaryID = 4096, kStdSecondaryID = 4107, kStdExtraID = 4108;
constexpr WORD kSDPrimaryID = 4109, kSDExtraID = 4110, kSDSecondaryID = 4111;
constexpr WORD kSpaceFileID = 4117; // the interface font whose space cell GetSpaceFontWidthUI asks
constexpr WORD kNoGlyph = 0xFFFF;

DWORD LE32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

} // namespace

CFontDisplay::CFontDisplay(CKTProject* project)
    : m_pProject(project), m_pPackages(new TPackage[kTableSlots]),
      m_pExtImages(new tagExtImageMng[kTableSlots]), m_pWaiziTables(new CMngMapCode[kTableSlots]) {
    InitWaizi2UCTbl();
}

CFontDisplay::~CFontDisplay() = default;

CFontDisplay* CFontDisplay::GetDefaultObject(CKTProject* project) {
    static CFontDisplay object(project);
    if (!object.m_pProject)
        object.m_pProject = project;
    return &object;
}

void CFontDisplay::ResetObject() {
    if (m_pProject) {
        m_pDataMng = m_pProject->GetDataMng();
        m_pUCFontDisplay = m_pProject->GetUCFontDisplay();
    }
    for (int i = 0; i < kTableSlots; ++i) {
        m_pPackages[i] = TPackage{};
        m_pExtImages[i] = tagExtImageMng{};
    }
    InitWaizi2UCTbl();
    m_StdSet = TFontSet{};
    m_SDSet = TFontSet{};
    m_bSDCard = false;
    if (!m_pProject || !m_pProject->GetFileCacheApp())
        return;
    CKTFileCache* cache = m_pProject->GetFileCacheApp();
    m_StdSet.m_wPrimary = cache->FileID2No(kStdPrimaryID);
    m_StdSet.m_wSecondary = cache->FileID2No(kStdSecondaryID);
    m_StdSet.m_wExtra = cache->FileID2No(kStdExtraID);
    m_bSDCard = m_pProject->ExistSDCard() != 0;
    if (m_bSDCard) {
        m_SDSet.m_wPrimary = cache->FileID2No(kSDPrimaryID);
        m_SDSet.m_wSecondary = cache->FileID2No(kSDSecondaryID);
        m_SDSet.m_wExtra = cache->FileID2No(kSDExtraID);
    }
}

void CFontDisplay::FreeObject() {
    DelWaizi2UCTbl();
    CDictIconTable::GetInstance().Clear();
}

IGlyphSource* CFontDisplay::SetGlyphSource(IGlyphSource* source) {
    IGlyphSource* old = m_pSource;
    m_pSource = source;
    return old;
}

TKTFontUnitInfo* CFontDisplay::GetFontData(WORD fileNo, WORD code, DWORD style) {
    return m_pSource ? m_pSource->GetFontData(fileNo, code, style) : nullptr;
}

int CFontDisplay::GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height) {
    int w = 0, h = 0;
    if (m_pSource)
        m_pSource->GetFontInfo(fileNo, code, style, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 0;
}

int CFontDisplay::GetSpaceFontWidthUI(DWORD style) {
    const DWORD size = style & FONTSTYLE_SIZE_MASK;
    if (m_pSource) {
        int w = 0;
        const WORD file = m_pProject ? m_pProject->FileID2No(kSpaceFileID) : kNoGlyph;
        m_pSource->GetFontInfo(file, 0xEF00, size, &w, nullptr);
        return w;
    }
    // The outline path's fixed answer for the space cell: the cell itself is its
    // character size, and the advance is trunc((cell x 0.8 + 1) x 0.5).
    const int cell = size < 6 ? GetFontHigh(size) : 24;
    return static_cast<int>((static_cast<float>(cell) * 0.8f + 1.0f) * 0.5f);
}

int CFontDisplay::ProcessFontStyleBoth(WORD, WORD code, DWORD* style) {
    // Unicode files and Unicode style words have a table of their own, which
    // comes with the Unicode fonts; until then every file uses the display codes'.
    return ProcessFontStyle(code, style);
}

int CFontDisplay::ProcessFontStyle(WORD code, DWORD* style) {
    if (code < 0xFF00)
        return 0;
    DWORD s = style ? *style : 0;
    if (code <= 0xFF48) {
        s &= ~FONTSTYLE_CODE_MASK;
        DWORD styleCode = 0;
        if (code % 2 == 0) {
            if (code == 0xFF00)
                styleCode = 2;
            else if (code == 0xFF02)
                styleCode = 1;
            else if (code >= 0xFF04 && code <= 0xFF18)
                styleCode = 3 + (code - 0xFF04) / 2u;
            else if (code == 0xFF40)
                styleCode = 14;
            else if (code == 0xFF42)
                styleCode = 15;
        }
        s |= styleCode << 8;
    } else {
        switch (code) {
        case 0xFF49:
            s |= FONTSTYLE_UNICODE;
            break;
        case 0xFF4A:
            s |= FONTSTYLE_STDSET;
            break;
        case 0xFF4B:
            s &= ~FONTSTYLE_STDSET;
            break;
        case 0xFF4C:
            s |= FONTSTYLE_SDSET;
            break;
        case 0xFF4D:
            s &= ~FONTSTYLE_SDSET;
            break;
        case 0xFF4E:
            s |= FONTSTYLE_ICON;
            break;
        case 0xFF4F:
            s &= ~FONTSTYLE_ICON;
            break;
        default:
            break;
        }
    }
    if (style)
        *style = s;
    return 1;
}

int CFontDisplay::GetFontHigh(DWORD style) {
    static const int heights[6] = {12, 16, 24, 32, 48, 96};
    const DWORD size = style & FONTSTYLE_SIZE_MASK;
    return size < 6 ? heights[size] : 16;
}

WORD CFontDisplay::CreateDictIcon(const WCHAR* label) {
    return CDictIconTable::GetInstance().CreateIcon(label);
}

// ---------------------------------------------------------------------------
// Font packages

DWORD CFontDisplay::TPackage::Table(DWORD headOffset) const {
    const DWORD v = LE32(m_Head + headOffset);
    return v == kAbsent ? kAbsent : m_dwHead + v;
}

WORD CFontDisplay::TPackage::Word(DWORD at) const {
    return static_cast<WORD>(m_Head[at] | (m_Head[at + 1] << 8));
}

DWORD CFontDisplay::FileSize(WORD fileNo) {
    CDataMng* mng = m_pDataMng ? m_pDataMng : (m_pProject ? m_pProject->GetDataMng() : nullptr);
    return mng ? mng->FileSize(fileNo) : 0;
}

bool CFontDisplay::ReadUnit(WORD fileNo, DWORD address, void* out, DWORD length) {
    if (!m_pProject || address == kAbsent || address > 0x7FFFFFFFu)
        return false;
    if (m_pProject->NC_SetAddr(fileNo, address) == kAbsent)
        return false;
    m_pProject->NC_ReadEx(fileNo, out, length);
    return true;
}

const CFontDisplay::TPackage* CFontDisplay::GetFontPackageHead(WORD fileNo) {
    // File numbers past the table slots (0xFFFF: a font file the unit lacks) have no package.
    if (fileNo >= kTableSlots || !m_pProject || !m_pProject->GetFileCacheApp() ||
        fileNo >= m_pProject->GetFileCacheApp()->GetFileTotal())
        return nullptr;
    TPackage& p = m_pPackages[fileNo];
    if (!p.m_bRead) {
        p.m_bRead = true;
        p.m_bPresent = false;
        CDataMng* mng = m_pDataMng ? m_pDataMng : m_pProject->GetDataMng();
        const DWORD item = mng ? mng->GetFontAddr(fileNo) : kAbsent;
        BYTE offset[4] = {};
        if (item != kAbsent && ReadUnit(fileNo, item + kPrefacePackageOffset, offset, 4)) {
            const DWORD rel = LE32(offset);
            if (rel != 0 && rel <= 0x7FFFFFFFu - item) {
                p.m_dwHead = item + rel;
                p.m_bPresent = ReadUnit(fileNo, p.m_dwHead, p.m_Head, kPackageHeadBytes);
            }
        }
    }
    return p.m_bPresent ? &p : nullptr;
}

long CFontDisplay::GetFontIndex(WORD fileNo, WORD code) {
    const TPackage* p = GetFontPackageHead(fileNo);
    if (!p)
        return -1;
    auto range = [&](int k, bool needPresent) -> long {
        const WORD first = p->Word(kHeadRangeFirst + 4 * k);
        const WORD last = p->Word(kHeadRangeFirst + 4 * k + 2);
        const WORD base = p->Word(kHeadRangeBase + 4 * k);
        const WORD present = p->Word(kHeadRangeBase + 4 * k + 2);
        if ((needPresent && present == 0) || code < first || code > last)
            return -1;
        return static_cast<long>(code - first) + base;
    };
    auto direct = [&]() -> long {
        const DWORD table = p->Table(8);
        BYTE be[2] = {};
        if (table == kAbsent || !ReadUnit(fileNo, table + 2u * code, be, 2))
            return -1;
        const WORD index = static_cast<WORD>(be[0] << 8 | be[1]);
        return index == kNoGlyph ? -1 : index;
    };
    auto sorted = [&]() -> long {
        const DWORD list = p->Table(kHeadSortedList);
        const WORD count = p->Word(kHeadRangeBase + 2);
        long lo = 0, hi = static_cast<long>(count) - 1;
        while (list != kAbsent && lo <= hi) {
            const long mid = (lo + hi) / 2;
            BYTE be[2] = {};
            if (!ReadUnit(fileNo, list + 2u * static_cast<DWORD>(mid), be, 2))
                return -1;
            const WORD c = static_cast<WORD>(be[0] << 8 | be[1]);
            if (c == code)
                return mid;
            if (c < code)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    };
    long index = -1;
    switch (p->m_Head[kHeadIndexType]) {
    case 0:
        for (int k = 0; k < 3 && index < 0; ++k)
            index = range(k, true);
        break;
    case 1:
        if (code <= p->Word(kHeadRangeFirst + 2))
            index = direct();
        break;
    case 2:
        index = sorted();
        break;
    case 3:
        if (code >= p->Word(kHeadRangeFirst) && code <= p->Word(kHeadRangeFirst + 2))
            index = direct();
        else if ((index = range(1, true)) < 0)
            index = range(2, false);
        break;
    case 4:
        if (code <= 0x2FFF && p->Word(kHeadRangeBase + 2) != 0)
            index = sorted();
        else if ((index = range(1, true)) < 0)
            index = range(2, true);
        break;
    default:
        break;
    }
    return index == kNoGlyph ? -1 : index;
}

CFontDisplay::TFontSet CFontDisplay::SwitchFontArchByFileNo(WORD fileNo) const {
    if (m_bSDCard && m_SDSet.m_wPrimary != kNoGlyph && m_pProject &&
        m_pProject->IsCardFileNo(fileNo))
        return m_SDSet;
    return m_StdSet;
}
