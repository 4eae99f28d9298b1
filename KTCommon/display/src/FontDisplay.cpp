// The glyph server's object, its life cycle (reset at every connection, free
// at every disconnection), glyph and size requests, the style-code tables,
// the forwarded outline path and Unicode conversions, and the font packages
// as the table lookups see them: package heads, glyph indexes and font sets,
// all from the bitmap font archives (CFontArchive).
//
// Where a glyph comes from: the outline path first (an outline string of the
// request rendered by the outline font engine); when it yields nothing, code
// 0xE100 is asked as 0x31D8, then a user dictionary's icon picture (code
// 0xE0BE with the icon bit), Unicode requests and Unicode files go to the
// Unicode fonts, and everything else to the bitmap archives. Sizes follow the
// same order, so that a width measured is the width of the glyph drawn.
#include "KTCommon/FontDisplay.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontArchive.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTPhases.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/OutlineGlyphs.h"
#include "KTCommon/UCFontDisplay.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace fonttables;

namespace {

constexpr WORD kSpaceFileID = 4117; // the interface font whose space cell GetSpaceFontWidthUI asks
constexpr WORD kUCStandardFileID = 4118; // the standard Unicode font file
constexpr WORD kInterfaceFileID = 4107;  // icon and interface font (style bit 28)
constexpr WORD kNoGlyph = 0xFFFF;
constexpr WORD kUserIconCode = 0xE0BE; // a user dictionary's icon in its own text
constexpr WORD kNoUCCode = 0xFFFF;

// The glyph runs: how deep they are nested, the open one's number, the last number given.
int g_runDepth = 0;
DWORD g_run = 0;
DWORD g_lastRun = 0;

DWORD NextRun() {
    if (++g_lastRun == 0)
        ++g_lastRun; // 0 stands for no run
    return g_lastRun;
}

} // namespace

CGlyphRun::CGlyphRun() {
    if (g_runDepth++ == 0)
        g_run = NextRun();
}

CGlyphRun::~CGlyphRun() {
    if (--g_runDepth == 0)
        g_run = 0;
}

DWORD CGlyphRun::Current() {
    return g_run;
}

void CGlyphRun::Renew() {
    if (g_runDepth > 0)
        g_run = NextRun();
}

/// What the outline path asks of the server: the file's Unicode map, glyph
/// indexes and the external-character tables.
class CFontDisplay::CCodeMap : public IOutlineCodeMap {
public:
    explicit CCodeMap(CFontDisplay* server) : m_pServer(server) {}
    DWORD UnicodeMapAddress(WORD fileNo) override {
        const TFontPackageHead* head = m_pServer->GetFontPackageHead(fileNo);
        return head ? head->m_dwUnicodeMap : kAbsent;
    }
    int GlyphIndex(WORD fileNo, WORD code) override {
        const long index = m_pServer->GetFontIndex(fileNo, code);
        return index < 0 || index > 0x7FFFFFFF ? -1 : static_cast<int>(index);
    }
    WCHAR MapToUnicode(WORD fileNo, WORD code, DWORD style) override {
        return m_pServer->MapToUnicode(fileNo, code, style);
    }

private:
    CFontDisplay* m_pServer;
};

/// What the Unicode fonts ask of the archives: pictures of size index 6 in a
/// user dictionary file's own package.
class CFontDisplay::CPackagePictures : public IUCPackagePictures {
public:
    explicit CPackagePictures(CFontArchive* archive) : m_pArchive(archive) {}
    int DecodePicture(WORD fileNo, WORD index, BYTE* buffer, std::size_t capacity, int* pitch,
                      int* bits, int* width, int* height) override {
        if (!buffer)
            return 0;
        return m_pArchive->GetOwnPicture(fileNo, index, buffer, capacity, pitch, bits, width,
                                         height);
    }
    int PictureSize(WORD fileNo, WORD index, int* width, int* height) override {
        return m_pArchive->GetOwnPicture(fileNo, index, nullptr, 0, nullptr, nullptr, width,
                                         height);
    }

private:
    CFontArchive* m_pArchive;
};

CFontDisplay::CFontDisplay(CKTProject* project)
    : m_pProject(project), m_pArchive(new CFontArchive),
      m_pArchiveHost(new CProjectFontArchiveHost(project)), m_pOutline(new COutlineGlyphs(project)),
      m_pCodeMap(new CCodeMap(this)), m_pPackagePictures(new CPackagePictures(m_pArchive.get())),
      m_pExtImages(new tagExtImageMng[kTableSlots]), m_pWaiziTables(new CMngMapCode[kTableSlots]) {
    m_pOutline->SetCodeMap(m_pCodeMap.get());
    InitWaizi2UCTbl();
}

CFontDisplay::~CFontDisplay() = default;

CFontDisplay* CFontDisplay::GetDefaultObject(CKTProject* project) {
    static CFontDisplay object(project);
    if (!object.m_pProject && project) {
        object.m_pProject = project;
        object.m_pArchiveHost.reset(new CProjectFontArchiveHost(project));
        object.m_pOutline.reset(new COutlineGlyphs(project));
        object.m_pOutline->SetCodeMap(object.m_pCodeMap.get());
    }
    return &object;
}

CUCFontDisplay* CFontDisplay::UC() {
    if (!m_pUCFontDisplay && m_pProject)
        m_pUCFontDisplay = m_pProject->GetUCFontDisplay();
    return m_pUCFontDisplay;
}

bool CFontDisplay::IsUnicodeFile(WORD fileNo) {
    if (!m_pProject || !m_pProject->GetFileCacheApp() || fileNo >= kTableSlots)
        return false;
    // Asked for every character drawn or measured (each time under the block cache's lock):
    // inside a glyph run a file's answer is kept.
    const DWORD run = CGlyphRun::Current();
    if (!run)
        return m_pProject->IsUnicodeFileNo(fileNo) != 0;
    if (run != m_dwUnicodeRun) {
        m_UnicodeFiles.fill(-1);
        m_dwUnicodeRun = run;
    }
    std::int8_t& known = m_UnicodeFiles[fileNo];
    if (known < 0)
        known = m_pProject->IsUnicodeFileNo(fileNo) ? 1 : 0;
    return known != 0;
}

WORD CFontDisplay::FileNoOfID(WORD fileID) {
    return m_pProject && m_pProject->GetFileCacheApp() ? m_pProject->FileID2No(fileID) : kNoGlyph;
}

void CFontDisplay::ResetObject() {
    ++m_dwTablesSerial;
    CGlyphRun::Renew();
    if (m_pProject) {
        m_pDataMng = m_pProject->GetDataMng();
        m_pUCFontDisplay = m_pProject->GetUCFontDisplay();
    }
    if (m_pUCFontDisplay) {
        m_pUCFontDisplay->SetPackagePictures(m_pPackagePictures.get());
        m_pUCFontDisplay->ResetObject();
    }
    for (int i = 0; i < kTableSlots; ++i)
        m_pExtImages[i] = tagExtImageMng{};
    InitWaizi2UCTbl();
    m_pArchive->ResetObject(m_pProject && m_pProject->GetFileCacheApp() ? m_pArchiveHost.get()
                                                                        : nullptr);
}

void CFontDisplay::FreeObject() {
    ++m_dwTablesSerial;
    CGlyphRun::Renew();
    DelWaizi2UCTbl();
    if (m_pUCFontDisplay)
        m_pUCFontDisplay->FreeObject();
    m_pArchive->FreeObject();
    m_pOutline->FreeObject();
    CDictIconTable::GetInstance().Clear();
}

IGlyphSource* CFontDisplay::SetGlyphSource(IGlyphSource* source) {
    IGlyphSource* old = m_pSource;
    m_pSource = source;
    CGlyphRun::Renew();
    return old;
}

TKTFontUnitInfo* CFontDisplay::GetFontData(WORD fileNo, WORD code, DWORD style) {
    kt::CPhaseScope phase("glyphs");
    if (m_pSource)
        return m_pSource->GetFontData(fileNo, code, style);
    if (TKTFontUnitInfo* glyph = m_pOutline->GetTtfFontData(fileNo, code, style))
        return glyph;
    // Code 0xE100 is kept in the bitmap archives as 0x31D8, a display code.
    if (code == 0xE100) {
        code = 0x31D8;
        style &= ~FONTSTYLE_UNICODE;
    }
    return GetRomFontData(fileNo, code, style);
}

TKTFontUnitInfo* CFontDisplay::GetRomFontData(WORD fileNo, WORD code, DWORD style) {
    CUCFontDisplay* uc = UC();
    // A user dictionary's icon: the picture its icon number names in its own package.
    if (code == kUserIconCode && (style & FONTSTYLE_ICON) && m_pProject &&
        m_pProject->GetFileCacheApp() && fileNo < kTableSlots &&
        m_pProject->IsUserCustomFileNo(fileNo)) {
        CKTDictionary* dict = m_pProject->GetDictionaryByDictID(m_pProject->FileNo2ID(fileNo));
        WORD icon = kNoUCCode;
        // The first of the dictionary's icon kinds (1-4) it has.
        for (WORD kind = 1; dict && kind <= 4 && (icon & 0xFF) == 0xFF; ++kind)
            icon = dict->GetDictIconID(kind, nullptr);
        if ((icon & 0xFF) != 0xFF)
            return uc && icon >= 128 ? uc->UCGetFontData(fileNo, static_cast<WORD>(icon - 128), 6)
                                     : nullptr;
    }
    if (style & FONTSTYLE_UNICODE)
        return uc ? uc->UCGetFontData(FileNoOfID(kUCStandardFileID), code, style) : nullptr;
    if (!(style & FONTSTYLE_ICON) && IsUnicodeFile(fileNo))
        return uc ? uc->UCGetFontData(fileNo, code, style) : nullptr;
    return m_pArchive->GetRomFontData(fileNo, code, style);
}

int CFontDisplay::GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height) {
    kt::CPhaseScope phase("glyphs");
    // Inside a glyph run a size measured once is the size of the same request again.
    const DWORD run = m_pSource || (style & FONTSTYLE_ICON) ? 0 : CGlyphRun::Current();
    const std::uint64_t key = std::uint64_t{fileNo} << 48 | std::uint64_t{code} << 32 | style;
    if (run) {
        if (run != m_dwSizesRun) {
            m_RunSizes.clear();
            m_dwSizesRun = run;
        }
        if (const auto kept = m_RunSizes.find(key); kept != m_RunSizes.end()) {
            if (width)
                *width = kept->second.first;
            if (height)
                *height = kept->second.second;
            return 0;
        }
    }
    int w = 0, h = 0;
    if (m_pSource) {
        m_pSource->GetFontInfo(fileNo, code, style, &w, &h);
    } else {
        CMbfString* str = m_pOutline->DispCodeToMbfString(fileNo, code, style);
        // The outline sizes answer when the outline path can draw the string: the
        // font is open, or every code point has a fixed size of its own (the
        // padding cells). Otherwise the glyph comes from the paths below, and so
        // does its size.
        bool outline = str && str->m_nCount > 0 && !m_pOutline->LeftToUnicodeFonts(str, style);
        if (outline && !m_pOutline->HasFont())
            for (int k = 0; k < str->m_nCount && outline; ++k)
                outline =
                    COutlineGlyphs::HasFixedAdvance(str->m_pCodes[static_cast<std::size_t>(k)]);
        if (!outline || m_pOutline->GetSpFontInfo(str, style, &w, &h) != 1) {
            w = h = 0;
            CUCFontDisplay* uc = UC();
            if (style & FONTSTYLE_UNICODE) {
                if (uc)
                    uc->UCGetFontInfo(FileNoOfID(kUCStandardFileID), code, &w, &h, style);
            } else {
                const WORD file = (style & FONTSTYLE_ICON) ? FileNoOfID(kInterfaceFileID) : fileNo;
                if (IsUnicodeFile(file)) {
                    if (uc)
                        uc->UCGetFontInfo(file, code, &w, &h, style);
                } else if (m_pArchive->GetFontSize(file, code, style, &w, &h) != 0) {
                    w = h = 0;
                }
            }
        }
    }
    // The run's number is asked again: the request may have reset the server.
    if (run && run == CGlyphRun::Current() && (w != 0 || h != 0))
        m_RunSizes.emplace(key, std::pair{w, h});
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 0;
}

int CFontDisplay::GetSpaceFontWidthUI(DWORD style) {
    int w = 0;
    GetFontInfo(FileNoOfID(kSpaceFileID), 0xEF00, style & FONTSTYLE_SIZE_MASK, &w, nullptr);
    return w;
}

int CFontDisplay::GetBitmapData(WORD fileNo, WORD code, int* pitch, int* bits, BYTE* buffer,
                                std::size_t bufferSize) {
    int p = 0, b = 0;
    int result = -1;
    if (buffer && IsUnicodeFile(fileNo)) {
        CUCFontDisplay* uc = UC();
        if (uc && bufferSize >= kPictureBytes) {
            result = uc->UCGetBitmapData_UD(fileNo, code, &p, &b, buffer);
        } else if (uc) {
            // The Unicode fonts write whole picture buffers: a smaller one gets a copy.
            int w = 0, h = 0;
            std::vector<BYTE> whole(kPictureBytes);
            if (uc->UCGetBitmapData_UD(fileNo, code, &p, &b, whole.data()) == 0 &&
                uc->UCGetBitmapSize_UD(fileNo, code, &w, &h) == 0 &&
                static_cast<std::size_t>(p) * static_cast<std::size_t>(h) <= bufferSize) {
                std::memcpy(buffer, whole.data(), static_cast<std::size_t>(p) * h);
                result = 0;
            }
        }
    } else if (buffer) {
        result = m_pArchive->GetBitmapData(fileNo, code, &p, &b, buffer, bufferSize);
    }
    if (result != 0)
        return -1;
    if (pitch)
        *pitch = p;
    if (bits)
        *bits = b;
    return 0;
}

int CFontDisplay::GetBitmapSize(WORD fileNo, WORD code, int* width, int* height) {
    int w = 0, h = 0;
    int result = -1;
    if (m_pProject && m_pProject->GetFileCacheApp() && fileNo < kTableSlots &&
        m_pProject->IsUserCustomFileNo(fileNo)) {
        CUCFontDisplay* uc = UC();
        result = uc ? uc->UCGetBitmapSize_UD(fileNo, code, &w, &h) : -1;
    } else {
        result = m_pArchive->GetBitmapSize(fileNo, code, &w, &h);
    }
    if (result != 0)
        w = h = 0;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return result == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// The outline path

CMbfString* CFontDisplay::DispCodeToMbfString(WORD fileNo, WORD code, DWORD style) {
    return m_pOutline->DispCodeToMbfString(fileNo, code, style);
}
int CFontDisplay::DispCodeToMbfString(CMbfString* str, WORD fileNo, WORD code) {
    return m_pOutline->DispCodeToMbfString(str, fileNo, code);
}
DWORD CFontDisplay::MapUcSpChar(WORD code) {
    return COutlineGlyphs::MapUcSpChar(code);
}
TKTFontUnitInfo* CFontDisplay::GetTtfFontData(WORD fileNo, WORD code, DWORD style) {
    return m_pOutline->GetTtfFontData(fileNo, code, style);
}
TKTFontUnitInfo* CFontDisplay::GetFontDataMbf(DWORD code, DWORD style, int gray) {
    return m_pOutline->GetFontDataMbf(code, style, gray);
}
int CFontDisplay::GetFontInfoMbf(DWORD code, DWORD style, int* advance, int* cell) {
    return m_pOutline->GetFontInfoMbf(code, style, advance, cell);
}
int CFontDisplay::GetFontInfoMbfSelf(DWORD code, int size, int halfWidth, int noExtra, int* advance,
                                     int* cell) {
    return m_pOutline->GetFontInfoMbfSelf(code, size, halfWidth, noExtra, advance, cell);
}
TKTFontUnitInfo* CFontDisplay::GetFontDataMbfSelf(DWORD code, int advance, int cell, int gray) {
    return m_pOutline->GetFontDataMbfSelf(code, advance, cell, gray);
}
int CFontDisplay::GetSpFontInfo(CMbfString* str, DWORD style, int* width, int* height) {
    return m_pOutline->GetSpFontInfo(str, style, width, height);
}
TKTFontUnitInfo* CFontDisplay::GetSpFontData(CMbfString* str, DWORD style, int gray) {
    return m_pOutline->GetSpFontData(str, style, gray);
}
CFontLibMbf* CFontDisplay::GetFontLibMbf(int unused) {
    return m_pOutline->GetFontLibMbf(unused);
}

// ---------------------------------------------------------------------------
// Conversions of the Unicode fonts

WORD CFontDisplay::Unicode2Shift_Jis(WORD code) {
    CUCFontDisplay* uc = UC();
    return uc ? uc->Unicode2Shift_Jis(code) : kNoUCCode;
}

int CFontDisplay::Unicode2Shift_JisString(const WCHAR* in, WORD* out) {
    CUCFontDisplay* uc = UC();
    if (uc)
        return uc->Unicode2Shift_JisString(in, out);
    if (out)
        out[0] = 0;
    return 0;
}

WORD CFontDisplay::Shift_Jis2Unicode(WORD code) {
    CUCFontDisplay* uc = UC();
    return uc ? uc->Shift_Jis2Unicode(code) : kNoUCCode;
}

int CFontDisplay::Shift_Jis2UnicodeString(const BYTE* in, WCHAR* out) {
    CUCFontDisplay* uc = UC();
    if (uc)
        return uc->Shift_Jis2UnicodeString(in, out);
    if (out)
        out[0] = 0;
    return 0;
}

WORD CFontDisplay::Unicode2CommonCode(WORD code) {
    CUCFontDisplay* uc = UC();
    return uc ? uc->Unicode2CommonCode(code) : kNoUCCode;
}

int CFontDisplay::Unicode2CommonCodeString(const WCHAR* in, WCHAR* out) {
    CUCFontDisplay* uc = UC();
    if (uc)
        return uc->Unicode2CommonCodeString(in, out);
    if (out)
        out[0] = 0;
    return 0;
}

int CFontDisplay::ProcessFontStyleBoth(WORD fileNo, WORD code, DWORD* style) {
    // Unicode text has style codes of its own, unless the icon font is asked for.
    DWORD s = style ? *style : 0;
    if (!(s & FONTSTYLE_ICON) && ((s & FONTSTYLE_UNICODE) || IsUnicodeFile(fileNo))) {
        CUCFontDisplay* uc = UC();
        const int r = uc ? uc->UCProcessFontStyle(code, &s) : 0;
        if (style)
            *style = s;
        return r;
    }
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
