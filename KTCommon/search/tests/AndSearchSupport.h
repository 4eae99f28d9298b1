// Test helpers of the example search: example indexes and inflection indexes
// assembled from example sentences (the word list through the headword index
// builder, the header from ExampleIndexLayout.h, the number tables as plain
// nibble values), and the brute-force oracle: the examples whose words hold
// every input word (whole words, the last one as a prefix unless the input
// ends with a space, inflected forms through the same family table).
#pragma once

#include "DataFileTestSupport.h"
#include "HeadwordIndexSupport.h"
#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTAndSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "tools/IndexBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace andsearch {

using tools::dictbuild::TBuiltIndex;

/// Nibble writer of plain tables.
struct CNibbles {
    Bytes bytes;
    std::size_t n = 0;
    void Put(DWORD v, int width) {
        for (int d = width - 1; d >= 0; --d) {
            const BYTE nib = BYTE((v >> (4 * d)) & 15);
            if (n % 2 == 0)
                bytes.push_back(BYTE(nib << 4));
            else
                bytes.back() |= nib;
            ++n;
        }
    }
};

inline DWORD Le32At(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | DWORD(b[at + 3]) << 24;
}

/// The built word list of an example or inflection index (a Latin headword index without
/// length tables; its key tables and blocks are taken over).
inline bool BuildWordList(const std::set<std::string>& words, TBuiltIndex& out) {
    tools::dictbuild::THeadwordIndexShape s;
    s.wGroupLength = 128;
    s.bPriKeyLen = 3;
    s.bSecKeyLen = 6;
    s.bNumWidth = 3;
    std::vector<tools::dictbuild::THeadword> hw;
    for (const std::string& w : words)
        hw.push_back({w, 0, 0, 0, false});
    std::string error;
    if (!tools::dictbuild::BuildHeadwordIndex(s, hw, out, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

/// An example index built from examples (words in text order, upper-case).
struct TAndIndex {
    Bytes bytes;
    std::vector<std::string> words;              // word number -> word
    std::map<std::string, DWORD> number;         // word -> word number
    std::vector<std::vector<std::string>> texts; // example -> its words
    /// Entry number and line offset of example e.
    static DWORD Entry(DWORD e) { return 1000 + e / 3; }
    static WORD Line(DWORD e) { return WORD(e % 3); }
};

/// Items of an example in the marked stream: by default its words in order, unmarked.
using TItems = std::vector<DWORD>;

/// Builds the example index; `items` (by example) replaces the word-order stream when given,
/// `marked` sets the stream's mark flag, `multiDicts` makes it an index of a multi-index file
/// (M = 1) listing those dictionaries with those example counts; `listOrder` replaces a word's
/// ascending example list by the numbers given, in their order (a damaged index).
inline bool BuildAndIndex(const std::vector<std::vector<std::string>>& examples, TAndIndex& out,
                          const std::map<DWORD, TItems>& items = {}, bool marked = false,
                          const std::vector<std::pair<WORD, DWORD>>& multiDicts = {},
                          const std::map<std::string, std::vector<DWORD>>& listOrder = {}) {
    namespace ex = kt::exindex;
    namespace hw = kt::hwindex;
    out.texts = examples;
    std::set<std::string> vocab;
    for (const auto& e : examples)
        vocab.insert(e.begin(), e.end());
    TBuiltIndex wl;
    if (!BuildWordList(vocab, wl))
        return false;
    out.words = wl.words;
    for (DWORD i = 0; i < out.words.size(); ++i)
        out.number[out.words[i]] = i;
    const DWORD W = DWORD(out.words.size()), E = DWORD(examples.size());
    // Lists.
    std::vector<std::set<DWORD>> lists(W);
    for (DWORD e = 0; e < E; ++e)
        for (const std::string& w : examples[e])
            lists[out.number[w]].insert(e);
    CNibbles wordPos, posEx, records, itemOff, itemStream;
    DWORD pos = 0;
    for (DWORD w = 0; w < W; ++w) {
        wordPos.Put(pos, 6);
        const auto order = listOrder.find(out.words[w]);
        const std::vector<DWORD> list = order != listOrder.end()
                                            ? order->second
                                            : std::vector<DWORD>(lists[w].begin(), lists[w].end());
        for (DWORD e : list) {
            posEx.Put(e, 6);
            ++pos;
        }
    }
    wordPos.Put(pos, 6);
    DWORD item = 0;
    for (DWORD e = 0; e < E; ++e) {
        records.Put(TAndIndex::Entry(e), 5);
        records.Put(TAndIndex::Line(e), 2);
        itemOff.Put(item, 6);
        TItems its;
        if (items.count(e))
            its = items.at(e);
        else
            for (const std::string& w : examples[e])
                its.push_back(out.number[w]);
        for (DWORD v : its) {
            itemStream.Put(v, 4);
            ++item;
        }
    }
    itemOff.Put(item, 6);

    // Header.
    const DWORD M = multiDicts.empty() ? 0 : 1;
    const DWORD D = DWORD(multiDicts.size());
    Bytes h(ex::kHeaderBytes, 0);
    PutLe16(h, ex::kHdKind, M ? ex::kKindExampleMulti : ex::kKindExampleLatin);
    PutLe32(h, ex::kHdValue, W);
    h[ex::kHdLanguage] = 1;
    for (DWORD d = 0; d < D; ++d)
        PutLe16(h, ex::kHdDictIDs + 2 * d, multiDicts[d].first);
    const DWORD R = ex::kHdDictIDs + 2 * D;
    const Bytes& wb = wl.bytes;
    BYTE* x = h.data() + R;
    x[ex::kExExtension] = 0;
    x[ex::kExWordPosPacking + M] = 0;
    x[ex::kExPosExPacking + M] = 0;
    PutLe32(h, R + ex::kExTotal + M, E);
    x[ex::kExWordPosNibs + M] = 6;
    x[ex::kExPosExNibs + M] = 6;
    x[ex::kExEntryNibs + M] = 5;
    x[ex::kExLineNibs + M] = 2;
    x[ex::kExPriKeyLen + M] = wb[hw::kHdrPriKeyLen];
    x[ex::kExSecKeyLen + M] = wb[hw::kHdrSecKeyLen];
    PutLe16(h, R + ex::kExPriCount + M, wb[hw::kHdrPriCount] | wb[hw::kHdrPriCount + 1] << 8);
    PutLe16(h, R + ex::kExBlockCount + M, wb[hw::kHdrBlockCount] | wb[hw::kHdrBlockCount + 1] << 8);
    PutLe16(h, R + ex::kExGroupStride + M,
            wb[hw::kHdrGroupStride] | wb[hw::kHdrGroupStride + 1] << 8);
    PutLe16(h, R + ex::kExGroupLength + M,
            wb[hw::kHdrGroupLength] | wb[hw::kHdrGroupLength + 1] << 8);
    DWORD S = ex::ExS(R, M);
    if (M) {
        for (DWORD d = 0; d < D; ++d)
            PutLe32(h, S + 4 * d, multiDicts[d].second);
        S += 4 * D;
    } else {
        S += ex::kExOwnBlockBytes;
    }
    h[S + ex::kSpOrder] = 1;
    h[S + ex::kSpItemOffNibs] = 6;
    h[S + ex::kSpItemNibs] = 4;
    h[S + ex::kSpStreamFlag] = marked ? 1 : 0;
    // The word list's tables follow the header; its addresses are relative to its own header.
    const DWORD wlAt = ex::kHeaderBytes;
    PutLe32(h, S + ex::kSpPriAddr, wlAt + Le32At(wb, hw::kHdrPriAddr));
    PutLe32(h, S + ex::kSpSecAddr, wlAt + Le32At(wb, hw::kHdrSecAddr));
    PutLe32(h, S + ex::kSpBlockAddr, wlAt + Le32At(wb, hw::kHdrBlockAddr));
    const DWORD T = S + (M ? ex::kSpEndMulti : ex::kSpEndOwn);
    Bytes body = h;
    body.insert(body.end(), wb.begin(), wb.end());
    auto append = [&](const Bytes& b, DWORD slot) {
        while (body.size() % 16)
            body.push_back(0);
        PutLe32(body, T + slot, DWORD(body.size()));
        body.insert(body.end(), b.begin(), b.end());
        body.insert(body.end(), 8, 0);
    };
    append(wordPos.bytes, ex::kTWordPos);
    append(posEx.bytes, ex::kTPosEx);
    append(records.bytes, ex::kTRecords);
    append(itemOff.bytes, M ? ex::kTMultiItemOff : ex::kTOwnItemOff);
    append(itemStream.bytes, M ? ex::kTMultiItems : ex::kTOwnItems);
    out.bytes = body;
    return true;
}

/// Latin nibble codes of a word (letters, space and the characters of the alphabet), with
/// the end nibble.
inline std::vector<int> LatinCodes(const std::string& w) {
    std::vector<int> out;
    for (char ch : w) {
        int i = 0;
        while (i < 46 && kKTCompresCharSequ[i] != BYTE(ch))
            ++i;
        if (i < 13 || i == 14) {
            out.push_back(i);
        } else if (i < 32) {
            out.push_back(13);
            out.push_back(i - 16);
        } else {
            out.push_back(13);
            out.push_back(15);
            out.push_back(i - 32);
        }
    }
    out.push_back(15);
    return out;
}

/// An inflection index (kind 25): each family's members all have every member as a form.
inline Bytes BuildInflectionIndex(const std::vector<std::vector<std::string>>& families,
                                  DWORD dictCount = 0) {
    namespace inf = kt::inflindex;
    namespace ex = kt::exindex;
    namespace hw = kt::hwindex;
    std::map<std::string, std::vector<std::string>> forms;
    for (const auto& f : families)
        for (const std::string& w : f)
            for (const std::string& g : f)
                if (std::find(forms[w].begin(), forms[w].end(), g) == forms[w].end())
                    forms[w].push_back(g);
    std::set<std::string> keys;
    for (const auto& [w, fs] : forms)
        keys.insert(w);
    TBuiltIndex wl;
    if (!BuildWordList(keys, wl))
        return {};
    // Forms in word-list order, one run per word; blocks of at most 8 forms.
    std::vector<std::string> all;
    CNibbles sum;
    for (const std::string& w : wl.words) {
        sum.Put(DWORD(all.size()), 6);
        for (const std::string& g : forms[w])
            all.push_back(g);
    }
    sum.Put(DWORD(all.size()), 6);
    const WORD group = WORD(wl.bytes[hw::kHdrGroupLength] | wl.bytes[hw::kHdrGroupLength + 1] << 8);
    Bytes blocks;
    CNibbles blockTable;
    DWORD blockCount = 0;
    for (std::size_t first = 0; first < all.size(); first += 8) {
        const std::size_t n = std::min<std::size_t>(8, all.size() - first);
        blockTable.Put(DWORD(first), 6);
        ++blockCount;
        CNibbles rec, codes;
        for (std::size_t k = 0; k < n; ++k) {
            const std::vector<int> c = LatinCodes(all[first + k]);
            rec.Put(0, 1);               // keep nothing of the word before
            rec.Put(DWORD(c.size()), 2); // nibbles of its codes
            for (int v : c)
                codes.Put(DWORD(v), 1);
        }
        for (std::size_t i = 0; i < codes.n; ++i)
            rec.Put((codes.bytes[i / 2] >> (i % 2 ? 0 : 4)) & 15, 1);
        Bytes b = rec.bytes;
        EXPECT_LE(b.size(), group);
        b.resize(group, 0);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    Bytes h(inf::kHeaderBytes, 0);
    PutLe16(h, ex::kHdKind, ex::kKindInflection);
    PutLe32(h, ex::kHdValue, DWORD(wl.words.size()));
    for (DWORD d = 0; d < dictCount; ++d)
        PutLe16(h, ex::kHdDictIDs + 2 * d, 0xFFFF);
    const DWORD R = ex::kHdDictIDs + 2 * dictCount;
    const Bytes& wb = wl.bytes;
    h[R + inf::kPriKeyLen] = wb[hw::kHdrPriKeyLen];
    PutLe16(h, R + inf::kPriCount, wb[hw::kHdrPriCount] | wb[hw::kHdrPriCount + 1] << 8);
    PutLe16(h, R + inf::kGroupStride, wb[hw::kHdrGroupStride] | wb[hw::kHdrGroupStride + 1] << 8);
    h[R + inf::kSecKeyLen] = wb[hw::kHdrSecKeyLen];
    PutLe16(h, R + inf::kBlockCount, wb[hw::kHdrBlockCount] | wb[hw::kHdrBlockCount + 1] << 8);
    PutLe16(h, R + inf::kGroupLength, group);
    h[R + inf::kValueNibs] = 6;
    PutLe32(h, R + inf::kBlockTableCount, blockCount);
    const DWORD wlAt = inf::kHeaderBytes;
    PutLe32(h, R + inf::kPriAddr, wlAt + Le32At(wb, hw::kHdrPriAddr));
    PutLe32(h, R + inf::kSecAddr, wlAt + Le32At(wb, hw::kHdrSecAddr));
    PutLe32(h, R + inf::kBlockAddr, wlAt + Le32At(wb, hw::kHdrBlockAddr));
    Bytes body = h;
    body.insert(body.end(), wb.begin(), wb.end());
    auto append = [&](const Bytes& b, DWORD slot) {
        while (body.size() % 16)
            body.push_back(0);
        PutLe32(body, R + slot, DWORD(body.size()));
        body.insert(body.end(), b.begin(), b.end());
        body.insert(body.end(), 8, 0);
    };
    append(blocks, inf::kInflBlockAddr);
    append(blockTable.bytes, inf::kBlockTableAddr);
    append(sum.bytes, inf::kSumTableAddr);
    return body;
}

// ---- The oracle ----

/// The input's words, right to left as the search takes them: {word, exact}.
inline std::vector<std::pair<std::string, bool>> InputWords(const std::string& input) {
    std::vector<std::pair<std::string, bool>> out;
    int p = int(input.size());
    while (p > 0) {
        int end = p - 1;
        bool exact = input[std::size_t(end)] == ' ';
        if (!exact)
            ++end;
        int start = end;
        while (start > 0 && input[std::size_t(start) - 1] != ' ')
            --start;
        if (start == end)
            break;
        out.push_back({input.substr(std::size_t(start), std::size_t(end - start)), exact});
        p = start;
    }
    return out;
}

/// The examples holding every input word (a word matches itself or, as a prefix word, any word
/// beginning with it; whole words also match every member of their inflection families).
inline std::vector<DWORD> Expected(const TAndIndex& idx, const std::string& input,
                                   const std::vector<std::vector<std::string>>& families = {}) {
    const auto words = InputWords(input);
    std::vector<DWORD> out;
    if (words.empty())
        return out;
    // Each input word with the words it stands for (itself and its families' members).
    std::vector<std::pair<std::set<std::string>, std::pair<std::string, bool>>> wanted;
    for (const auto& [w, exact] : words) {
        std::set<std::string> ok{w};
        for (const auto& f : families)
            if (std::find(f.begin(), f.end(), w) != f.end())
                ok.insert(f.begin(), f.end());
        wanted.push_back({ok, {w, exact}});
    }
    for (DWORD e = 0; e < idx.texts.size(); ++e) {
        bool all = true;
        for (const auto& [ok, word] : wanted) {
            const auto& [w, exact] = word;
            bool found = false;
            for (const std::string& t : idx.texts[e])
                if (ok.count(t) || (!exact && t.compare(0, w.size(), w) == 0))
                    found = true;
            all = all && found;
        }
        if (all)
            out.push_back(e);
    }
    return out;
}

inline tagNormalSearchInfo AndRequest(WORD dictID, const std::string& input) {
    tagNormalSearchInfo r{};
    r.wDictID = dictID;
    r.bSearchKind = 15;
    r.bInputLang = 1;
    r.dwClassFilter = 0xFFFFFFFF;
    r.wMenuNo = 0xFFFF;
    r.wSearchNo = 0xFFFF;
    r.wInflectSearchNo = 0xFFFF;
    r.wMultiIndexSel = 0xFFF3;
    std::copy(input.begin(), input.begin() + std::min<std::size_t>(input.size(), 499), r.bInput);
    return r;
}

/// Every record, one a call from the start as the list model asks.
inline std::vector<tagEntryInfo> PageAll(CKTSearch& s) {
    std::vector<tagEntryInfo> out;
    tagEntryInfo cur, rec;
    KTEntryInfoSetNull(&cur);
    while (out.size() < 200000 && s.GetNextRecord(&rec, &cur, 1) == 1) {
        out.push_back(rec);
        cur = rec;
    }
    return out;
}

inline std::vector<DWORD> SearchNumbers(const std::vector<tagEntryInfo>& recs) {
    std::vector<DWORD> out;
    for (const tagEntryInfo& r : recs)
        out.push_back(r.dwSearchNo);
    return out;
}

/// Random examples over a vocabulary of prefix-sharing words.
inline std::vector<std::vector<std::string>> RandomExamples(std::size_t n, std::uint32_t seed,
                                                            std::vector<std::string>* vocabOut) {
    std::mt19937 rng(seed);
    std::vector<std::string> vocab = {"TAKE", "TAKES", "TOOK",  "TAKEN", "TAKING", "GO", "GOES",
                                      "WENT", "GONE",  "GOING", "OFF",   "OFFER",  "OF", "ON"};
    const std::string letters = "ABCDEFGHIKLMNOPRSTUW";
    while (vocab.size() < 300) {
        std::string w;
        const int len = 1 + int(rng() % 7);
        for (int i = 0; i < len; ++i)
            w += letters[rng() % letters.size()];
        if (std::find(vocab.begin(), vocab.end(), w) == vocab.end())
            vocab.push_back(w);
    }
    std::vector<std::vector<std::string>> out;
    for (std::size_t e = 0; e < n; ++e) {
        std::vector<std::string> words;
        const int len = 2 + int(rng() % 8);
        for (int i = 0; i < len; ++i)
            // Skewed toward the first words, so that many inputs have results.
            words.push_back(vocab[std::min<std::size_t>(rng() % 300, rng() % 300)]);
        out.push_back(words);
    }
    *vocabOut = vocab;
    return out;
}

/// A random two-word input: vocabulary words (sometimes only a prefix), sometimes with a
/// trailing space.
inline std::string RandomInput(std::mt19937& rng, const std::vector<std::string>& vocab) {
    auto pick = [&]() {
        std::string w = vocab[std::min<std::size_t>(rng() % 300, rng() % 300)];
        if (rng() % 3 == 0 && w.size() > 1)
            w.resize(1 + rng() % (w.size() - 1));
        return w;
    };
    std::string input = pick();
    input += ' '; // appended apart: GCC 12 warns falsely (-Wrestrict) on " " + string
    input += pick();
    if (rng() % 2)
        input += " ";
    return input;
}

/// Restores the example-order setting.
struct COrderSetting {
    CUserSetting* setting;
    int saved;
    COrderSetting(CKTProject* p, int value)
        : setting(p->GetUserSetting()), saved(setting->GetIdxExamOrder()) {
        setting->SetIdxExamOrder(value);
    }
    ~COrderSetting() { setting->SetIdxExamOrder(saved); }
};

} // namespace andsearch
