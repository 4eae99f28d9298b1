// Clean-list rules: parsing of rule definitions and cleaning of list strings.
//
// The set's own span removal (WStrDelMid) walks the text once with an 8-bit
// depth counter: a begin code at depth 0 opens a span (taking a 0x0001 mark
// right before it into the span), an end code that brings the depth back to 0
// closes it. The closed span is removed; a 0x0001 mark at its start is kept when
// the text around it shows that the mark belongs to what follows ("A" after the
// span, "A" or 0x0004 before it), and a 0x0001 right after the span goes with
// it when what follows it is a control code or the span follows "*" or ".".
// The walk then resumes where the span started.
#include "KTCommon/CleanList.h"

#include "ConfigText.h"

namespace {

/// Removes units [from, to) of a zero-ended text.
void Erase(WCHAR* text, std::size_t from, std::size_t to) {
    if (to <= from) return;
    std::size_t i = from;
    while ((text[i] = text[to]) != 0) {
        ++i;
        ++to;
    }
}

} // namespace

int CKTCleanListRuleSet::AddOneRule(BYTE language, BYTE searchType, BYTE removedType, const WCHAR* definition) {
    auto rule = std::make_unique<TKTCleanListRule>();
    rule->m_Lang = language;
    rule->m_SearchType = searchType;
    rule->m_RemovedType = removedType;
    rule->m_Defined = definition != nullptr ? definition : u"";
    if (removedType != 1) {
        for (WORD code : ktcore::CodeList(rule->m_Defined)) {
            if (code == 0) break; // the codes are zero-ended
            rule->m_Codes.push_back(static_cast<WCHAR>(code));
        }
    }
    m_Rules.push_back(std::move(rule));
    return 1;
}

WORD CKTCleanListRuleSet::CleanListString(BYTE language, BYTE searchType, WCHAR* text, WORD flags) {
    if (text == nullptr) return 0;
    for (const auto& rule : m_Rules) {
        if (rule->m_Lang != language || rule->m_SearchType != searchType) continue;
        switch (rule->m_RemovedType) {
        case 0: RemovedCodesInList(text, rule.get()); break;
        case 1: RemovedAttributesInList(text, rule.get(), flags); break;
        case 2: RemovedBetweensInList(text, rule.get()); break;
        default: break;
        }
    }
    return static_cast<WORD>(ktcore::WLen(text));
}

WORD CKTCleanListRuleSet::DoSpecifyClean(WCHAR* text, WORD flags, WORD index) {
    if (index < m_Rules.size()) {
        const TKTCleanListRule& rule = *m_Rules[index];
        return CleanListString(rule.m_Lang, rule.m_SearchType, text, flags);
    }
    return static_cast<WORD>(ktcore::WLen(text));
}

WORD CKTCleanListRuleSet::DoAllClean(WCHAR* text, WORD flags) {
    for (std::size_t i = 0; i < m_Rules.size(); ++i) DoSpecifyClean(text, flags, static_cast<WORD>(i));
    return static_cast<WORD>(ktcore::WLen(text));
}

void CKTCleanListRuleSet::RemovedCodesInList(WCHAR* text, const TKTCleanListRule* rule) {
    for (WCHAR code : rule->m_Codes) {
        if (code == 0xFFFF) continue;
        std::size_t to = 0;
        for (std::size_t from = 0; text[from] != 0; ++from) {
            if (text[from] != code) text[to++] = text[from];
        }
        text[to] = 0;
    }
}

void CKTCleanListRuleSet::RemovedAttributesInList(WCHAR*, const TKTCleanListRule*, WORD) {}

void CKTCleanListRuleSet::RemovedBetweensInList(WCHAR* text, const TKTCleanListRule* rule) {
    // Codes two by two (an unpaired last code is ignored), ended by the 0xFFFF pair, for
    // the nesting-aware span removal of the string helpers.
    const std::u16string& codes = rule->m_Codes;
    std::vector<tagPairCode> pairs;
    for (std::size_t i = 0; i + 1 < codes.size(); i += 2) pairs.push_back({codes[i], codes[i + 1]});
    pairs.push_back({0xFFFF, 0xFFFF});
    CWString::WStrDelBetween(text, pairs.data());
}

void CKTCleanListRuleSet::WStrDelBetween(WCHAR* text, const tagPairCode* pairs) {
    if (text == nullptr || pairs == nullptr) return;
    for (; pairs->open != 0xFFFF; ++pairs) WStrDelMid(text, pairs->open, pairs->close);
}

void CKTCleanListRuleSet::WStrDelMid(WCHAR* text, WORD beginCode, WORD endCode) {
    if (text == nullptr) return;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    BYTE depth = 0;
    std::size_t start = kNone;
    std::size_t i = 0;
    while (text[i] != 0) {
        const WCHAR u = text[i];
        if (u == beginCode) {
            if (depth == 0) start = (i > 0 && text[i - 1] == 0x0001) ? i - 1 : i;
            depth = static_cast<BYTE>(depth + 1);
        } else if (u == endCode) {
            depth = static_cast<BYTE>(depth - 1);
            if (depth == 0 && start != kNone) {
                const WCHAR s = text[start];
                const bool hasBefore = start > 0;
                const WCHAR before = hasBefore ? text[start - 1] : 0;
                const WCHAR after1 = text[i + 1];
                const WCHAR after2 = after1 != 0 ? text[i + 2] : 0;
                std::size_t from = start;
                std::size_t to = i + 1; // removes [from, to)
                if (s == 0x0001 && (after1 == u'A' || (after1 == 0x0001 && after2 == u'A'))) {
                    from = start + 1;
                    if (after2 == u'A') to = i + 2;
                } else if (s == 0x0001 && hasBefore && before == u'A' && after1 != 0x0001) {
                    from = start + 1;
                } else if (s == 0x0001 && hasBefore && before == 0x0004) {
                    from = start + 1;
                    if (after1 == 0x0001) to = i + 2;
                } else if (after1 == 0x0001) {
                    if (after2 >= 0xFF00 || (hasBefore && (before == u'*' || before == u'.'))) to = i + 2;
                }
                Erase(text, from, to);
                i = start;
                depth = 0;
                start = kNone;
                continue;
            }
        }
        ++i;
    }
}
