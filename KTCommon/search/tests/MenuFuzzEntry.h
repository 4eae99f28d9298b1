// The menu fuzz target's entry, shared with the garbage-input test. The first
// byte of an input picks the request's input language (bit 0: kana, else
// Latin); the rest is served as a dictionary data file from an in-memory
// unit. Every menu (0-3) is searched with a few inputs, search kinds 19, 21
// and 22 and class filters, records paged forward and back (bounded counts),
// and the class, entry and offset readers are run over what the menu claims.
// A soft exception is an allowed outcome for a corrupt file.
#pragma once

#include "DataFileTestSupport.h"
#include "KTCommon/KTMenuSearch.h"
#include "KTCommon/KTSoftException.h"
#include "tools/MenuBuilder.h"

#include <cstring>

/// Runs the menu search over one input; true when a record was delivered.
inline bool MenuFuzzOne(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return false;
    constexpr WORD kDictID = 0x0145;
    const BYTE lang = (data[0] & 1) ? 4 : 1;
    bool delivered = false;
    try {
        CDataFileHost host(16);
        host.Add("MENU.DAT", Bytes(data + 1, data + size), kDictID);
        host.Open();
        CKTMenuSearch search(host.project);
        static const char* const latin[] = {"A", "*", "A?C", "*ING"};
        static const char* const kana[] = {"\x82\xa0", "*\x82\xa0\x82\xa2", "\x82\xa0?"};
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
            }
            search.SetClassInf(0);
            return true;
        };
        for (WORD menu = 0; menu < 4; ++menu) {
            if (!run(menu, lang == 1 ? latin[0] : kana[0], 22, 1))
                continue;
            for (int i = 0; i < (lang == 1 ? 4 : 3); ++i)
                for (BYTE kind : {BYTE(22), BYTE(19), BYTE(21)})
                    for (DWORD filter : {DWORD(1), DWORD(7), DWORD(0xFFFFFFFF)})
                        run(menu, lang == 1 ? latin[i] : kana[i], kind, filter);
        }
    } catch (const CKTSoftException&) {
        // A corrupt file may end in the block cache's soft exception.
    }
    return delivered;
}

/// Seeds: data files holding Latin menus (numbers 0 and 2, plain and step tables, with list
/// and line offsets) and a kana menu, the language byte in front.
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
    return seeds;
}
