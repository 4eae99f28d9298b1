// The menu fuzz target's entry, shared with the garbage-input test. The first
// byte of an input picks the request's input language (by its value modulo 3:
// Latin, kana, kanji); the rest is served as a dictionary data file from an
// in-memory unit. Every menu (0-3) is searched with a few inputs, search kinds
// 19, 21 and 22 and class filters (plain classes and a registered class-set
// record for menus in the special class mode), records paged forward and back
// (bounded counts), and the class, class-list, entry and offset readers are
// run over what the menu claims.
// A soft exception is an allowed outcome for a corrupt file.
#pragma once

#include "DataFileTestSupport.h"
#include "KTCommon/KTMenuSearch.h"
#include "KTCommon/KTSoftException.h"
#include "tools/MenuBuilder.h"

#include <cstring>
#include <memory>

/// Runs the menu search over one input; true when a record was delivered.
inline bool MenuFuzzOne(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return false;
    constexpr WORD kDictID = 0x0145;
    static const BYTE kLangs[] = {1, 4, 5};
    const BYTE lang = kLangs[data[0] % 3];
    // One class-set record for the whole run: values 1-3 in set 0, 7 in set 1.
    static const DWORD sets = [] {
        auto r = std::make_unique<tagMenuClassSets>();
        r->dwSetMask = 3;
        r->wSetCount = 2;
        r->wValueCount[0] = 3;
        r->wValueCount[1] = 1;
        r->wValues[0][0] = 1;
        r->wValues[0][1] = 2;
        r->wValues[0][2] = 3;
        r->wValues[1][0] = 7;
        return KTRegisterMenuClassSets(*r);
    }();
    bool delivered = false;
    try {
        CDataFileHost host(16);
        host.Add("MENU.DAT", Bytes(data + 1, data + size), kDictID);
        host.Open();
        CKTMenuSearch search(host.project);
        static const char* const latin[] = {"A", "*", "A?C", "*ING"};
        static const char* const kana[] = {"\x82\xa0", "*\x82\xa0\x82\xa2", "\x82\xa0?"};
        static const char* const kanji[] = {"\x93\xfa", "\x81\x96\x96\x7b", "\x93\xfa\x81\x48"};
        const char* const* inputs = lang == 1 ? latin : lang == 4 ? kana : kanji;
        // One request; false when the menu did not open.
        auto run = [&](WORD menu, const char* in, BYTE kind, DWORD filter) {
            tagNormalSearchInfo r{};
            r.wDictID = kDictID;
            r.bSearchKind = kind;
            r.bInputLang = lang;
            r.dwClassFilter = filter;
            r.wMenuNo = menu;
            r.wSearchNo = r.wInflectSearchNo = 0xFFFF;
            std::memcpy(r.bInput, in, std::strlen(in));
            search.InitSearch(&r);
            search.StartSearch();
            if (search.m_Index.Walk.nStatus != 1)
                return false;
            tagEntryInfo cur, rec;
            KTEntryInfoSetNull(&cur);
            int n = 0;
            while (n < 150 && search.GetNextRecord(&rec, &cur, 1) == 1) {
                cur = rec;
                ++n;
                delivered = true;
            }
            while (n-- > 0 && search.GetPrevRecord(&rec, &cur, 1) == 1)
                cur = rec;
            for (DWORD s : {DWORD(0), DWORD(1), DWORD(1000), DWORD(0xFFFFFFFE)}) {
                search.GetMenuClsType(s);
                search.MenuGetEntryNoBySearNo(s);
                search.IdsMenuGetListOfsBySearNo(s, &search.m_Menu.Special);
                search.IdsMenuGetOffsetBySearNo(s, &search.m_Menu.Special);
                search.MenuClassList(search.m_Menu.Special, s);
            }
            search.SetClassInf(0);
            return true;
        };
        for (WORD menu = 0; menu < 4; ++menu) {
            if (!run(menu, inputs[0], 22, 1))
                continue;
            for (int i = 0; i < (lang == 1 ? 4 : 3); ++i)
                for (BYTE kind : {BYTE(22), BYTE(19), BYTE(21)})
                    for (DWORD filter : {DWORD(1), DWORD(7), sets, DWORD(0xFFFFFFFF)})
                        run(menu, inputs[i], kind, filter);
        }
    } catch (const CKTSoftException&) {
        // A corrupt file may end in the block cache's soft exception.
    }
    return delivered;
}

/// Seeds: data files holding Latin menus (numbers 0 and 2, plain and step tables, with list
/// and line offsets), a kana menu, a kanji menu and a Latin menu of class lists, the language
/// byte in front.
inline std::vector<Bytes> MenuSeeds() {
    using namespace tools::dictbuild;
    std::vector<Bytes> seeds;
    std::string error;
    auto build = [&](const TMenuShape& shape, const std::vector<TMenuWord>& words) {
        TBuiltMenu menu;
        if (!BuildMenu(shape, words, menu, error))
            return Bytes();
        return Bytes(menu.bytes.begin(), menu.bytes.end());
    };
    TMenuShape plain;
    TMenuShape step;
    step.bPacking = step.bClassPacking = 2;
    step.bExtension = false;
    const std::vector<TMenuWord> latin = {{"ABACUS", 0, 1, 0, 0},  {"ABC", 1, 7, 2, 1},
                                          {"ACE", 2, 1, 0, 0},     {"ACING", 3, 7, 0, 0},
                                          {"ABIDING", 4, 1, 1, 0}, {"BAKING", 5, 9, 0, 3}};
    Bytes file = AssembleDataFile({{1, build(plain, latin)}, {3, build(step, latin)}});
    file.insert(file.begin(), BYTE(0));
    seeds.push_back(file);
    TMenuShape kanaShape;
    kanaShape.bKana = true;
    const std::vector<TMenuWord> kana = {{"\x82\xa0\x82\xa2", 0, 1, 0, 0},
                                         {"\x82\xa0\x82\xa4", 1, 7, 0, 0},
                                         {"\x82\xa9\x82\xa0", 2, 1, 0, 0}};
    file = AssembleDataFile({{1, build(kanaShape, kana)}});
    file.insert(file.begin(), BYTE(1));
    seeds.push_back(file);
    TMenuShape kanjiShape;
    kanjiShape.bKanji = true;
    kanjiShape.bPriKeyLen = 4;
    kanjiShape.bSecKeyLen = 8;
    const std::vector<TMenuWord> kanji = {{"\x93\xfa\x96\x7b", 0, 1, 0, 0},
                                          {"\x93\xfa\x96\x7b\x8c\xea", 1, 7, 0, 0},
                                          {"\x96\x7b", 2, 1, 0, 0}};
    file = AssembleDataFile({{2, build(kanjiShape, kanji)}});
    file.insert(file.begin(), BYTE(2));
    seeds.push_back(file);
    TMenuShape setShape;
    setShape.bClassSets = true;
    std::vector<TMenuWord> listed = latin;
    const std::vector<std::vector<std::uint16_t>> lists = {{1, 7}, {2}, {}, {3, 7, 9}, {7}, {1}};
    for (std::size_t i = 0; i < listed.size(); ++i)
        listed[i].classList = lists[i];
    file = AssembleDataFile({{1, build(setShape, listed)}});
    file.insert(file.begin(), BYTE(0));
    seeds.push_back(file);
    return seeds;
}
