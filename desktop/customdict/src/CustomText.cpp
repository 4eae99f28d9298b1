// Entry-layout subclasses of the custom dictionaries.
//
// 319 wraps two tag codes in codes of its own. The base layout takes a line's
// prefix and postfix records from the rule object, so during its Append and
// Insert the text object lays the line out through a rule object that
// answers every question as the dictionary's own except the prefix and
// postfix of tag codes 2 and 0 (a plain-string record of one code each; a
// tag with an all-lines prefix keeps that prefix and gets only the closing
// code). The closing code is added on fill lines too: when the postfix is
// added, fill can only be on through the line's own prefix record, whose
// place 319's plain string takes. A fill line wider than the window is cut
// at its width afterwards, and loses it with the rest of its text, as any
// dictionary's fill line loses its postfix.
//
// 100 and 395 start an example entry at the entry's own line; 587 starts a
// list-type-3 entry on a key line after the nearest tag-14 line above it.
#include "customdict/CustomText.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/TagRuleLayout.h"
#include "CustomShared.h"

namespace {

using customdict::kNoLine;
using customdict::kEnlargedView;

constexpr DWORD kEntryIdiomText = 0x200000;
constexpr DWORD kEntryExample = 0x2000;

/// A rule object that forwards every slot to the dictionary's own, with other prefix and
/// postfix records for tag codes 2 and 0.
class CWrapRule319 : public CKTTagRuleSet {
public:
    explicit CWrapRule319(CKTTagRuleSet* inner) : m(inner) {}

    WORD* GetTagPrevfix(WORD tag) override {
        // The opening code takes the place of the line's own prefix; a tag whose prefix the
        // line breaker repeats on every screen line keeps the rules' prefix there.
        if (m->ALLPREVFIX_LN(tag))
            return m->GetTagPrevfix(tag);
        return Own(tag, tag == 2 ? 0xFF02 : 0x002E) ? m_Record : m->GetTagPrevfix(tag);
    }
    WORD* GetTagPostfix(WORD tag) override {
        return Own(tag, tag == 2 ? 0xFF03 : 0x002F) ? m_Record : m->GetTagPostfix(tag);
    }

    // clang-format off
    void ReadTagRuleInfo(WORD f) override { m->ReadTagRuleInfo(f); }
    WORD GetNextTagLine(WORD k, DWORD* e, WORD* l, WORD* f, WORD* o) override { return m->GetNextTagLine(k, e, l, f, o); }
    WORD GetPrevTagLine(WORD k, DWORD* e, WORD* l, WORD* f, WORD* o) override { return m->GetPrevTagLine(k, e, l, f, o); }
    DWORD TAG_GET_ATTR(WORD t, DWORD mask) override { return m->TAG_GET_ATTR(t, mask); }
    WORD Tag_GetTagCode(DWORD e, WORD l) override { return m->Tag_GetTagCode(e, l); }
    WORD GetBgnDomain(WORD k) override { return m->GetBgnDomain(k); }
    WORD GetEndDomain(WORD k) override { return m->GetEndDomain(k); }
    void SetEffectDom(WORD b, WORD e) override { m->SetEffectDom(b, e); }
    DWORD CHG_LN(WORD t) override { return m->CHG_LN(t); }
    DWORD LNKPREV_LN(WORD t) override { return m->LNKPREV_LN(t); }
    DWORD FIX_LN(WORD t) override { return m->FIX_LN(t); }
    DWORD BMP_LN(WORD t) override { return m->BMP_LN(t); }
    DWORD JBMP_LN(WORD t) override { return m->JBMP_LN(t); }
    DWORD ND_LN(WORD t) override { return m->ND_LN(t); }
    DWORD TITLE_LN(WORD t) override { return m->TITLE_LN(t); }
    DWORD ATTR_LN(WORD t) override { return m->ATTR_LN(t); }
    DWORD LST_LN(WORD t) override { return m->LST_LN(t); }
    DWORD ELST_LN(WORD t) override { return m->ELST_LN(t); }
    DWORD EXLST_LN(WORD t) override { return m->EXLST_LN(t); }
    DWORD DASH_LN(WORD t) override { return m->DASH_LN(t); }
    DWORD SPACE_LN(WORD t) override { return m->SPACE_LN(t); }
    DWORD HW_LN(WORD t) override { return m->HW_LN(t); }
    DWORD XML_LN(WORD t) override { return m->XML_LN(t); }
    DWORD KEY_LN(WORD t) override { return m->KEY_LN(t); }
    DWORD EX_LN(WORD t) override { return m->EX_LN(t); }
    DWORD NPK_LN(WORD t) override { return m->NPK_LN(t); }
    DWORD ANS_LN(WORD t) override { return m->ANS_LN(t); }
    DWORD PHR_LN(WORD t) override { return m->PHR_LN(t); }
    DWORD QINZHI_LN(WORD t) override { return m->QINZHI_LN(t); }
    DWORD FILL_LN(WORD t) override { return m->FILL_LN(t); }
    DWORD TBL_LN(WORD t) override { return m->TBL_LN(t); }
    DWORD INHERIT_LN(WORD t) override { return m->INHERIT_LN(t); }
    DWORD ALIGN_RIGHT_LN(WORD t) override { return m->ALIGN_RIGHT_LN(t); }
    DWORD CENTER_LN(WORD t) override { return m->CENTER_LN(t); }
    DWORD ALLPREVFIX_LN(WORD t) override { return m->ALLPREVFIX_LN(t); }
    DWORD FIXLEN_LN(WORD t) override { return m->FIXLEN_LN(t); }
    WORD ISDOMAIN(WORD t) override { return m->ISDOMAIN(t); }
    int PushDomain(WORD c) override { return m->PushDomain(c); }
    WORD PopDomain() override { return m->PopDomain(); }
    WORD DomainAttr(WORD c) override { return m->DomainAttr(c); }
    WORD CurrDomain() override { return m->CurrDomain(); }
    WORD DomainMatchData(WORD c) override { return m->DomainMatchData(c); }
    DWORD GET_TAG_ATTR(WORD t) override { return m->GET_TAG_ATTR(t); }
    WORD BEGIN_INDENT(WORD t) override { return m->BEGIN_INDENT(t); }
    WORD WRAP_INDENT(WORD t) override { return m->WRAP_INDENT(t); }
    WORD GetFixLen(WORD t) override { return m->GetFixLen(t); }
    int DomainIsEmpty() override { return m->DomainIsEmpty(); }
    void EmptyStack() override { m->EmptyStack(); }
    void PushStack(TDomainStack* s) override { m->PushStack(s); }
    void PopStack(TDomainStack* s) override { m->PopStack(s); }
    void BuildDomainStack(DWORD e, WORD l) override { m->BuildDomainStack(e, l); }
    void InitTagRule() override { m->InitTagRule(); }
    void SetActTagListType(WORD t) override { m->SetActTagListType(t); }
    void SetQVMode(BYTE mode) override { m->SetQVMode(mode); }
    // clang-format on

private:
    /// For tag codes 2 and 0: the record of the plain string `code` in m_Record; true.
    bool Own(WORD tag, WORD code) {
        if (tag != 2 && tag != 0)
            return false;
        m_Record[0] = kt::tagrule::kConstStrHasString;
        m_Record[1] = code;
        m_Record[2] = 0;
        return true;
    }

    CKTTagRuleSet* m;
    WORD m_Record[3] = {};
};

/// Lays a line out through the 319 rule wrapper in place of the text's rule object.
class CWrapScope {
public:
    explicit CWrapScope(CKTTagRuleSet*& slot) : m_slot(slot), m_saved(slot), m_wrap(slot) {
        if (m_saved)
            m_slot = &m_wrap;
    }
    ~CWrapScope() { m_slot = m_saved; }
    CWrapScope(const CWrapScope&) = delete;
    CWrapScope& operator=(const CWrapScope&) = delete;

private:
    CKTTagRuleSet*& m_slot;
    CKTTagRuleSet* m_saved;
    CWrapRule319 m_wrap;
};

} // namespace

// ---- 319
// -----------------------------------------------------------------------------------------

CCustomCommText319::~CCustomCommText319() = default;

int CCustomCommText319::Append(WORD tag, DWORD entry, WORD line, WORD* lines, WORD style) {
    CWrapScope scope(m_pTagRule);
    return CKTCommText::Append(tag, entry, line, lines, style);
}

int CCustomCommText319::Insert(WORD tag, DWORD entry, WORD line, WORD endLine, WORD* lines,
                               WORD style) {
    CWrapScope scope(m_pTagRule);
    return CKTCommText::Insert(tag, entry, line, endLine, lines, style);
}

// ---- 100 and 395
// -----------------------------------------------------------------------------------

CCustomCommText100::~CCustomCommText100() = default;
CCustomCommText395::~CCustomCommText395() = default;

void CCustomCommText100::InitText(tagEntryInfo* entry) {
    CKTCommText::InitText(entry);
    if (!entry || m_bTextType == kEnlargedView)
        return;
    if ((entry->dwFlags & kEntryExample) && !(entry->dwFlags & kEntryIdiomText)) {
        // An example entry starts at its own line, not at the example's first line.
        m_Entry.wLineOffset = entry->wLineOffset;
        m_StartPos.wTopLine = entry->wLineOffset;
    }
}

// ---- 587
// -------------------------------------------------------------------------------------------

CCustomCommText587::~CCustomCommText587() = default;

void CCustomCommText587::InitText(tagEntryInfo* entry) {
    CKTCommText::InitText(entry);
    if (!entry || !m_pTagRule || m_bTextType == kEnlargedView ||
        !(entry->dwFlags & kEntryIdiomText))
        return;
    const DWORD entryNo = entry->dwEntryNo;
    const WORD line = entry->wLineOffset;
    const WORD tag = GetTagCode(entryNo, line);
    if (tag == kNoLine || !m_pTagRule->KEY_LN(tag))
        return;
    // Up from the key line to the nearest tag-14 line; the walk ends at line 0, and without
    // such a line the start stays where the base put it.
    for (DWORD l = line + 1u; l-- > 0;) {
        if (GetTagCode(entryNo, static_cast<WORD>(l)) == 14) {
            m_Entry.wLineOffset = static_cast<WORD>(l + 1);
            m_StartPos.wTopLine = static_cast<WORD>(l + 1);
            return;
        }
    }
}
