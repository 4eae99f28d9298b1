// CKTTagRuleSet's defaults and CKTTagRule's loading, rule lookups, domain
// table and constant strings (walks and the domain stack: KTTagRuleWalk.cpp).
//
// Rule lookup with domain overrides: r = the list-type rule of the tag. When
// the stack holds codes, the top code is not 0 and r names an override table,
// r becomes override[r.table][top domain number]; then for at most two more
// levels below the top, each step taking the override table of the rule
// found so far, stopping at a rule without one or at the stack's bottom. So
// the top domain and the two directly below it take part, innermost first.
#include "KTCommon/KTTagRule.h"

#include "KTCommon/AllCards.h"
#include "KTCommon/DataMng.h"
#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace kt::tagrule;

// ---------------------------------------------------------------------------
// CKTTagRuleSet: every operation does nothing and answers 0.

CKTTagRuleSet::~CKTTagRuleSet() = default;
void CKTTagRuleSet::ReadTagRuleInfo(WORD) {}
WORD CKTTagRuleSet::GetNextTagLine(WORD, DWORD*, WORD*, WORD*, WORD*) {
    return 0;
}
WORD CKTTagRuleSet::GetPrevTagLine(WORD, DWORD*, WORD*, WORD*, WORD*) {
    return 0;
}
DWORD CKTTagRuleSet::TAG_GET_ATTR(WORD, DWORD) {
    return 0;
}
WORD CKTTagRuleSet::Tag_GetTagCode(DWORD, WORD) {
    return 0;
}
WORD CKTTagRuleSet::GetBgnDomain(WORD) {
    return 0;
}
WORD CKTTagRuleSet::GetEndDomain(WORD) {
    return 0;
}
void CKTTagRuleSet::SetEffectDom(WORD, WORD) {}
#define KT_DEFAULT_LINE_TEST(name)                                                                 \
    DWORD CKTTagRuleSet::name(WORD) {                                                              \
        return 0;                                                                                  \
    }
KT_DEFAULT_LINE_TEST(CHG_LN)
KT_DEFAULT_LINE_TEST(LNKPREV_LN)
KT_DEFAULT_LINE_TEST(FIX_LN)
KT_DEFAULT_LINE_TEST(BMP_LN)
KT_DEFAULT_LINE_TEST(JBMP_LN)
KT_DEFAULT_LINE_TEST(ND_LN)
KT_DEFAULT_LINE_TEST(TITLE_LN)
KT_DEFAULT_LINE_TEST(ATTR_LN)
KT_DEFAULT_LINE_TEST(LST_LN)
KT_DEFAULT_LINE_TEST(ELST_LN)
KT_DEFAULT_LINE_TEST(EXLST_LN)
KT_DEFAULT_LINE_TEST(DASH_LN)
KT_DEFAULT_LINE_TEST(SPACE_LN)
KT_DEFAULT_LINE_TEST(HW_LN)
KT_DEFAULT_LINE_TEST(XML_LN)
KT_DEFAULT_LINE_TEST(KEY_LN)
KT_DEFAULT_LINE_TEST(EX_LN)
KT_DEFAULT_LINE_TEST(NPK_LN)
KT_DEFAULT_LINE_TEST(ANS_LN)
KT_DEFAULT_LINE_TEST(PHR_LN)
KT_DEFAULT_LINE_TEST(QINZHI_LN)
KT_DEFAULT_LINE_TEST(FILL_LN)
KT_DEFAULT_LINE_TEST(TBL_LN)
KT_DEFAULT_LINE_TEST(INHERIT_LN)
KT_DEFAULT_LINE_TEST(ALIGN_RIGHT_LN)
KT_DEFAULT_LINE_TEST(CENTER_LN)
KT_DEFAULT_LINE_TEST(ALLPREVFIX_LN)
KT_DEFAULT_LINE_TEST(FIXLEN_LN)
#undef KT_DEFAULT_LINE_TEST
WORD CKTTagRuleSet::ISDOMAIN(WORD) {
    return 0;
}
int CKTTagRuleSet::PushDomain(WORD) {
    return 0;
}
WORD CKTTagRuleSet::PopDomain() {
    return 0;
}
WORD CKTTagRuleSet::DomainAttr(WORD) {
    return 0;
}
WORD CKTTagRuleSet::CurrDomain() {
    return 0;
}
WORD CKTTagRuleSet::DomainMatchData(WORD) {
    return 0;
}
DWORD CKTTagRuleSet::GET_TAG_ATTR(WORD) {
    return 0;
}
WORD CKTTagRuleSet::BEGIN_INDENT(WORD) {
    return 0;
}
WORD CKTTagRuleSet::WRAP_INDENT(WORD) {
    return 0;
}
WORD* CKTTagRuleSet::GetTagPrevfix(WORD) {
    return nullptr;
}
WORD* CKTTagRuleSet::GetTagPostfix(WORD) {
    return nullptr;
}
WORD CKTTagRuleSet::GetFixLen(WORD) {
    return 0;
}
int CKTTagRuleSet::DomainIsEmpty() {
    return 0;
}
void CKTTagRuleSet::EmptyStack() {}
void CKTTagRuleSet::PushStack(TDomainStack*) {}
void CKTTagRuleSet::PopStack(TDomainStack*) {}
void CKTTagRuleSet::BuildDomainStack(DWORD, WORD) {}
void CKTTagRuleSet::InitTagRule() {}
void CKTTagRuleSet::SetActTagListType(WORD) {}
void CKTTagRuleSet::SetQVMode(BYTE) {}

// ---------------------------------------------------------------------------
// CKTTagRule: construction and loading

namespace {
/// Largest item read whole; a longer one is read up to here (and then fails to parse unless
/// its tables end before).
constexpr std::size_t kMaxItemBytes = 16u << 20;
} // namespace

CKTTagRule::CKTTagRule(CKTProject* project)
    : m_pProject(project), m_pDataMng(project ? project->GetDataMng() : nullptr),
      m_pDecodeDict(project ? project->GetDecodeDict() : nullptr), m_wReserved(0),
      m_wFileNo(0xFFFF), m_pDomainStack(&m_DomainStack), m_pEffectDom(m_EffectDom),
      m_pTagRuleInfo(&m_TagRuleInfo), m_TagRuleInfo(), m_DomainStack(), m_EffectDom{0, 0},
      m_wActTagListType(0), m_StrBuf{}, m_bQVMode(0) {}

CKTTagRule::~CKTTagRule() {
    m_TagRuleInfo.ClearTables();
    m_TagRuleInfo.bLoaded = 0;
}

bool CKTTagRule::ReadItemBytes(WORD fileNo, std::vector<BYTE>& bytes) {
    bytes.clear();
    if (!m_pProject || !m_pDataMng)
        return false;
    const DWORD addr = m_pDataMng->GetTagRuleAddr(fileNo);
    if (addr == 0xFFFFFFFF)
        return false;
    // The item runs to the next item of the directory, or to the file's end.
    DWORD end = m_pDataMng->FileSize(fileNo);
    for (int i = 0; i < kt::dictfile::kItemCount; ++i) {
        const DWORD other = m_pDataMng->GetDictDataItemAddr(fileNo, i);
        if (other != 0xFFFFFFFF && other > addr && other < end)
            end = other;
    }
    if (end <= addr)
        return true;
    bytes.resize(std::min<std::size_t>(end - addr, kMaxItemBytes));
    m_pProject->NC_SetAddr(fileNo, addr);
    m_pProject->NC_ReadEx(fileNo, bytes.data(), static_cast<DWORD>(bytes.size()));
    return true;
}

bool CKTTagRule::CatalogueFile() {
    return m_pProject && m_pProject->IsCardFileNo(m_wFileNo) && m_pProject->ReadDataFromAllCards();
}

void CKTTagRule::LoadTables(WORD fileNo, bool user) {
    m_wFileNo = fileNo;
    tagTagRuleInfo& t = *m_pTagRuleInfo;
    if (t.bLoaded && t.wFileNo == fileNo)
        return;
    // Read first, then replace: a unit lost mid-read leaves the tables unloaded.
    t.bLoaded = 0;
    std::vector<BYTE> bytes;
    const bool present = ReadItemBytes(fileNo, bytes);
    t.wFileNo = fileNo;
    const bool parsed = present && (user ? KTParseUserTagRuleItem(bytes.data(), bytes.size(), t)
                                         : KTParseTagRuleItem(bytes.data(), bytes.size(), t));
    if (!parsed)
        t.ClearTables();
    t.bLoaded = 1;
}

void CKTTagRule::ReadTagRuleInfo(WORD fileNo) {
    m_wFileNo = fileNo;
    tagTagRuleInfo& t = *m_pTagRuleInfo;
    CKTAllCards* catalogue = CatalogueFile() ? m_pProject->GetAllCards() : nullptr;
    if (!catalogue || (t.bLoaded && t.wFileNo == fileNo)) {
        LoadTables(fileNo, false);
        return;
    }
    // A card that reads its data from the card catalogue carries no rules of its own.
    TKTCardTagRuleInfo card;
    t.bLoaded = 0;
    catalogue->GetTagRuleInfo(&card, m_pProject->FileNo2ID(fileNo));
    KTTagRuleFromCatalogue(card, t);
    t.wFileNo = fileNo;
    t.bLoaded = 1;
}

// ---------------------------------------------------------------------------
// Rule lookups

namespace {
/// The rule of a lookup outside the tables: no attributes, domain or indents, and no
/// override table or strings (so nothing replaces it and nothing is shown for it).
constexpr tagTagRule kNoRule = {0, 0, 0, kNone, kNone, kNone, 0, 0, 0};
} // namespace

tagTagRule CKTTagRule::ListTypeRule(WORD tag) {
    const tagTagRuleInfo& t = *m_pTagRuleInfo;
    const std::vector<WORD>* map = &t.DefaultMap;
    if (m_wActTagListType == 0) {
        if (!t.FontHeight.empty() && m_pProject) {
            const int height = m_pProject->GetFontHeight();
            for (std::size_t i = 0; i < t.FontHeight.size(); ++i)
                if (t.FontHeight[i] == height) {
                    map = &t.FontMap[i];
                    break;
                }
        }
    } else if (m_wActTagListType <= kListTypeMaps) {
        const std::vector<WORD>& list = t.ListMap[m_wActTagListType - 1];
        if (!list.empty())
            map = &list;
    }
    if (tag >= map->size() || (*map)[tag] >= t.Rules.size())
        return kNoRule;
    return t.Rules[(*map)[tag]];
}

tagTagRule CKTTagRule::ResolvedRule(WORD tag) {
    const tagTagRuleInfo& t = *m_pTagRuleInfo;
    tagTagRule r = ListTypeRule(tag);
    const TDomainStack& s = *m_pDomainStack;
    int n = std::min<int>(s.wCount, kMaxDomainDepth);
    // One override step: the rule that r's table names for domain code d (all zero outside
    // the tables).
    auto step = [&](WORD d) {
        const std::size_t domain = d & kDomainNumberMask;
        if (r.wOverride >= t.Override.size() || domain >= t.Override[r.wOverride].size()) {
            r = kNoRule;
            return;
        }
        const WORD rule = t.Override[r.wOverride][domain];
        r = rule < t.Rules.size() ? t.Rules[rule] : kNoRule;
    };
    if (n == 0 || s.wCode[n - 1] == 0 || r.wOverride == kNone)
        return r;
    step(s.wCode[n - 1]);
    for (int k = 1; k <= 2; ++k) {
        if (r.wOverride == kNone || n == 0)
            break;
        --n;
        const WORD d = n == 0 ? 0 : s.wCode[n - 1];
        if (d != 0)
            step(d);
    }
    return r;
}

DWORD CKTTagRule::TAG_GET_ATTR(WORD tag, DWORD mask) {
    return ResolvedRule(tag).dwAttr & mask;
}

WORD CKTTagRule::Tag_GetTagCode(DWORD entry, WORD line) {
    return m_pDecodeDict ? m_pDecodeDict->GetTagCode(m_wFileNo, entry, line) : 0xFFFF;
}

WORD CKTTagRule::DomainOfKind(WORD kind, WORD edge) {
    const std::vector<WORD>& table = m_pTagRuleInfo->DomainTable;
    const std::size_t i = static_cast<std::size_t>(DomainTableIndex(kind));
    if (i >= table.size() || table[i] == 0)
        return 0;
    return table[i] | edge;
}

WORD CKTTagRule::GetBgnDomain(WORD kind) {
    return DomainOfKind(kind, kDomainBegin);
}

WORD CKTTagRule::GetEndDomain(WORD kind) {
    return DomainOfKind(kind, kDomainEnd);
}

// The line-kind tests go through slot 4, so a subclass's TAG_GET_ATTR changes them all.
#define KT_LINE_TEST(name, bit)                                                                    \
    DWORD CKTTagRule::name(WORD tag) {                                                             \
        return TAG_GET_ATTR(tag, bit);                                                             \
    }
KT_LINE_TEST(CHG_LN, TLA_CHG)
KT_LINE_TEST(LNKPREV_LN, TLA_LNKPREV)
KT_LINE_TEST(FIX_LN, TLA_FIX)
KT_LINE_TEST(BMP_LN, TLA_BMP)
KT_LINE_TEST(JBMP_LN, TLA_JBMP)
KT_LINE_TEST(ND_LN, TLA_ND)
KT_LINE_TEST(TITLE_LN, TLA_TITLE)
KT_LINE_TEST(ATTR_LN, TLA_ATTR)
KT_LINE_TEST(LST_LN, TLA_LST)
KT_LINE_TEST(ELST_LN, TLA_ELST)
KT_LINE_TEST(EXLST_LN, TLA_EXLST)
KT_LINE_TEST(DASH_LN, TLA_DASH)
KT_LINE_TEST(SPACE_LN, TLA_SPACE)
KT_LINE_TEST(HW_LN, TLA_HW)
KT_LINE_TEST(XML_LN, TLA_XML)
KT_LINE_TEST(KEY_LN, TLA_KEY)
KT_LINE_TEST(EX_LN, TLA_EX)
KT_LINE_TEST(NPK_LN, TLA_NPK)
KT_LINE_TEST(ANS_LN, TLA_ANS)
KT_LINE_TEST(PHR_LN, TLA_PHR)
KT_LINE_TEST(QINZHI_LN, TLA_QINZHI)
KT_LINE_TEST(FILL_LN, TLA_FILL)
KT_LINE_TEST(TBL_LN, TLA_TBL)
KT_LINE_TEST(INHERIT_LN, TLA_INHERIT)
KT_LINE_TEST(ALIGN_RIGHT_LN, TLA_ALIGN_RIGHT)
KT_LINE_TEST(CENTER_LN, TLA_CENTER)
KT_LINE_TEST(ALLPREVFIX_LN, TLA_ALLPREVFIX)
KT_LINE_TEST(FIXLEN_LN, TLA_FIXLEN)
#undef KT_LINE_TEST

WORD CKTTagRule::ISDOMAIN(WORD tag) {
    return ListTypeRule(tag).wDomain;
}

WORD CKTTagRule::DomainAttr(WORD code) {
    const std::vector<WORD>& v = m_pTagRuleInfo->DomainAttr;
    const std::size_t d = code & kDomainNumberMask;
    return d < v.size() ? v[d] : 0;
}

WORD CKTTagRule::DomainMatchData(WORD code) {
    const std::vector<WORD>& v = m_pTagRuleInfo->DomainMatch;
    // Tables without domains ("no rules"): every line belongs to every kind of unit, so the
    // main text shows each line of the entry.
    if (v.empty())
        return 0xFFFF;
    const std::size_t d = code & kDomainNumberMask;
    return d < v.size() ? v[d] : 0;
}

DWORD CKTTagRule::GET_TAG_ATTR(WORD tag) {
    return TAG_GET_ATTR(tag, 0xFFFFFFFF);
}

WORD CKTTagRule::BEGIN_INDENT(WORD tag) {
    return ResolvedRule(tag).wIndent & 0xFF;
}

WORD CKTTagRule::WRAP_INDENT(WORD tag) {
    return ResolvedRule(tag).wWrapIndent;
}

WORD* CKTTagRule::ConstString(WORD n) {
    const std::vector<TConstStrRecord>& strings = m_pTagRuleInfo->ConstStr;
    if (n == kNone || n >= strings.size())
        return nullptr;
    std::memcpy(m_StrBuf, strings[n].data(), sizeof m_StrBuf);
    return m_StrBuf;
}

WORD* CKTTagRule::GetTagPrevfix(WORD tag) {
    return ConstString(ResolvedRule(tag).wPrefix);
}

WORD* CKTTagRule::GetTagPostfix(WORD tag) {
    return ConstString(ResolvedRule(tag).wPostfix);
}

WORD CKTTagRule::GetFixLen(WORD tag) {
    // The test goes through the override; the length itself is the list-type rule's.
    if (FIXLEN_LN(tag) == 0)
        return 0xFFFF;
    return ListTypeRule(tag).wIndent >> 8;
}

void CKTTagRule::InitTagRule() {
    EmptyStack();
    m_pEffectDom[0] = 0;
    m_pEffectDom[1] = 0;
}

void CKTTagRule::SetActTagListType(WORD type) {
    m_wActTagListType = type;
}

void CKTTagRule::SetQVMode(BYTE mode) {
    m_bQVMode = mode;
}

int CKTTagRule::GetConstStrFlagNo(WORD flags) {
    int n = 0;
    for (WORD bit : kConstStrParamFlags)
        n += (flags & bit) ? 1 : 0;
    return n;
}
