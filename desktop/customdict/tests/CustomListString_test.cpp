// 412's exchange of a bracketed part: the closing code is the first one after
// the opening code (the engine's list string takes the last one), without a
// dictionary file: the list string is bound by hand to a dictionary that
// names the exchange pairs.
#include "customdict/CustomListString.h"

#include "KTCommon/Dictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CExchangeDict : public CKTDictionary {
public:
    const WCHAR* GetExchangeKanjiStr() override { return u"()"; }
};

template <class L> class CBoundList : public L {
public:
    explicit CBoundList(CKTDictionary* dict) : L(0x7777) { this->m_pDictionary = dict; }
};

template <class L> std::u16string Exchanged(const std::u16string& text) {
    CExchangeDict dict;
    CBoundList<L> list(&dict);
    std::u16string s = text;
    list.ClearKanjiStr(reinterpret_cast<unsigned short*>(s.data()));
    return s;
}

TEST(CustomListString412, TheBracketClosesAtItsFirstClosingCode) {
    struct TCase {
        std::u16string in, own, base;
    } cases[] = {
        {u"ab(cd)ef)", u"cd(ab)ef)", u"cd)ef(ab)"},
        {u"(cd)ef)", u"ef)(cd)", u"(cd)ef)"},
        {u"ab(cd)", u"cd(ab)", u"cd(ab)"},
        {u"ab(cd", u"ab(cd", u"ab(cd"}, // no closing code: unchanged
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Exchanged<CCustomListString412>(c.in), c.own)
            << std::string(c.in.begin(), c.in.end());
        EXPECT_EQ(Exchanged<CKTListString>(c.in), c.base) << std::string(c.in.begin(), c.in.end());
    }
}

} // namespace
