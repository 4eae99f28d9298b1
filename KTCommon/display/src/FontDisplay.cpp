// The glyph server's object, its life cycle (reset at every connection, free
// at every disconnection), glyph and size requests, the style-code table, and
// the font packages as the table lookups see them: package heads, glyph
// indexes and font sets, all from the bitmap font archives (CFontArchive).
#include "KTCommon/FontDisplay.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/FontArchive.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"

#include <cstring>
#include <new>

using namespace fonttables;

namespace {

constexpr WORD kSpaceFileID = 4117; // the interface font whose space cell GetSpaceFontWidthUI asks
constexpr WORD kNoGlyph = 0xFFFF;

} // namespace

CFontDisplay::CFontDisplay(CKTProject* project)
    : m_pProject(project), m_pArchive(new CFontArchive),
      m_pArchiveHost(new CProjectFontArchiveHost(project)),
      m_pExtImages(new tagExtImageMng[kTableSlots]), m_pWaiziTables(new CMngMapCode[kTableSlots]) {
    InitWaizi2UCTbl();
}

CFontDisplay::~CFontDisplay() = default;

CFontDisplay* CFontDisplay::GetDefaultObject(CKTProject* project) {
    static CFontDisplay object(project);
    if (!object.m_pProject) {
        object.m_pProject = project;
        object.m_pArchiveHost.reset(new CProjectFontArchiveHost(project));
    }
    return &object;
}

void CFontDisplay::ResetObject() {
    if (m_pProject) {
        m_pDataMng = m_pProject->GetDataMng();
        m_pUCFontDisplay = m_pProject->GetUCFontDisplay();
    }
    for (int i = 0; i < kTableSlots; ++i)
        m_pExtImages[i] = tagExtImageMng{};
    InitWaizi2UCTbl();
    m_pArchive->ResetObject(m_pProject && m_pProject->GetFileCacheApp() ? m_pArchiveHost.get()
                                                                        : nullptr);
}

void CFontDisplay::FreeObject() {
    DelWaizi2UCTbl();
    m_pArchive->FreeObject();
    CDictIconTable::GetInstance().Clear();
}

IGlyphSource* CFontDisplay::SetGlyphSource(IGlyphSource* source) {
    IGlyphSource* old = m_pSource;
    m_pSource = source;
    return old;
}

TKTFontUnitInfo* CFontDisplay::GetFontData(WORD fileNo, WORD code, DWORD style) {
    if (m_pSource)
        return m_pSource->GetFontData(fileNo, code, style);
    // Code 0xE100 is kept in the bitmap archives as 0x31D8, a display code.
    if (code == 0xE100) {
        code = 0x31D8;
        style &= ~FONTSTYLE_UNICODE;
    }
    return m_pArchive->GetRomFontData(fileNo, code, style);
}

int CFontDisplay::GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height) {
    int w = 0, h = 0;
    if (m_pSource)
        m_pSource->GetFontInfo(fileNo, code, style, &w, &h);
    else if (m_pArchive->GetFontSize(fileNo, code, style, &w, &h) != 0)
        w = h = 0;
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

const TFontPackageHead* CFontDisplay::GetFontPackageHead(WORD fileNo) {
    // File numbers past the table slots (0xFFFF: a font file the unit lacks) have no package.
    if (fileNo >= kTableSlots)
        return nullptr;
    return m_pArchive->GetFontPackageHead(fileNo);
}

long CFontDisplay::GetFontIndex(WORD fileNo, WORD code) {
    if (!GetFontPackageHead(fileNo))
        return -1;
    const long index = m_pArchive->GetFontIndex(fileNo, code);
    return index == kNoGlyph ? -1 : index;
}

CFontDisplay::TFontSet CFontDisplay::SwitchFontArchByFileNo(WORD fileNo) {
    m_pArchive->SwitchFontArchByFileNo(fileNo);
    TFontSet set;
    set.m_wPrimary = m_pArchive->GetSlotFile(0);
    set.m_wSecondary = m_pArchive->GetSlotFile(1);
    set.m_wExtra = m_pArchive->GetSlotFile(3);
    return set;
}
