// Fuzz entry of the mark-up rule item reader, shared by the fuzz target and
// TagRuleGarbage_test.cpp: the bytes are parsed as a unit dictionary's item and
// as a user dictionary's item, and whatever loads is looked up for every tag
// of its maps under every list type, with domains from the bytes stacked up to
// (and past) the stack's depth.
#pragma once

#include "KTCommon/KTTagRule.h"

#include <cstddef>
#include <cstdint>

/// A rule object over tables parsed from bytes, without a unit.
class CParsedTagRule : public CKTTagRule {
public:
    CParsedTagRule() : CKTTagRule(nullptr) {}
    bool Load(const std::uint8_t* data, std::size_t size, bool user) {
        m_TagRuleInfo.bLoaded = 1;
        return user ? KTParseUserTagRuleItem(data, size, m_TagRuleInfo)
                    : KTParseTagRuleItem(data, size, m_TagRuleInfo);
    }
};

/// Looks every tag up (and a few past the maps) with the stack filled from the bytes.
inline unsigned TagRuleExercise(CKTTagRule& rule, const std::uint8_t* data, std::size_t size) {
    unsigned sum = 0;
    const tagTagRuleInfo& t = rule.Tables();
    const std::size_t tags = t.DefaultMap.size() + 3;
    for (WORD type = 0; type <= 4; ++type) {
        rule.SetActTagListType(type);
        rule.InitTagRule();
        for (std::size_t i = 0; i < 10; ++i)
            rule.PushDomain(size ? static_cast<WORD>(data[i % size] | 0x100) : 0x100);
        for (std::size_t tag = 0; tag < tags && tag < 4096; ++tag) {
            const WORD w = static_cast<WORD>(tag);
            sum += rule.GET_TAG_ATTR(w) + rule.BEGIN_INDENT(w) + rule.WRAP_INDENT(w) +
                   rule.GetFixLen(w) + rule.ISDOMAIN(w);
            if (const WORD* s = rule.GetTagPrevfix(w))
                sum += s[0];
            if (const WORD* s = rule.GetTagPostfix(w))
                sum += s[127];
        }
        for (WORD kind : {1, 2, 8, 16, 32, 0x80, 1024})
            sum += rule.GetBgnDomain(kind) + rule.GetEndDomain(kind);
        sum += rule.DomainAttr(rule.CurrDomain()) + rule.DomainMatchData(rule.PopDomain());
    }
    return sum;
}

inline unsigned TagRuleFuzzOne(const std::uint8_t* data, std::size_t size) {
    unsigned sum = 0;
    for (bool user : {false, true}) {
        CParsedTagRule rule;
        rule.Load(data, size, user);
        sum += TagRuleExercise(rule, data, size);
    }
    return sum;
}
