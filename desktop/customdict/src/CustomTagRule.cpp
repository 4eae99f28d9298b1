// Tag-line walks of the custom dictionaries' rule objects.
//
// 414 and 100 change what the base walk finds, so they run the base walk and
// judge its answer: 414 walks on past a line of domain 7 in an example-entry
// walk; 100 answers 0xFFFF for a backward example-entry walk that started on
// a tag-15 line.
//
// 587 changes the steps inside the walk, so it walks itself, step by step as
// the base does, with these differences: forward, a closing domain-4 line
// marks the stack, and the next closing line (of an explanation or another
// block) first lowers the start depth by one; an example-entry walk is judged
// like any other kind; a line outside the walk's kind is still found when its
// domain 4 sits on a code of the kind; and a kind-32 walk one level below its
// start finds its line only when the code just popped from above was domain
// 4. Walks of 587 end at the entry's border (they do not cross into the next
// idiom entry).
#include "customdict/CustomText.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/TagRuleLayout.h"
#include "CustomShared.h"

using kt::tagrule::kDomainBegin;
using kt::tagrule::kMaxDomainDepth;

namespace {

using customdict::kNoLine;
using customdict::kEnlargedView;

constexpr WORD kDomainEnd = 0x0200;
constexpr WORD kExampleEntryWalk = 1024;

bool IsDomain(WORD code, BYTE n) {
    return (code & 0xFF) == n;
}

/// The code just below the top of the stack; 0 when there is none.
WORD Below(const TDomainStack& s) {
    return s.wCount >= 2 && s.wCount <= kMaxDomainDepth ? s.wCode[s.wCount - 2] : 0;
}

/// The stack slot just above the top: the code last popped from that position.
WORD Above(const TDomainStack& s) {
    return s.wCount <= kMaxDomainDepth ? s.wCode[s.wCount] : 0;
}

} // namespace

// ---- 414 ---------------------------------------------------------------------------------------

CCustomTagRule414::~CCustomTagRule414() = default;

WORD CCustomTagRule414::GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    for (;;) {
        const WORD tag = CKTTagRule::GetNextTagLine(kind, entry, line, flag, out);
        if (tag == kNoLine || kind != kExampleEntryWalk || m_bQVMode || !IsDomain(CurrDomain(), 7))
            return tag;
        // A line of domain 7: the walk goes on from it.
    }
}

WORD CCustomTagRule414::GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    for (;;) {
        const WORD tag = CKTTagRule::GetPrevTagLine(kind, entry, line, flag, out);
        if (tag == kNoLine || kind != kExampleEntryWalk || m_bQVMode || !IsDomain(CurrDomain(), 7))
            return tag;
        // From line 0 the next read lies before the entry: the base walk ends there.
    }
}

// ---- 100 ---------------------------------------------------------------------------------------

CCustomTagRule100::~CCustomTagRule100() = default;

WORD CCustomTagRule100::GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    if (kind != kExampleEntryWalk || !entry || !line)
        return CKTTagRule::GetPrevTagLine(kind, entry, line, flag, out);
    const DWORD fromEntry = *entry;
    const WORD fromLine = *line;
    WORD tag = CKTTagRule::GetPrevTagLine(kind, entry, line, flag, out);
    // The base answers 0xFFFF after a found line of a card-catalogue file; the line it set
    // tells the found line (outside idiom text the line moves only when one is found).
    if (tag == kNoLine && *entry == fromEntry && *line != fromLine)
        tag = Tag_GetTagCode(*entry, *line);
    if (tag == kNoLine)
        return kNoLine;
    DWORD startEntry = fromEntry;
    WORD startLine = fromLine;
    if (fromLine == 0 && *entry != fromEntry && m_pDecodeDict) {
        // The walk began by moving to the previous idiom entry's last line.
        startEntry = *entry;
        startLine = static_cast<WORD>(m_pDecodeDict->GetEntryLines(m_wFileNo, *entry) - 1u);
    }
    return Tag_GetTagCode(startEntry, startLine) == 15 ? kNoLine : tag;
}

// ---- 587 ---------------------------------------------------------------------------------------

CCustomTagRule587::~CCustomTagRule587() = default;

namespace {

/// What a 587 walk reads once of the project and the dictionary.
struct TWalk587 {
    BYTE textType = 0;
    WORD displayAll = 0;
    bool catalogue = false;
};

TWalk587 WalkOf(CKTProject* project, WORD fileNo, bool catalogue) {
    TWalk587 w;
    w.catalogue = catalogue;
    if (!project)
        return w;
    w.textType = project->GetActivedTextType();
    if (project->GetFileCacheApp())
        if (CKTDictionary* dict = project->GetDictionaryByDictID(project->FileNo2ID(fileNo)))
            w.displayAll = dict->GetDisplayAllTextInExam();
    return w;
}

} // namespace

WORD CCustomTagRule587::GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    if (!entry || !line)
        return kNoLine;
    const TWalk587 ctx = WalkOf(m_pProject, m_wFileNo, CatalogueFile());
    if (ctx.textType == kEnlargedView)
        return kNoLine;
    const TDomainStack& stack = *m_pDomainStack;
    int startDepth = stack.wCount;
    bool closed4 = false; // the last closing line popped a domain-4 code
    for (DWORD i = DWORD(*line) + 1; i < kNoLine; ++i) {
        const WORD tag = Tag_GetTagCode(*entry, WORD(i));
        if (tag == kNoLine)
            return kNoLine;
        const WORD d = ISDOMAIN(tag);
        if (d & kDomainBegin) {
            PushDomain(d);
            continue;
        }
        if (d != 0) {
            const WORD effEnd = m_pEffectDom[1];
            if (effEnd == 0) {
                if (kind == kExampleEntryWalk && ctx.displayAll == 0)
                    return kNoLine;
            } else if (m_bQVMode) {
                PopDomain();
                continue;
            } else {
                if (closed4) {
                    if (startDepth > 0)
                        --startDepth;
                    closed4 = false;
                }
                const int depth = stack.wCount;
                const bool ownEnd = d == effEnd || DomainAttr(effEnd) == DomainAttr(d);
                if (kind == 32) {
                    if (depth == startDepth && ownEnd)
                        return kNoLine;
                    if (depth == startDepth && d != effEnd && NestedExplanation(d))
                        --startDepth;
                } else {
                    if (kind == kExampleEntryWalk && ctx.displayAll == 0)
                        return kNoLine;
                    if (ownEnd && !(kind == 16 && ctx.textType == 1))
                        return kNoLine;
                }
            }
            if (IsDomain(d, 4))
                closed4 = true;
            PopDomain();
            continue;
        }
        closed4 = false;
        const WORD cur = CurrDomain();
        if (ND_LN(tag)) {
            if (ReportPassedLine(tag, *entry, WORD(i), flag, out) == 0 && !ctx.catalogue &&
                kind == kExampleEntryWalk && XML_LN(tag))
                return kNoLine;
            continue;
        }
        const int depth = stack.wCount;
        const WORD below = Below(stack), above = Above(stack);
        bool found;
        if (m_bQVMode)
            found = true;
        else if ((DomainMatchData(cur) & kind) == 0)
            found = IsDomain(cur, 4) && (DomainMatchData(below) & kind) != 0;
        else if (kind == 32 && startDepth == depth + 1)
            found = IsDomain(above, 4);
        else if (kind == 32)
            found = depth == startDepth || NestedExplanation(cur);
        else if (kind == 1)
            found = !NestedExplanation(cur);
        else
            found = true;
        if (!found)
            continue;
        *line = WORD(i);
        if (ctx.catalogue && kind == kExampleEntryWalk && !XML_LN(tag) && ctx.displayAll == 0 &&
            m_bQVMode == 0 && !LNKPREV_LN(tag))
            return kNoLine;
        return tag;
    }
    return kNoLine;
}

WORD CCustomTagRule587::GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    if (!entry || !line)
        return kNoLine;
    const TWalk587 ctx = WalkOf(m_pProject, m_wFileNo, CatalogueFile());
    if (ctx.textType == kEnlargedView || *line == 0)
        return kNoLine;
    const TDomainStack& stack = *m_pDomainStack;
    int startDepth = stack.wCount;
    const WORD startLine = *line;
    for (DWORD i = DWORD(*line) - 1u;; --i) {
        const WORD tag = Tag_GetTagCode(*entry, WORD(i));
        if (tag == kNoLine)
            return kNoLine;
        const WORD d = ISDOMAIN(tag);
        if (d != 0) {
            if (!(d & kDomainEnd)) {
                const WORD effBgn = m_pEffectDom[0];
                const int depth = stack.wCount;
                const bool ownBegin = d == effBgn || DomainAttr(effBgn) == DomainAttr(d);
                if (effBgn == 0) {
                    if (kind == kExampleEntryWalk && ctx.displayAll == 0)
                        return kNoLine;
                } else if (m_bQVMode) {
                    // passed
                } else if (kind == 32) {
                    if (depth == startDepth && ownBegin)
                        return kNoLine;
                    if (depth == startDepth && d != m_pEffectDom[1] && NestedExplanation(d))
                        --startDepth;
                } else {
                    if (kind == kExampleEntryWalk && ctx.displayAll == 0)
                        return kNoLine;
                    if (ownBegin && !(kind == 16 && ctx.textType == 1))
                        return kNoLine;
                }
                PopDomain();
            } else {
                PushDomain(d);
            }
            if (i == 0)
                return kNoLine;
            continue;
        }
        const WORD cur = CurrDomain();
        if (ND_LN(tag)) {
            const int passed = ReportPassedLine(tag, *entry, WORD(i), flag, out);
            if (passed == 0 && !ctx.catalogue && kind == kExampleEntryWalk && XML_LN(tag))
                return kNoLine;
            if (i == 0)
                return kNoLine;
            continue;
        }
        const int depth = stack.wCount;
        const WORD below = Below(stack), above = Above(stack);
        bool found;
        if (m_bQVMode) {
            found = true;
        } else if (kind == kExampleEntryWalk && TITLE_LN(tag)) {
            return kNoLine;
        } else if ((DomainMatchData(cur) & kind) == 0) {
            if (i == 0)
                return kNoLine;
            found = IsDomain(cur, 4) && (DomainMatchData(below) & kind) != 0;
        } else if (kind == 32) {
            found = depth == startDepth || NestedExplanation(cur);
            if (!found && i == 0)
                return kNoLine;
            if (!found)
                found = startDepth == depth + 1 && IsDomain(above, 4);
        } else if (kind == 1) {
            found = !NestedExplanation(cur);
        } else {
            found = true;
        }
        if (!found) {
            if (i == 0)
                return kNoLine;
            continue;
        }
        *line = WORD(i);
        if (ctx.catalogue && kind == kExampleEntryWalk) {
            const WORD first = Tag_GetTagCode(*entry, startLine);
            if (first == kNoLine || (EX_LN(first) && m_bQVMode == 0 && !LNKPREV_LN(first)))
                return kNoLine;
        }
        return tag;
    }
}
