// The search walk's part of the index fuzz target's entry: searches for a few
// prefixes and patterns over whatever index the input holds (a multi-index
// file: as the multi-dictionary request over its three dictionaries), and a
// browse from the nearest word (match mode 0), with records paged forward and
// back (bounded counts). Every call must return; a soft exception of the
// block cache is an allowed outcome for a corrupt file.
#pragma once

#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTNormalSearch.h"

#include <algorithm>
#include <cstring>
#include <string>

/// Runs the headword search over the index the input opened, in input language `lang` (with
/// `multi`, over the system's multi-index file).
inline void HeadwordWalkFuzzOne(CKTProject* project, WORD dictID, BYTE lang, bool multi = false) {
    static WORD dicts[KT_SEARCH_DICTLIST_IDS + 1] = {0x0201, 0x0305, 0x0410};
    std::fill(dicts + 3, dicts + KT_SEARCH_DICTLIST_IDS + 1, WORD(0xFFFF));
    static const char* const latin[] = {"AB", "A?C", "AB*", "*ING", "*AB*", "???", "*"};
    static const char* const kana[] = {"\x82\xa0", "\x82\xa0*", "*\x82\xa0\x82\xa2", "\x82\xa0?"};
    static const char* const kanji[] = {"\x93\xfa", "\x93\xfa\x81\x96", "\x81\x96\x93\xfa\x96\x7b",
                                        "\x93\xfa\x81\x48", "\x81\x48\x81\x48"};
    CKTNormalSearch search(project);
    auto run = [&](const char* input, BYTE kind, bool browse = false) {
        tagNormalSearchInfo r{};
        r.wDictID = dictID;
        r.bSearchKind = kind;
        r.bInputLang = lang;
        r.wSearchNo = lang == 5 ? kt::hwindex::kKindKanji : 0xFFFF;
        if (multi) {
            r.wDictID = r.wMultiIndexSel = 0xFFF3;
            r.wSearchNo = 0xFFFF;
            r.bMultiMode = 1;
            r.SetDictList(dicts);
        }
        std::memcpy(r.bInput, input, std::strlen(input));
        search.InitSearch(&r);
        if (browse) { // the nearest-word start of match mode 0
            search.m_Index.bMatchMode = 0;
            std::memset(search.m_Index.bWorkInput, 0, sizeof search.m_Index.bWorkInput);
            std::memcpy(search.m_Index.bWorkInput, input, std::strlen(input));
        }
        search.StartSearch();
        tagEntryInfo cur, rec;
        KTEntryInfoSetNull(&cur);
        int n = 0;
        while (n < 200 && search.GetNextRecord(&rec, &cur, 1) == 1) {
            cur = rec;
            ++n;
        }
        while (n-- > 0 && search.GetPrevRecord(&rec, &cur, 1) == 1)
            cur = rec;
    };
    if (lang == 1) {
        for (const char* in : latin)
            run(in, 19);
        run("ING", 20);
        run("AB", 19, true);
    } else if (lang == 5) {
        for (const char* in : kanji)
            run(in, 19);
        run(kanji[0], 19, true);
    } else {
        for (const char* in : kana)
            run(in, 19);
        run(kana[0], 19, true);
    }
}
