// The example index fuzz target's entry, shared with the garbage-input test.
// The first byte of an input picks the words looked up and the entries whose
// idioms are listed; the rest is served twice from an in-memory unit: as the
// index container of a dictionary data file and as the system's multi-index
// file. Every reader of this family then runs over it: the example index of
// the dictionary and of the multi-index file (header and every record the
// header claims, bounded), the inflection index (look-ups and form words),
// the kanji-pick header, the idiom search in both modes with its record
// walk, the single-dictionary example search over the data file and the
// multi-dictionary example search over the multi-index file, each with fixed
// inputs and one spelled by the input's last bytes, walked both ways. Words are checked to end
// within their room. A soft exception is an allowed outcome for a corrupt file.
#pragma once

#include "HeadwordIndexSupport.h"
#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTAndSearch.h"
#include "KTCommon/KTExampleIndex.h"
#include "KTCommon/KTIdiomSearch.h"
#include "KTCommon/KTMultiExamSearch.h"
#include "KTCommon/KTSoftException.h"
#include "tools/ExampleIndexBuilder.h"

#include <cstdlib>
#include <cstring>

/// Runs the readers over one input; aborts when a word overruns its room. True when an
/// example index was opened.
inline bool ExampleIndexFuzzOne(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return false;
    const BYTE pick = data[0];
    const Bytes container(data + 1, data + size);
    bool opened = false;
    try {
        CDataFileHost host;
        host.Add("EX.DAT", DataFileWithContainer(container), kIndexDictID);
        host.Add("SYS.IDX", container, 4099, 0);
        host.Open();
        CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
        tagNormalSearchInfo r = HeadwordRequest(kIndexDictID, 1, "", 15);
        r.wInflectSearchNo = 0xFFFF;
        tagNormalSearchInfo multi = r;
        multi.wDictID = 0xFFF2;
        multi.wMultiIndexSel = 0xFFF3;
        for (const tagNormalSearchInfo* req : {&r, &multi}) {
            tagAndIndexHeader x;
            if (comm->AndCreateDataMap(req, &x) != 1)
                continue;
            opened = true;
            const DWORD records = std::min<DWORD>(x.dwTotalExamples, 300);
            for (DWORD n = 0; n <= records; ++n) {
                WORD line = 0;
                DWORD code = 0;
                comm->andGetEntryNoByPhNo(n, &line, &code, &x.Phs);
            }
            comm->andGetEntryNoByPhNo(x.dwTotalExamples - 1, nullptr, nullptr, &x.Phs);
            for (const char* k : {"TAKE", "A", "ZZZZ"})
                comm->IdsReadPriIdx(reinterpret_cast<const BYTE*>(k), 1, 0, pick & 1, 0, &x.Words);
        }
        // Inflections: look-ups and every form word of the first blocks.
        const WORD kinds[] = {25, 27, 30};
        tagInflectionInfo infl;
        BYTE word[kt::hwindex::kWordRoom + 16];
        for (const char* w : {"TOOK", "TAKE", "GO", "B"}) {
            DWORD count = 0;
            comm->GetInfSearNoSum(&r, &infl, reinterpret_cast<const BYTE*>(w), &count,
                                  kinds[pick % 3]);
            if (count > DWORD(kt::inflindex::kMaxEqualWords))
                std::abort();
        }
        if (comm->CreateInflDataMap(&r, &infl, kinds[pick % 3]) == 1) {
            for (DWORD b = 0; b < std::min<DWORD>(infl.dwBlockTableCount, 8); ++b)
                for (int k : {0, 1, 5, 255}) {
                    std::memset(word, 0xEE, sizeof word);
                    comm->InflEngGetWord(&infl, b, k, 255, word);
                    if (std::memchr(word, 0, kt::hwindex::kWordRoom) == nullptr ||
                        word[kt::hwindex::kWordRoom] != 0xEE)
                        std::abort();
                }
            for (DWORD n : {0u, 1u, 100u, 0xFFFFFFFFu})
                comm->IdsIsSearchInfLan(n);
        }
        tagIndexInfo kp;
        tagNormalSearchInfo kr = HeadwordRequest(kIndexDictID, 5);
        comm->KjPickCreateDataMap(&kr, &kp);
        // The idiom search of a few entries, both modes, walked both ways.
        CKTIdiomSearch idiom(host.project);
        for (DWORD entry : {DWORD(pick), 0u, 1u, 7u}) {
            for (BYTE mode : {BYTE(1), BYTE(0)}) {
                tagIdiomSearchInfo q{};
                KTEntryInfoSetNull(&q.Entry);
                q.Entry.wDictID = kIndexDictID;
                q.Entry.dwEntryNo = entry;
                q.bMode = mode;
                idiom.InitSearch(&q);
                idiom.StartSearch();
                if (idiom.GetCount() > (mode == 1 ? 1000 : 0xFFFF))
                    std::abort();
                tagEntryInfo from, out[4];
                KTEntryInfoSetNull(&from);
                for (int step = 0; step < 20 && idiom.GetNextRecord(out, &from, 1) == 1; ++step)
                    from = out[0];
                KTEntryInfoSetNull(&from);
                idiom.GetPrevRecord(out, &from, 4);
            }
        }
        // Pages a started search both ways, 40 records at most each; a search number past the
        // mask aborts.
        auto walk = [](CKTSearch& s) {
            for (bool forward : {true, false}) {
                tagEntryInfo from, out;
                KTEntryInfoSetNull(&from);
                for (int step = 0; step < 40; ++step) {
                    if ((forward ? s.GetNextRecord(&out, &from, 1)
                                 : s.GetPrevRecord(&out, &from, 1)) != 1)
                        break;
                    if (out.dwSearchNo >= KT_AND_MASK_BITS)
                        std::abort();
                    from = out;
                }
            }
        };
        auto setInput = [](tagNormalSearchInfo& q, const std::string& in) {
            std::memset(q.bInput, 0, sizeof q.bInput);
            std::memcpy(q.bInput, in.data(), std::min<std::size_t>(in.size(), 64));
        };
        // The single-dictionary example search: a few fixed inputs and one spelled by the last
        // 16 bytes of the input (a byte below 26 mod 32 is a letter, else a space), so that
        // inputs and index bytes are fuzzed together.
        std::string spelled;
        for (std::size_t i = size > 17 ? size - 16 : 1; i < size; ++i)
            spelled += data[i] % 32 < 26 ? char('A' + data[i] % 32) : ' ';
        CKTAndSearch single(host.project);
        for (const std::string& in :
             {std::string("TAKE O"), std::string("IT GO "), std::string("A BIT"), spelled}) {
            tagNormalSearchInfo q = r;
            q.dwClassFilter = 0xFFFFFFFF;
            setInput(q, in);
            single.InitSearch(&q);
            single.StartSearch();
            walk(single);
        }
        // The multi-dictionary example search (no card, no user dictionaries).
        CKTMultiExamSearch mex(host.project);
        WORD list[KT_SEARCH_DICTLIST_IDS + 1];
        std::fill(std::begin(list), std::end(list), WORD(0xFFFF));
        list[0] = 0x0101;
        list[1] = 0x0102;
        list[2] = kIndexDictID;
        list[KT_SEARCH_DICTLIST_IDS] = 3;
        for (const std::string& in : {std::string("TAKE O"), std::string("GO "), spelled}) {
            tagNormalSearchInfo q = multi;
            setInput(q, in);
            q.bMultiMode = 2 + (pick & 1);
            q.SetDictList(list);
            mex.InitSearch(&q);
            mex.StartSearch();
            walk(mex);
        }
    } catch (const CKTSoftException&) {
        // A corrupt file may end in the block cache's soft exception.
    }
    return opened;
}

/// A seed whose example index has one word's examples spread over three windows of the
/// example search's mask, so that a damaged list can come back lower than the window the
/// search has reached; empty when the builder fails.
inline Bytes WideExampleSeed() {
    using namespace tools::dictbuild;
    const std::string other("x"), some("take a bit"), word("a bit");
    std::vector<TExample> wide(17001);
    for (DWORD i = 0; i < wide.size(); ++i) {
        wide[i].dwEntry = i;
        wide[i].text = i == 9000 || i == 17000 ? word : i % 1000 == 7 ? some : other;
    }
    TExampleIndexShape shape;
    shape.wGroupLength = 40;
    TBuiltExampleIndex built;
    std::string error;
    if (!BuildExampleIndex(shape, wide, built, error))
        return {};
    Bytes seed{0};
    const Bytes c = BuildIndexContainer({{4, built.bytes}}, 3, 0);
    seed.insert(seed.end(), c.begin(), c.end());
    return seed;
}

/// Seeds: an example index with word-order data, one of a multi-index file, an inflection
/// index and a kanji phrase index in containers, the pick byte in front.
inline std::vector<Bytes> ExampleIndexSeeds() {
    using namespace tools::dictbuild;
    std::vector<Bytes> seeds;
    std::string error;
    auto add = [&](BYTE pick, const std::vector<TContainerSlot>& slots, BYTE dicts) {
        Bytes seed{pick};
        const Bytes c = BuildIndexContainer(slots, 3, dicts);
        seed.insert(seed.end(), c.begin(), c.end());
        seeds.push_back(std::move(seed));
    };
    std::vector<TExample> ex;
    const char* texts[] = {"Take it off.", "Go away", "take a walk", "It is gone",
                           "they took it", "run off", "a b c d",     "the zebra"};
    for (DWORD i = 0; i < 24; ++i) {
        TExample e;
        e.dwEntry = i / 3;
        e.wLineOffset = static_cast<WORD>(i % 3);
        e.text = texts[i % 8];
        e.wDictID = i % 2 ? 0x0201 : 0x0305;
        ex.push_back(e);
    }
    TExampleIndexShape shape;
    shape.wGroupLength = 40;
    TBuiltExampleIndex built;
    TBuiltInflectionIndex infl;
    ByteVector kanji;
    TInflectionIndexShape ishape;
    ishape.wGroupLength = 40;
    std::vector<TInflection> pairs(3);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const char* const words[][2] = {{"took", "take"}, {"gone", "go"}, {"went", "go"}};
        pairs[i] = {words[i][0], words[i][1]};
    }
    if (BuildExampleIndex(shape, ex, built, error) &&
        BuildInflectionIndex(ishape, pairs, infl, error) &&
        BuildKanjiPhraseIndex({{1, {4, 5}}, {7, {2}}}, 0, kanji, error))
        add(3, {{2, kanji}, {4, built.bytes}, {25, infl.bytes}}, 0);
    shape.wKind = 16;
    shape.multiDicts = {0x0305, 0x0201};
    shape.bCodeNibs = 2;
    if (BuildExampleIndex(shape, ex, built, error))
        add(2, {{16, built.bytes}}, 2);
    return seeds;
}
