// Bodies of the interfaces in ProjectSeams.h: the headword, example (single and
// multi-dictionary) and spelling-check search objects (the mark-up rule objects
// are made in text/src/TagRuleSeams.cpp, the list objects in text/src/ListSeams.cpp, the
// text view models in text/src/TextViewSeams.cpp), and
// stand-ins for the rest. The other object makers answer "none" until the work
// that builds each class replaces them. The code queries and conversions ask
// the glyph server about the unit's code-type file (file ID 4118, the standard
// Unicode font); a unit without that file, or a code its tables lack, is
// answered from fixed Unicode ranges.
#include "KTCommon/ProjectSeams.h"

#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTAndSearch.h"
#include "KTCommon/KTMultiExamSearch.h"
#include "KTCommon/KTMultiSearch.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSpellChkSearch.h"

#include <cstring>
#include <new>

CKTSearch* KTDefaultNormalSearch(CKTProject* project) {
    return CKTNormalSearch::GetDefaultObject(project);
}
CKTSearch* KTDefaultMultiSearch(CKTProject* project) {
    return CKTMultiSearch::GetDefaultObject(project);
}
CKTSearch* KTDefaultAndSearch(CKTProject* project) {
    return CKTAndSearch::GetDefaultObject(project);
}
CKTSearch* KTDefaultMultiExamSearch(CKTProject* project) {
    return CKTMultiExamSearch::GetDefaultObject(project);
}
CKTSearch* KTDefaultSpellChkSearch(CKTProject* project) {
    return CKTSpellChkSearch::GetDefaultObject(project);
}
CKTSearch* KTNewNormalSearch(CKTProject* project) {
    return new (std::nothrow) CKTNormalSearch(project);
}
CKTSearch* KTNewMultiSearch(CKTProject* project) {
    return new (std::nothrow) CKTMultiSearch(project);
}

namespace {

bool In(WCHAR c, WCHAR low, WCHAR high) {
    return c >= low && c <= high;
}

constexpr WORD kCodeTypeFileID = 4118;

/// The glyph server and the file number of the unit's code-type file; false when the
/// unit has no such file or the glyph server cannot answer from it.
bool CodeTypeFile(CKTProject* project, CFontDisplay** server, WORD* fileNo) {
    if (!project || !project->GetFileCacheApp())
        return false;
    *fileNo = project->FileID2No(kCodeTypeFileID);
    *server = project->GetFontDisplay();
    return *fileNo != 0xFFFF && *server != nullptr && (*server)->HasCodeTypes(*fileNo);
}

} // namespace

int KTGetCodeType(CKTProject* project, WCHAR c, BYTE out[8]) {
    std::memset(out, 0, 8);
    CFontDisplay* server = nullptr;
    WORD fileNo = 0xFFFF;
    if (CodeTypeFile(project, &server, &fileNo))
        return server->GetCodeType(fileNo, c, out);
    // Letters and the other characters of Latin headwords: alphabetic.
    if (c != 0 && c < 0x80 &&
        (In(c, 'A', 'Z') || In(c, 'a', 'z') || In(c, '0', '9') ||
         std::strchr(".'/-!&", static_cast<char>(c)) != nullptr)) {
        out[0] = 0xC0;
        return 0;
    }
    // Full-width letters and digits: the kanji class, as the unit's own table has them.
    if (In(c, 0xFF10, 0xFF19) || In(c, 0xFF21, 0xFF3A) || In(c, 0xFF41, 0xFF5A)) {
        out[0] = 0x80;
        return 0;
    }
    // Kana (hiragana, katakana, the long-vowel mark, half-width katakana).
    if (In(c, 0x3041, 0x3096) || In(c, 0x30A1, 0x30FA) || c == 0x30FC || In(c, 0xFF66, 0xFF9F)) {
        out[3] = 0x80;
        return 0;
    }
    // Ideographs and the repetition mark.
    if (In(c, 0x4E00, 0x9FFF) || In(c, 0x3400, 0x4DBF) || In(c, 0xF900, 0xFAFF) || c == 0x3005) {
        out[3] = 0x10;
        return 0;
    }
    return 1;
}

int KTCode2RepStr(CKTProject* project, WCHAR c, WCHAR* out, int room) {
    CFontDisplay* server = nullptr;
    WORD fileNo = 0xFFFF;
    if (room >= 2 && CodeTypeFile(project, &server, &fileNo)) {
        const int n = server->Code2RepStr_Cmn(fileNo, c, out, room);
        if (n != 0xFFFF)
            return n;
        out[0] = 0;
        return 0; // a Unicode file without replacement for the unit
    }
    // Full-width ASCII forms stand for their ASCII partners (the key converter maps them).
    if (room >= 2 && In(c, 0xFF01, 0xFF5E)) {
        out[0] = c;
        out[1] = 0;
        return 1;
    }
    if (room >= 1)
        out[0] = 0;
    return 0;
}

namespace {

/// The glyph server when the unit has the standard Unicode font file, whose
/// conversion tables the Unicode fonts serve; null otherwise.
CFontDisplay* ConversionServer(CKTProject* project) {
    if (!project || !project->GetFileCacheApp() || project->FileID2No(kCodeTypeFileID) == 0xFFFF)
        return nullptr;
    return project->GetFontDisplay();
}

} // namespace

WORD KTUnicode2ShiftJis(CKTProject* project, WCHAR c) {
    // The unit's table, one unit at a time as the string conversion does it;
    // what it lacks comes from the fixed ranges below.
    if (CFontDisplay* server = ConversionServer(project); server && c != 0) {
        const WCHAR in[2] = {c, 0};
        WORD out[2] = {};
        server->Unicode2Shift_JisString(in, out);
        if (out[0] != 0 && out[0] != 0xFFFF)
            return out[0];
    }
    if (In(c, 0x3041, 0x3093))
        return static_cast<WORD>(0x829F + (c - 0x3041));
    if (In(c, 0x30A1, 0x30F6)) {
        // The trail byte 0x7F is not used: the codes skip it.
        const int offset = c - 0x30A1;
        return static_cast<WORD>(0x8340 + offset + (offset >= 0x3F ? 1 : 0));
    }
    switch (c) {
    case 0x30FC:
        return 0x815B;
    case 0x3000:
    case 0x0020:
        return 0x2000;
    case '*':
    case 0xFF0A:
        return 0x8196;
    case '?':
    case 0xFF1F:
        return 0x8148;
    default:
        return 0;
    }
}

WORD KTUnicode2CommonCode(CKTProject* project, WCHAR c) {
    if (CFontDisplay* server = ConversionServer(project)) {
        const WORD code = server->Unicode2CommonCode(c);
        if (code != 0xFFFF)
            return code;
    }
    return c; // no table: the unit itself
}
