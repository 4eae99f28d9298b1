// The index fuzz target's entry, shared with the garbage-input test. The
// first byte of an input picks the request's input language (low two bits:
// 0 and 3 kana, 1 Latin, 2 kanji) and, with bit 3, a multi-dictionary index:
// the rest is then the system's multi-index file, else an index container
// served as item 6 of a data file, from an in-memory unit. The index is
// chosen and its header read; then every key lookup, block, word, block walk
// and number mapping is run over what the header claims (bounded counts).
// Rebuilt words are checked to end within their room. A soft exception is an
// allowed outcome for a corrupt file.
#pragma once

#include "HeadwordIndexSupport.h"
#include "HeadwordWalkFuzz.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTSoftException.h"

#include <cstdlib>
#include <cstring>

/// Runs the readers over one input; aborts when a rebuilt word overruns its room. True when
/// an index was opened.
inline bool HeadwordIndexFuzzOne(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return false;
    static const BYTE kLangs[4] = {4, 1, 5, 4};
    const BYTE lang = kLangs[data[0] & 3];
    const bool multi = (data[0] & 8) != 0;
    const Bytes container(data + 1, data + size);
    bool opened = false;
    try {
        tagNormalSearchInfo request =
            HeadwordRequest(multi ? WORD(0xFFF3) : kIndexDictID, lang,
                            lang == 1   ? "ab*"
                            : lang == 5 ? "\x93\xfa\x81\x96"
                                        : "\x82\xa0*\x82\xa2",
                            19, lang == 5 && !multi ? kt::hwindex::kKindKanji : WORD(0xFFFF));
        request.wMultiIndexSel = multi ? 0xFFF3 : 0;
        CIndexHost h(container, request, multi);
        if (h.opened != 1)
            return false;
        opened = true;
        if (lang == 5)
            h.search.KanjiParseInputStr(&h.search.m_Index);
        else
            h.search.ParseInputStr(&h.search.m_Index);
        tagIndexInfo& info = h.Header();
        CKTSearchComm comm(h.host.project);
        const char* keys[] = {"A", "MZ", "\x82\xa0\x82\xa9", "ZZZZZZZZ", ""};
        for (const char* k : keys)
            for (int strict = 0; strict < 2; ++strict)
                comm.IdsReadPriIdx(reinterpret_cast<const BYTE*>(k), lang, 0, strict, 0, &info);
        BYTE word[kt::hwindex::kWordRoom + 16];
        const int blocks = std::min<int>(info.wBlockCount + 1, 48);
        for (int b = 0; b < blocks; ++b) {
            for (WORD n : {WORD(0), WORD(1), WORD(7), WORD(255)}) {
                std::memset(word, 0xEE, sizeof word);
                if (lang == 1)
                    h.search.OneEngGetWord(static_cast<WORD>(b), n, word);
                else if (lang == 5)
                    h.search.OneKanjiGetWord(static_cast<WORD>(b), n, word);
                else
                    h.search.OneJapGetWord(static_cast<WORD>(b), n, word);
                if (std::memchr(word, 0, kt::hwindex::kWordRoom) == nullptr ||
                    word[kt::hwindex::kWordRoom] != 0xEE)
                    std::abort();
            }
            if (lang == 4) {
                h.search.m_Index.Matches.clear();
                h.search.JapBlkGetWord();
                if (h.search.m_Index.Matches.size() > kt::hwindex::kMaxBlockWords)
                    std::abort();
            }
        }
        for (DWORD a : info.dwWdnoAddr) {
            tagJpnWdnoOffset wdno;
            h.search.GetWdnoOffset(info.wFileNo, a, &wdno);
        }
        const DWORD words = std::min<DWORD>(info.dwWordCount, 64);
        for (DWORD s = 0; s <= words; ++s) {
            WORD line = 0;
            h.search.IdsGetEntryNoBySearNo(s, &info);
            h.search.IdsGetEntryNoBySearNoEx(s, &line, &info);
            tagEntryInfo rec{};
            rec.wDictID = multi ? info.wDictIDs[s % 3] : kIndexDictID;
            rec.dwSearchNo = s;
            h.search.idsSearNo2Off(&rec, &info);
            h.search.IsDeriveSearNo(&rec, &info);
            // Word numbering: run base, counts and order, never past the output.
            WORD runs[20];
            runs[16] = 0xBEEF;
            h.search.GetMulSearchBase(s);
            h.search.GetDictIDBySearNo(s);
            if (h.search.GetMulSearchNum(s, 16, runs) > 16 ||
                h.search.GetMulSearchOrder(s, 16, runs) > 16 || runs[16] != 0xBEEF)
                std::abort();
        }
        HeadwordWalkFuzzOne(h.host.project, kIndexDictID, lang, multi);
    } catch (const CKTSoftException&) {
        // A corrupt file may end in the block cache's soft exception.
    }
    return opened;
}

/// Seeds: small Latin, kana and kanji indexes in containers, multi-dictionary indexes (Latin; kana
/// with its shared words stored once a dictionary and once) and a Latin index whose primary
/// numbers are off the group starts, the language byte in front.
inline std::vector<Bytes> HeadwordIndexSeeds() {
    using namespace tools::dictbuild;
    std::vector<Bytes> seeds;
    std::string error;
    // shift: added to every primary number after the first, so the groups after the first do
    // not start at a multiple of their record count (a damaged table).
    auto add = [&](BYTE lang, const THeadwordIndexShape& shape, const std::vector<THeadword>& words,
                   DWORD shift = 0) {
        TBuiltIndex built;
        if (!BuildHeadwordIndex(shape, words, built, error))
            return;
        if (shift)
            ShiftPrimaryNumbers(built.bytes, shape.bNumWidth, 1, 0xFFFF, shift);
        Bytes seed{lang};
        const Bytes c = BuildIndexContainer({{shape.wKind, built.bytes}}, shape.bNumWidth,
                                            static_cast<BYTE>(shape.multiDicts.size()));
        seed.insert(seed.end(), c.begin(), c.end());
        seeds.push_back(std::move(seed));
    };
    THeadwordIndexShape latin;
    latin.wGroupLength = 40;
    latin.bPriKeyLen = 2;
    latin.bSecKeyLen = 4;
    latin.bNumWidth = 2;
    latin.bLineOffsets = latin.bLineList = true;
    std::vector<THeadword> lw;
    const char* names[] = {"APPLE", "APRICOT", "BANANA", "BANANA", "CHERRY", "DATE",
                           "FIG",   "GRAPE",   "KIWI",   "LEMON",  "LIME",   "MANGO",
                           "OLIVE", "PEACH",   "PEAR",   "PLUM"};
    for (DWORD i = 0; i < 16; ++i)
        lw.push_back({names[i], i, static_cast<WORD>(i % 3), static_cast<WORD>(i % 4), i % 5 == 0});
    latin.bPacking = 1;
    add(1, latin, lw);
    latin.bPacking = 2;
    latin.bExtension = true;
    latin.bFrontMarks = latin.bBackMarks = 3; // mark and length records for the search walk
    latin.bLengthBits = 16;
    add(1, latin, lw);
    THeadwordIndexShape kana = latin;
    kana.bKana = true;
    kana.wKind = 1;
    kana.bPacking = 0;
    kana.bExtension = false;
    std::vector<THeadword> kw;
    for (DWORD i = 0; i < 24; ++i) {
        std::string w;
        for (DWORD k = 0; k <= i % 4; ++k) {
            w.push_back(static_cast<char>(0x82));
            w.push_back(static_cast<char>(0xA0 + (i * 7 + k * 3) % 80));
        }
        kw.push_back({w, i, 0, 0, false});
    }
    add(4, kana, kw);
    THeadwordIndexShape kanji = latin;
    kanji.bKanji = true;
    kanji.wKind = kt::hwindex::kKindKanji;
    kanji.bPacking = 0;
    kanji.wPostfixEntries = 4;
    std::vector<THeadword> jw;
    for (DWORD i = 0; i < 24; ++i) {
        std::string w;
        for (DWORD k = 0; k <= i % 3; ++k) {
            w.push_back(static_cast<char>(0x89 + (i + k) % 3));
            w.push_back(static_cast<char>(0x40 + (i * 11 + k * 5) % 60));
        }
        jw.push_back({w, i, 0, 0, false});
    }
    add(2, kanji, jw);
    THeadwordIndexShape multi = latin;
    multi.wKind = 11;
    multi.multiDicts = {0x0201, 0x0305, 0x0410};
    multi.wPostfixEntries = 4;
    for (DWORD i = 0; i < lw.size(); ++i)
        lw[i].wDictID = multi.multiDicts[i % 3];
    add(1 | 8, multi, lw);
    // Kana words of the three dictionaries, every third one also in the next dictionary.
    THeadwordIndexShape multiKana = kana;
    multiKana.wKind = 12;
    multiKana.multiDicts = multi.multiDicts;
    std::vector<THeadword> mkw;
    for (DWORD i = 0; i < kw.size(); ++i) {
        mkw.push_back(kw[i]);
        mkw.back().wDictID = multi.multiDicts[i % 3];
        if (i % 3 == 0) {
            mkw.push_back(kw[i]);
            mkw.back().dwEntry = 100 + i;
            mkw.back().wDictID = multi.multiDicts[(i + 1) % 3];
        }
    }
    add(4 | 8, multiKana, mkw);
    multiKana.bSharedWords = true;
    add(4 | 8, multiKana, mkw);
    THeadwordIndexShape shifted;
    shifted.wGroupLength = 40;
    shifted.bPriKeyLen = 2;
    shifted.bSecKeyLen = 4;
    shifted.bNumWidth = 2;
    std::vector<THeadword> many;
    for (DWORD i = 0; i < 150; ++i) {
        const std::string w{static_cast<char>('A' + i * 7 % 26), static_cast<char>('A' + i / 26),
                            static_cast<char>('A' + i % 26)};
        many.push_back({w, i, 0, 0, false});
    }
    add(1, shifted, many, 5); // 5 records into groups of 6
    return seeds;
}
