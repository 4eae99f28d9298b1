// CKTTagRule's domain stack and the two tag-line walks.
//
// A walk moves from a line to the next (previous) line that belongs to the
// unit being shown: the whole entry in the main text, or one block (example,
// explanation, idiom block) in a pop-up. Lines that open a domain push it on
// the live stack and lines that close one pop it (walking backward, end codes
// open and begin codes close). The walk stops with 0xFFFF at the border of
// the effect domain (the domain that delimits the unit), at the end of the
// entry, and in the enlarged view. A laid-out line is found when the current
// domain's match word has a bit of the walk kind (with the explanation and
// idiom refinements below); ND_LN lines are never found, but an ATTR_LN line
// reports its number and an ANS_LN line its decoded text through flag/out.
//
// Idiom text (pop-up of kind 1 over a dictionary whose idioms are entries of
// their own): at the entry's border the walk crosses to the next (previous)
// idiom entry through the text object's idiom search; it crosses at most as
// many times as the search has records, so a search that keeps answering
// cannot hold the walk.
#include "KTCommon/KTTagRule.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/EntryBytes.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSearch.h"
#include "TextShared.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace kt::tagrule;

namespace {

using kttext::kNoLine;

std::atomic<IKTIdiomTextCrossing*> g_crossing{nullptr};

constexpr BYTE kEnlargedView = 8;
constexpr BYTE kIdiomWindow = 1;

} // namespace

IKTIdiomTextCrossing* KTSetIdiomTextCrossing(IKTIdiomTextCrossing* crossing) {
    return g_crossing.exchange(crossing);
}

// ---------------------------------------------------------------------------
// Domain stack

int CKTTagRule::PushDomain(WORD code) {
    TDomainStack& s = *m_pDomainStack;
    // Deeper nesting than the stack holds is refused rather than written past it.
    if (s.wCount >= kMaxDomainDepth)
        return -1;
    s.wCode[s.wCount++] = code;
    return 0;
}

WORD CKTTagRule::PopDomain() {
    TDomainStack& s = *m_pDomainStack;
    if (s.wCount == 0)
        return 0;
    --s.wCount;
    return s.wCount == 0 ? 0 : s.wCode[s.wCount - 1];
}

WORD CKTTagRule::CurrDomain() {
    const TDomainStack& s = *m_pDomainStack;
    return s.wCount == 0 ? 0 : s.wCode[std::min<int>(s.wCount, kMaxDomainDepth) - 1];
}

int CKTTagRule::DomainIsEmpty() {
    return m_pDomainStack->wCount == 0 ? 1 : 0;
}

void CKTTagRule::EmptyStack() {
    m_pDomainStack->wCount = 0;
}

void CKTTagRule::PushStack(TDomainStack* save) {
    if (!save)
        return;
    const TDomainStack& s = *m_pDomainStack;
    save->wCount = s.wCount;
    std::copy_n(s.wCode, std::min<int>(s.wCount, kMaxDomainDepth), save->wCode);
}

void CKTTagRule::PopStack(TDomainStack* save) {
    if (!save)
        return;
    TDomainStack& s = *m_pDomainStack;
    s.wCount = std::min<WORD>(save->wCount, kMaxDomainDepth);
    std::copy_n(save->wCode, s.wCount, s.wCode);
}

void CKTTagRule::BuildDomainStack(DWORD entry, WORD lines) {
    EmptyStack();
    for (WORD l = 0; l < lines; ++l) {
        const WORD tag = Tag_GetTagCode(entry, l);
        if (tag == kNoLine)
            break; // past the entry's last line
        const WORD d = ISDOMAIN(tag);
        if (d & kDomainBegin)
            PushDomain(d);
        else if (d != 0)
            PopDomain();
    }
}

void CKTTagRule::SetEffectDom(WORD bgn, WORD end) {
    m_pEffectDom[0] = bgn;
    m_pEffectDom[1] = end;
}

bool CKTTagRule::NestedExplanation(WORD code) {
    const TDomainStack& s = *m_pDomainStack;
    return (DomainAttr(code) & 0x02) && (DomainMatchData(code) & 0x01) && s.wCount >= 2 &&
           s.wCount <= kMaxDomainDepth && DomainAttr(s.wCode[s.wCount - 2]) == 0x20;
}

// ---------------------------------------------------------------------------
// Walks

int CKTTagRule::ReportPassedLine(WORD tag, DWORD entry, WORD line, WORD* flag, WORD* out) {
    if (ATTR_LN(tag)) {
        if (flag)
            *flag = 1;
        if (out)
            out[0] = line;
        return 1;
    }
    if (ANS_LN(tag)) {
        if (flag)
            *flag = 1;
        if (out && m_pDecodeDict)
            m_pDecodeDict->GetAbsLine(m_wFileNo, entry, line, out);
        return 2;
    }
    return 0;
}

namespace {

/// What a walk reads once of the project and the dictionary.
struct TWalkContext {
    BYTE textType = 0;
    bool idiomText = false;
    WORD displayAll = 0;
    bool catalogue = false;
    DWORD crossings = 0; // crossings left in idiom text
};

/// The next (forward) or previous idiom entry after `entry`; false when there is none or
/// the walk has used up its crossings.
bool CrossIdiom(CKTProject* project, WORD fileNo, TWalkContext& ctx, bool forward, DWORD entry,
                DWORD* next) {
    IKTIdiomTextCrossing* crossing = g_crossing.load();
    if (!crossing || ctx.crossings == 0)
        return false;
    CKTSearch* search = crossing->IdiomSearch(project, fileNo);
    if (!search)
        return false;
    --ctx.crossings;
    tagEntryInfo rec;
    std::memset(&rec, 0, sizeof rec);
    BYTE* b = reinterpret_cast<BYTE*>(&rec);
    KTPutU32(b + TKTEntryBytes::kEntryNo, entry);
    KTPutU32(b + TKTEntryBytes::kSearchNo, entry);
    KTPutU16(b + TKTEntryBytes::kLine, 0);
    const unsigned long got =
        forward ? search->GetNextRecord(&rec, &rec, 1) : search->GetPrevRecord(&rec, &rec, 1);
    if (got == 0)
        return false;
    // The kanji phrase search finds the current idiom entry by the search number and answers
    // the next one there, keeping the entry number of the entry whose phrases it lists.
    const DWORD searchNo = KTGetU32(b + TKTEntryBytes::kSearchNo);
    *next = searchNo != entry ? searchNo : KTGetU32(b + TKTEntryBytes::kEntryNo);
    return true;
}

/// Tag code of a line; 0xFFFF past the entry (and for line numbers a line cannot have).
WORD TagAt(CKTDecodeDict* decoder, WORD fileNo, DWORD entry, DWORD line) {
    return line < kNoLine && decoder ? decoder->GetTagCode(fileNo, entry, WORD(line)) : kNoLine;
}

TWalkContext WalkContext(CKTProject* project, WORD fileNo, bool catalogue) {
    TWalkContext ctx;
    ctx.catalogue = catalogue;
    if (!project)
        return ctx;
    ctx.textType = project->GetActivedTextType();
    CKTDictionary* dict = project->GetFileCacheApp()
                              ? project->GetDictionaryByDictID(project->FileNo2ID(fileNo))
                              : nullptr;
    if (dict) {
        ctx.displayAll = dict->GetDisplayAllTextInExam();
        ctx.idiomText = ctx.textType == kIdiomWindow && dict->GetIdiomType() == 1;
    }
    if (ctx.idiomText) {
        if (IKTIdiomTextCrossing* crossing = g_crossing.load())
            ctx.crossings = crossing->IdiomRecordCount(project, fileNo);
    }
    return ctx;
}

} // namespace

WORD CKTTagRule::GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    if (!entry || !line)
        return kNoLine;
    TWalkContext ctx = WalkContext(m_pProject, m_wFileNo, CatalogueFile());
    if (ctx.textType == kEnlargedView)
        return kNoLine;
    auto tagOf = [&](DWORD l) { return TagAt(m_pDecodeDict, m_wFileNo, *entry, l); };
    int startDepth = m_pDomainStack->wCount;
    for (DWORD i = DWORD(*line) + 1;; ++i) {
        WORD tag = tagOf(i);
        if (tag == kNoLine) {
            DWORD next = 0;
            if (!ctx.idiomText || !CrossIdiom(m_pProject, m_wFileNo, ctx, true, *entry, &next))
                return kNoLine;
            if (IKTIdiomTextCrossing* crossing = g_crossing.load())
                crossing->SetIdiomEntry(m_pProject, m_wFileNo, next);
            *entry = next;
            *line = 0;
            i = 0;
            tag = tagOf(0);
            if (tag == kNoLine)
                return kNoLine;
        }
        const WORD d = ISDOMAIN(tag);
        if (d & kDomainBegin) {
            PushDomain(d);
            continue;
        }
        if (d != 0) {
            const WORD effEnd = m_pEffectDom[1];
            const int depth = m_pDomainStack->wCount;
            if (effEnd == 0) {
                if (kind == 1024 && ctx.displayAll == 0)
                    return kNoLine;
            } else if (m_bQVMode) {
                // Quick view: every border is passed.
            } else if (kind == 32) {
                if (depth == startDepth && (d == effEnd || DomainAttr(effEnd) == DomainAttr(d)))
                    return kNoLine;
                if (depth == startDepth && d != effEnd && NestedExplanation(d))
                    --startDepth;
            } else {
                if (kind == 1024 && ctx.displayAll == 0)
                    return kNoLine;
                const bool ownEnd = d == effEnd || DomainAttr(effEnd) == DomainAttr(d);
                if (ownEnd && !(kind == 16 && ctx.textType == kIdiomWindow))
                    return kNoLine;
            }
            PopDomain();
            continue;
        }
        const WORD cur = CurrDomain();
        if (ND_LN(tag)) {
            if (ReportPassedLine(tag, *entry, WORD(i), flag, out) == 0 && !ctx.catalogue &&
                kind == 1024 && XML_LN(tag))
                return kNoLine;
            continue;
        }
        bool found;
        if (m_bQVMode || kind == 1024)
            found = true;
        else if ((DomainMatchData(cur) & kind) == 0)
            found = false;
        else if (kind == 32)
            found = m_pDomainStack->wCount == startDepth || NestedExplanation(cur);
        else if (kind == 1)
            found = !NestedExplanation(cur);
        else
            found = true;
        if (!found)
            continue;
        *line = WORD(i);
        if (ctx.catalogue && kind == 1024 && !XML_LN(tag) && ctx.displayAll == 0 &&
            m_bQVMode == 0 && !LNKPREV_LN(tag))
            return kNoLine;
        return tag;
    }
}

WORD CKTTagRule::GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    if (!entry || !line)
        return kNoLine;
    TWalkContext ctx = WalkContext(m_pProject, m_wFileNo, CatalogueFile());
    if (ctx.textType == kEnlargedView)
        return kNoLine;
    auto tagOf = [&](DWORD l) { return TagAt(m_pDecodeDict, m_wFileNo, *entry, l); };
    // Moves to the last line of the previous idiom entry; false when there is none.
    auto crossBack = [&](bool tell, DWORD* last) {
        DWORD prev = 0;
        if (!ctx.idiomText || !CrossIdiom(m_pProject, m_wFileNo, ctx, false, *entry, &prev))
            return false;
        if (tell)
            if (IKTIdiomTextCrossing* crossing = g_crossing.load())
                crossing->SetIdiomEntry(m_pProject, m_wFileNo, prev);
        *entry = prev;
        const WORD lines = m_pDecodeDict ? m_pDecodeDict->GetEntryLines(m_wFileNo, prev) : 0;
        if (lines == 0 || lines == kNoLine)
            return false;
        *last = lines - 1u;
        return true;
    };
    if (*line == 0) {
        DWORD last = 0;
        if (!crossBack(true, &last))
            return kNoLine;
        *line = WORD(last);
    }
    int startDepth = m_pDomainStack->wCount;
    const WORD startLine = *line;
    DWORD i = DWORD(*line) - 1u;
    for (;;) {
        WORD tag = tagOf(i);
        if (tag == kNoLine) {
            if (!crossBack(false, &i))
                return kNoLine;
            *line = WORD(i);
            tag = tagOf(i);
            if (tag == kNoLine)
                return kNoLine;
        }
        const WORD d = ISDOMAIN(tag);
        bool domainLine = false;
        if (d & kDomainEnd) {
            PushDomain(d);
            domainLine = true;
        } else if (d != 0) {
            const WORD effBgn = m_pEffectDom[0];
            const int depth = m_pDomainStack->wCount;
            if (effBgn == 0) {
                if (kind == 1024 && ctx.displayAll == 0)
                    return kNoLine;
            } else if (m_bQVMode) {
                PopDomain();
                if (i == 0)
                    return kNoLine;
                --i;
                continue;
            } else if (kind == 32) {
                if (depth == startDepth && (d == effBgn || DomainAttr(effBgn) == DomainAttr(d)))
                    return kNoLine;
                if (depth == startDepth && d != m_pEffectDom[1] && NestedExplanation(d))
                    --startDepth;
            } else {
                if (kind == 1024 && ctx.displayAll == 0)
                    return kNoLine;
                const bool ownBegin = d == effBgn || DomainAttr(effBgn) == DomainAttr(d);
                if (ownBegin && !(kind == 16 && ctx.textType == kIdiomWindow))
                    return kNoLine;
            }
            PopDomain();
            domainLine = true;
        }
        if (domainLine) {
            if (i != 0) {
                --i;
                continue;
            }
            DWORD last = 0;
            if (!crossBack(true, &last))
                return kNoLine;
            i = last;
            continue;
        }
        const WORD cur = CurrDomain();
        if (ND_LN(tag)) {
            const int passed = ReportPassedLine(tag, *entry, WORD(i), flag, out);
            if (passed == 2) {
                // From line 0 the next read lies before the entry and ends the walk there.
                i = i == 0 ? kNoLine : i - 1;
                continue;
            }
            if (passed == 0 && !ctx.catalogue && kind == 1024 && XML_LN(tag))
                return kNoLine;
            if (i == 0)
                return kNoLine;
            --i;
            continue;
        }
        bool found;
        if (m_bQVMode)
            found = true;
        else if (kind == 1024) {
            if (TITLE_LN(tag))
                return kNoLine;
            found = true;
        } else if ((DomainMatchData(cur) & kind) == 0)
            found = false;
        else if (kind == 32)
            found = m_pDomainStack->wCount == startDepth || NestedExplanation(cur);
        else if (kind == 1)
            found = !NestedExplanation(cur);
        else
            found = true;
        if (!found) {
            if (i == 0)
                return kNoLine;
            --i;
            continue;
        }
        *line = WORD(i);
        if (ctx.catalogue && kind == 1024) {
            const WORD first = tagOf(startLine);
            if (first == kNoLine || (EX_LN(first) && m_bQVMode == 0 && !LNKPREV_LN(first)))
                return kNoLine;
        }
        return tag;
    }
}
