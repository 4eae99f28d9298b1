// Clean-list rules of a dictionary: rules that clean its one-line list strings
// before they are shown, per search language and search type. A rule either
// removes listed codes (RemovedCode), removes nothing (RemovedAttr), or removes
// the spans between pairs of codes, nesting counted (RemovedBetweens). Texts
// are zero-ended arrays of 16-bit units cleaned in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KTApi/WString.h"
#include "platform/types.h"

/// One rule: language and search type it applies to, removal kind, definition and its codes.
struct TKTCleanListRule {
    BYTE m_Lang = 0;
    BYTE m_SearchType = 0;
    BYTE m_RemovedType = 0;      // 0 RemovedCode, 1 RemovedAttr, 2 RemovedBetweens, 255 unknown
    std::u16string m_Defined;    // the definition as written
    std::u16string m_Codes;      // its codes, zero-ended; empty for RemovedAttr
};

class CKTCleanListRuleSet {
public:
    CKTCleanListRuleSet() = default;
    CKTCleanListRuleSet(const CKTCleanListRuleSet&) = delete;
    CKTCleanListRuleSet& operator=(const CKTCleanListRuleSet&) = delete;

    /// Frees every rule.
    virtual ~CKTCleanListRuleSet() = default;
    /// Appends a rule, parsing the definition into codes unless the kind is 1; 1.
    virtual int AddOneRule(BYTE language, BYTE searchType, BYTE removedType, const WCHAR* definition);
    /// Applies, in order, every rule of this language and search type to text; the new length.
    virtual WORD CleanListString(BYTE language, BYTE searchType, WCHAR* text, WORD flags);
    /// DoSpecifyClean for every rule index in order; the text's length afterwards.
    virtual WORD DoAllClean(WCHAR* text, WORD flags);
    /// Applies every rule sharing rule `index`'s language and search type; nothing past the last rule.
    virtual WORD DoSpecifyClean(WCHAR* text, WORD flags, WORD index);

    /// Number of rules.
    std::size_t GetRuleCount() const { return m_Rules.size(); }
    /// Rule at position n (null past the end).
    const TKTCleanListRule* GetRule(std::size_t n) const { return n < m_Rules.size() ? m_Rules[n].get() : nullptr; }

protected:
    /// Removes every occurrence of each of the rule's codes except 0xFFFF.
    virtual void RemovedCodesInList(WCHAR* text, const TKTCleanListRule* rule);
    /// Removes nothing.
    virtual void RemovedAttributesInList(WCHAR* text, const TKTCleanListRule* rule, WORD flags);
    /// Removes the spans between the rule's code pairs (nesting counted).
    virtual void RemovedBetweensInList(WCHAR* text, const TKTCleanListRule* rule);
    /// WStrDelMid for each pair until a begin code of 0xFFFF.
    virtual void WStrDelBetween(WCHAR* text, const tagPairCode* pairs);
    /// Removes spans from an outermost begin code through its end code, keeping or taking
    /// the 0x0001 marks around them by the rules of the list strings.
    virtual void WStrDelMid(WCHAR* text, WORD beginCode, WORD endCode);

private:
    std::vector<std::unique_ptr<TKTCleanListRule>> m_Rules;
};
