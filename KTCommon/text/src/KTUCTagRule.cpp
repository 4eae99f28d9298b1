// CKTUCTagRule: the rules of user dictionaries. Their item holds only a list
// of 8-byte big-endian rules, one per tag code; the domains (4), the
// identity default map and the domain table are fixed (TagRuleLayout.h).
// Their walks never leave the entry and ignore the text type, the idiom
// search, the quick-view mode and the card catalogue; an example-entry walk
// (kind 1024) also stops at an ND_LN line marked as a block's end line.
#include "KTCommon/KTTagRule.h"

#include "KTCommon/KTDecodeDict.h"
#include "TextShared.h"

using namespace kt::tagrule;

namespace {

using kttext::kNoLine;
} // namespace

CKTUCTagRule::~CKTUCTagRule() = default;

void CKTUCTagRule::ReadTagRuleInfo(WORD fileNo) {
    LoadTables(fileNo, true);
}

int CKTUCTagRule::IsBeginLine(WORD tag) {
    return ND_LN(tag) && TAG_GET_ATTR(tag, kUserBlockEndLine) ? 1 : 0;
}

int CKTUCTagRule::IsEndLine(WORD tag) {
    return IsBeginLine(tag);
}

WORD CKTUCTagRule::GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    if (!entry || !line)
        return kNoLine;
    const int startDepth = m_pDomainStack->wCount;
    for (DWORD i = DWORD(*line) + 1; i < kNoLine; ++i) {
        const WORD tag = Tag_GetTagCode(*entry, WORD(i));
        if (tag == kNoLine)
            return kNoLine;
        const WORD d = ISDOMAIN(tag);
        if (d & kDomainBegin) {
            PushDomain(d);
            continue;
        }
        const WORD e = m_pEffectDom[1];
        if (d != 0) {
            if (e != 0) {
                const bool own = d == e || DomainAttr(e) == DomainAttr(d);
                if (kind != 32 && (kind == 1024 || own))
                    return kNoLine;
                if (kind == 32 && m_pDomainStack->wCount == startDepth && own)
                    return kNoLine;
            }
            PopDomain();
            continue;
        }
        const WORD cur = CurrDomain();
        if (ND_LN(tag)) {
            if (ReportPassedLine(tag, *entry, WORD(i), flag, out) == 0 && kind == 1024 &&
                IsBeginLine(tag))
                return kNoLine;
            continue;
        }
        if (kind != 1024) {
            if ((DomainMatchData(cur) & kind) == 0)
                continue;
            if (kind == 32 && m_pDomainStack->wCount != startDepth)
                continue;
        }
        *line = WORD(i);
        return tag;
    }
    return kNoLine;
}

WORD CKTUCTagRule::GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) {
    if (!entry || !line || *line == 0)
        return kNoLine;
    const int startDepth = m_pDomainStack->wCount;
    DWORD i = DWORD(*line) - 1;
    for (;;) {
        const WORD tag = i < kNoLine ? Tag_GetTagCode(*entry, WORD(i)) : kNoLine;
        if (tag == kNoLine)
            return kNoLine;
        const WORD d = ISDOMAIN(tag);
        if (d != 0) {
            const WORD b = m_pEffectDom[0];
            if (d & kDomainEnd) {
                PushDomain(d);
            } else {
                if (b != 0) {
                    const bool own = d == b || DomainAttr(b) == DomainAttr(d);
                    if (kind != 32 && (kind == 1024 || own))
                        return kNoLine;
                    if (kind == 32 && m_pDomainStack->wCount == startDepth && own)
                        return kNoLine;
                }
                PopDomain();
            }
        } else {
            const WORD cur = CurrDomain();
            if (ND_LN(tag)) {
                const int passed = ReportPassedLine(tag, *entry, WORD(i), flag, out);
                if (passed == 2) {
                    // From line 0 the next read lies before the entry and ends the walk.
                    i = i == 0 ? kNoLine : i - 1;
                    continue;
                }
                if (passed == 0) {
                    if (i == 0 || (kind == 1024 && IsBeginLine(tag)))
                        return kNoLine;
                    --i;
                    continue;
                }
            } else if ((DomainMatchData(cur) & kind) != 0 &&
                       (kind != 32 || m_pDomainStack->wCount == startDepth)) {
                *line = WORD(i);
                return tag;
            }
        }
        if (i == 0)
            return kNoLine;
        --i;
    }
}
