// Parsing the mark-up rule item (layout in TagRuleLayout.h) into the loaded
// tables, with the checks that make every later lookup safe.
//
// The item is read front to back through a bounded cursor: a count that runs
// past the item's bytes fails the parse. Once every section is read, each
// cross reference is checked: map entries and override entries must name a
// rule, a rule's override number an override table, its string numbers a
// constant string and its domain code a domain; a constant-string record must
// fit its 128 words (so its string holds at most 127 words with the flag and
// parameter words). A failed parse leaves no tables ("no rules").
#include "KTCommon/KTTagRule.h"

#include "KTCommon/AllCards.h"

namespace {

using namespace kt::tagrule;

/// Little-endian reads over the item's bytes; any read past the end sets the failure mark
/// and answers 0.
class CItemCursor {
public:
    CItemCursor(const BYTE* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Seek(std::size_t at) {
        if (at > m_size)
            m_bad = true;
        else
            m_at = at;
        return !m_bad;
    }
    bool Has(std::size_t n) const { return !m_bad && n <= m_size - m_at; }
    WORD U16() {
        if (!Has(2)) {
            m_bad = true;
            return 0;
        }
        const WORD v = static_cast<WORD>(m_data[m_at] | m_data[m_at + 1] << 8);
        m_at += 2;
        return v;
    }
    DWORD U32() {
        const DWORD low = U16();
        return low | static_cast<DWORD>(U16()) << 16;
    }
    /// count words, or false (nothing read) when they do not fit.
    bool Words(std::size_t count, std::vector<WORD>& out) {
        if (!Has(count * 2)) {
            m_bad = true;
            return false;
        }
        out.resize(count);
        for (WORD& w : out)
            w = U16();
        return true;
    }
    const BYTE* At() const { return m_data + m_at; }
    void Skip(std::size_t n) { m_at += n; }
    bool Bad() const { return m_bad; }

private:
    const BYTE* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    bool m_bad = false;
};

bool AllBelow(const std::vector<WORD>& words, std::size_t limit) {
    for (WORD w : words)
        if (w >= limit)
            return false;
    return true;
}

/// Reads one constant-string record into a cleared 128-word record; false when it is cut
/// off or does not fit.
bool ConstString(CItemCursor& c, TConstStrRecord& rec) {
    rec.fill(0);
    const WORD flags = c.U16();
    int at = 0;
    rec[at++] = flags;
    const int params = CKTTagRule::GetConstStrFlagNo(flags);
    for (int i = 0; i < params; ++i)
        rec[at++] = c.U16();
    if (flags & kConstStrHasString) {
        for (;;) {
            const WORD code = c.U16();
            if (c.Bad() || at >= kConstStrWords)
                return false;
            rec[at++] = code;
            if (code == 0)
                break;
        }
    }
    return !c.Bad();
}

/// The cross-reference checks; false when any reference leaves its table.
bool Consistent(const tagTagRuleInfo& t) {
    const std::size_t R = t.Rules.size(), A = t.DomainMatch.size(), L = t.Override.size(),
                      S = t.ConstStr.size();
    for (const tagTagRule& r : t.Rules) {
        if (r.wOverride != kNone && r.wOverride >= L)
            return false;
        if ((r.wPrefix != kNone && r.wPrefix >= S) || (r.wPostfix != kNone && r.wPostfix >= S))
            return false;
        if (r.wDomain != 0 && (r.wDomain & kDomainNumberMask) >= A)
            return false;
    }
    for (const auto& table : t.Override)
        if (!AllBelow(table, R))
            return false;
    if (!AllBelow(t.DefaultMap, R))
        return false;
    for (const auto& map : t.ListMap)
        if (!AllBelow(map, R))
            return false;
    for (const auto& map : t.FontMap)
        if (!AllBelow(map, R))
            return false;
    for (WORD w : t.DomainTable)
        if (w != 0 && (w & kDomainNumberMask) >= A)
            return false;
    return true;
}

bool Parse(const BYTE* item, std::size_t size, tagTagRuleInfo& t) {
    CItemCursor c(item, size);
    const WORD head = c.U16();
    if (!c.Seek(kHeadFixedBytes + std::size_t(head) * kHeadRecordBytes))
        return false;
    const WORD A = c.U16();
    if (!c.Words(A, t.DomainMatch) || !c.Words(A, t.DomainAttr))
        return false;
    const WORD R = c.U16();
    if (!c.Has(std::size_t(R) * kRuleBytes))
        return false;
    t.Rules.resize(R);
    for (tagTagRule& r : t.Rules) {
        r.wDomain = c.U16();
        r.dwAttr = c.U32();
        r.wReserved = c.U16();
        r.wOverride = c.U16();
        r.wPrefix = c.U16();
        r.wPostfix = c.U16();
        r.wIndent = c.U16();
        r.wWrapIndent = c.U16();
        r.dwReserved = c.U32();
    }
    const WORD L = c.U16();
    if (!c.Has(std::size_t(L) * A * 2))
        return false;
    t.Override.resize(L);
    for (auto& table : t.Override)
        c.Words(A, table);
    const WORD B = c.U16();
    if (!c.Words(B, t.DefaultMap))
        return false;
    for (auto& map : t.ListMap) {
        const WORD n = c.U16();
        if (!c.Words(n, map))
            return false;
    }
    const WORD N = c.U16();
    if (!c.Has(std::size_t(N) * (2 + std::size_t(B) * 2)))
        return false;
    t.FontHeight.resize(N);
    t.FontMap.resize(N);
    for (WORD i = 0; i < N; ++i) {
        t.FontHeight[i] = static_cast<short>(c.U16());
        c.Words(B, t.FontMap[i]);
    }
    const WORD G = c.U16();
    if (!c.Words(G, t.DomainTable))
        return false;
    const WORD S = c.U16();
    if (c.Bad())
        return false;
    if (S > 0) {
        c.U32(); // not used
        // Each record takes at least its flag word: a count past the bytes fails before
        // anything is allocated for it.
        if (!c.Has(std::size_t(S) * 2))
            return false;
        t.ConstStr.resize(S);
        for (TConstStrRecord& rec : t.ConstStr)
            if (!ConstString(c, rec))
                return false;
    }
    return !c.Bad() && Consistent(t);
}

DWORD Be32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 |
           static_cast<DWORD>(p[2]) << 8 | p[3];
}

} // namespace

void tagTagRuleInfo::ClearTables() {
    DomainMatch.clear();
    DomainAttr.clear();
    Rules.clear();
    Override.clear();
    DefaultMap.clear();
    for (auto& map : ListMap)
        map.clear();
    FontHeight.clear();
    FontMap.clear();
    DomainTable.clear();
    ConstStr.clear();
}

bool KTParseTagRuleItem(const BYTE* item, std::size_t size, tagTagRuleInfo& out) {
    out.ClearTables();
    if (item != nullptr && Parse(item, size, out))
        return true;
    out.ClearTables();
    return false;
}

bool KTTagRuleFromCatalogue(const TKTCardTagRuleInfo& in, tagTagRuleInfo& out) {
    // The catalogue holds the item's tables in the item's order: its "tag codes" and "rule
    // numbers" are the domain match and attribute words, its list-type tables the override
    // tables, its four word lists the default map and the three list-type maps, and its last
    // word list the domain table.
    out.ClearTables();
    out.DomainMatch = in.TagCodes;
    out.DomainAttr = in.TagRules;
    out.Rules.reserve(in.Rules.size());
    for (const TKTCardTagRule& c : in.Rules) {
        tagTagRule r{};
        r.wDomain = c.wDomain;
        r.dwAttr = c.dwAttr;
        r.wReserved = c.wWords[0];
        r.wOverride = c.wWords[1];
        r.wPrefix = c.wWords[2];
        r.wPostfix = c.wWords[3];
        r.wIndent = c.wWords[4];
        r.wWrapIndent = c.wWords[5];
        r.dwReserved = c.dwReserved;
        out.Rules.push_back(r);
    }
    out.Override = in.ListTables;
    out.DefaultMap = in.WordLists[0];
    for (int t = 0; t < kListTypeMaps; ++t)
        out.ListMap[t] = in.WordLists[t + 1];
    out.FontHeight.assign(in.FontHeights.begin(), in.FontHeights.end());
    out.FontMap = in.FontTables;
    out.DomainTable = in.LastList;
    out.ConstStr.assign(in.ConstStrings.begin(), in.ConstStrings.end());
    bool sized = out.DomainMatch.size() == out.DomainAttr.size();
    for (const auto& table : out.Override)
        sized = sized && table.size() == out.DomainMatch.size();
    for (const auto& map : out.FontMap)
        sized = sized && map.size() == out.DefaultMap.size();
    if (sized && Consistent(out))
        return true;
    out.ClearTables();
    return false;
}

bool KTParseUserTagRuleItem(const BYTE* item, std::size_t size, tagTagRuleInfo& out) {
    out.ClearTables();
    if (item == nullptr)
        return false;
    CItemCursor c(item, size);
    const WORD R = c.U16();
    if (!c.Seek(kHeadFixedBytes + std::size_t(R) * kHeadRecordBytes) ||
        !c.Has(std::size_t(R) * kUserRuleBytes))
        return false;
    out.Rules.resize(R);
    for (tagTagRule& r : out.Rules) {
        const BYTE* p = c.At();
        r = tagTagRule{};
        r.wDomain = static_cast<WORD>(p[kUserRuleDomain] << 8 | p[kUserRuleDomain + 1]);
        r.dwAttr = Be32(p + kUserRuleAttr);
        r.wOverride = kNone;
        r.wPrefix = kNone;
        r.wPostfix = kNone;
        r.wIndent = p[kUserRuleIndent];
        r.wWrapIndent = p[kUserRuleWrap];
        c.Skip(kUserRuleBytes);
    }
    out.DomainMatch.assign(std::begin(kUserDomainMatch), std::end(kUserDomainMatch));
    out.DomainAttr.assign(std::begin(kUserDomainAttr), std::end(kUserDomainAttr));
    out.DefaultMap.resize(R);
    for (WORD t = 0; t < R; ++t)
        out.DefaultMap[t] = t;
    out.DomainTable.assign(std::begin(kUserDomainTable), std::end(kUserDomainTable));
    if (!Consistent(out)) {
        out.ClearTables();
        return false;
    }
    return true;
}
