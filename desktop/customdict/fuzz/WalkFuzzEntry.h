// Fuzz entry of the custom dictionaries' walks over an entry's tag lines,
// shared by the fuzz target and CustomWalkGarbage_test.cpp. The bytes are an
// entry: byte 0 chooses the quick-view mode, every further byte is the tag
// code of one line (under the fixture unit's rules), and the entry ends with
// the bytes, so it seldom has the line a walk looks for. From every line the
// list lines of 385, 410, 322, 412, 319 and 100 are built and 587's rule
// object walks forward and back in every kind: each walk must move on at
// every step and stop at the entry's end.
#pragma once

#include "customdict/CustomListString.h"
#include "customdict/CustomText.h"
#include "tools/DictBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace walkfuzz {

/// A rules block of the source format as the tables a rule object loads.
inline tagTagRuleInfo TablesOf(const std::string& rulesBlock) {
    tools::dictbuild::TDictSource source;
    std::string error;
    tagTagRuleInfo t;
    if (!tools::dictbuild::ParseDictSource(rulesBlock, source, error))
        std::abort();
    const std::vector<std::uint8_t> item = tools::dictbuild::TagRuleItemBytes(source.rules, {});
    if (!KTParseTagRuleItem(item.data(), item.size(), t))
        std::abort();
    t.bLoaded = 1;
    return t;
}

/// The fixture unit's rules (tests/FixtureSources.h), read once.
inline const tagTagRuleInfo& FixtureTables(const char* rulesBlock) {
    static const tagTagRuleInfo tables = TablesOf(rulesBlock);
    return tables;
}

/// A rule object of class R over the fixture tables and an entry of its own.
template <class R> class CLinesRule : public R {
public:
    CLinesRule(const tagTagRuleInfo& tables, const std::vector<WORD>& tags)
        : R(nullptr), m_tags(tags) {
        this->m_TagRuleInfo = tables;
    }
    /// The line's tag; a read well past the entry's end (which answers 0xFFFF at once) means
    /// a walk that went on past it.
    WORD Tag_GetTagCode(DWORD, WORD line) override {
        if (line > m_tags.size() + 2)
            std::abort();
        return line < m_tags.size() ? m_tags[line] : 0xFFFF;
    }

private:
    const std::vector<WORD>& m_tags;
};

/// A list string of class L over a rule object, without a dictionary or a decoder.
template <class L> class CLinesList : public L {
public:
    explicit CLinesList(CKTTagRuleSet* rule) : L(0x7777) {
        this->m_pTagRule = rule;
        this->m_pDecodeDict = nullptr;
        this->m_pDictionary = nullptr;
    }
};

/// Walks from every line in one direction; aborts when a step does not move on or the walk
/// runs longer than the entry.
inline void WalkAll(CKTTagRule& rule, std::size_t lines, WORD kind, bool forward, BYTE qv) {
    for (std::size_t start = 0; start < lines; ++start) {
        rule.SetActTagListType(0);
        rule.InitTagRule();
        rule.SetQVMode(qv);
        rule.SetEffectDom(rule.GetBgnDomain(kind), rule.GetEndDomain(kind));
        rule.BuildDomainStack(0, static_cast<WORD>(start + 1));
        DWORD entry = 0;
        WORD line = static_cast<WORD>(start), flag = 0;
        WORD out[CKTListString::kLineRoom] = {};
        for (std::size_t steps = 0;; ++steps) {
            const WORD before = line;
            const WORD tag = forward ? rule.GetNextTagLine(kind, &entry, &line, &flag, out)
                                     : rule.GetPrevTagLine(kind, &entry, &line, &flag, out);
            if (tag == 0xFFFF)
                break;
            if (steps > lines || line >= lines || entry != 0 ||
                (forward ? line <= before : line >= before))
                std::abort();
        }
    }
}

template <class L> unsigned ListLines(CKTTagRuleSet* rule, std::size_t lines) {
    CLinesList<L> list(rule);
    unsigned sum = 0;
    for (std::size_t l = 0; l <= lines; ++l) {
        for (DWORD flags : {0x40000u, 0x42000000u, 0x40008u}) {
            tagEntryInfo r;
            KTEntryInfoSetNull(&r);
            r.wDictID = 0x7777;
            r.dwFlags = flags;
            r.wLineOffset = static_cast<WORD>(l);
            r.dwEntryNo = 0;
            r.bCodeType = 1;
            WORD out[8] = {};
            sum += list.GetNormalListStr(&r, out, 8);
        }
    }
    return sum;
}

inline unsigned WalkFuzzOne(const char* rulesBlock, const std::uint8_t* data, std::size_t size) {
    const tagTagRuleInfo& tables = FixtureTables(rulesBlock);
    if (size == 0)
        return 0;
    std::vector<WORD> tags;
    for (std::size_t i = 1; i < size && i < 2000; ++i)
        tags.push_back(static_cast<WORD>(data[i] % 20));
    const BYTE qv = data[0] & 1;
    unsigned sum = 0;
    CLinesRule<CKTTagRule> plain(tables, tags);
    sum += ListLines<CCustomListString385>(&plain, tags.size());
    sum += ListLines<CCustomListString410>(&plain, tags.size());
    sum += ListLines<CCustomListString322>(&plain, tags.size());
    sum += ListLines<CCustomListString412>(&plain, tags.size());
    sum += ListLines<CCustomListString319>(&plain, tags.size());
    sum += ListLines<CCustomListString100>(&plain, tags.size());
    CLinesRule<CCustomTagRule587> rule587(tables, tags);
    CLinesRule<CCustomTagRule414> rule414(tables, tags);
    for (WORD kind : {1, 2, 16, 32, 1024, 0xFFFF})
        for (bool forward : {true, false}) {
            WalkAll(rule587, tags.size(), kind, forward, qv);
            WalkAll(rule414, tags.size(), kind, forward, qv);
        }
    return sum;
}

} // namespace walkfuzz
