// Builders of multi-index files and user-dictionary files (see
// tools/MultiIndexBuild.h).
#include "tools/MultiIndexBuild.h"

#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/UserDictFormat.h"
#include "tools/ExampleIndexBuilder.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tools::dictbuild {

bool BuildMultiHeadwordIndex(const std::vector<TMultiIndexDict>& dicts, bool kana,
                             TBuiltIndex& built, std::vector<THeadword>& words, std::string& error,
                             bool sharedKana) {
    // Each word is tagged with its dictionary's ID; ids follows dictionary order.
    words.clear();
    std::vector<std::uint16_t> ids;
    for (const TMultiIndexDict& d : dicts) {
        ids.push_back(d.wDictID);
        for (THeadword h : kana ? d.kana : d.latin) {
            h.wDictID = d.wDictID;
            words.push_back(h);
        }
    }
    // No words is not an error: built is left empty and the caller skips it.
    built = TBuiltIndex{};
    if (words.empty())
        return true;
    THeadwordIndexShape shape;
    shape.bKana = kana;
    shape.wKind = kana ? kMultiKindKana : kMultiKindLatin;
    shape.multiDicts = ids;
    shape.bLineOffsets = HasLineOffsets(words);
    // Shared words apply only to the kana index.
    shape.bSharedWords = kana && sharedKana;
    SetFullSearchTables(shape);
    return BuildHeadwordIndex(shape, words, built, error);
}

bool BuildMultiIndexFile(const std::vector<TMultiIndexDict>& dicts, ByteVector& out,
                         std::string& error, const std::vector<TContainerSlot>& extra,
                         bool sharedKana) {
    // Dictionary IDs must be distinct; ids keeps their order for the container's dictionary count.
    if (dicts.empty() || dicts.size() > 10) {
        error = "a multi-index file lists 1-10 dictionaries";
        return false;
    }
    std::vector<std::uint16_t> ids;
    for (const TMultiIndexDict& d : dicts) {
        if (std::find(ids.begin(), ids.end(), d.wDictID) != ids.end()) {
            error = "a dictionary is listed twice in the multi-index file";
            return false;
        }
        ids.push_back(d.wDictID);
    }
    std::vector<TContainerSlot> slots;
    // Stays 3 unless some index is built, in which case it becomes the default shape's number
    // width.
    std::uint8_t numWidth = 3;
    // (dictionary, entry, line) -> the kana index's first search number leading there.
    std::map<std::tuple<std::uint16_t, std::uint32_t, std::uint16_t>, std::uint32_t> kanaTarget;
    // Latin comes before kana, so slots end up as Latin, kana, kanji pick, then the extra slots.
    for (const bool kana : {false, true}) {
        std::vector<THeadword> words;
        TBuiltIndex built;
        if (!BuildMultiHeadwordIndex(dicts, kana, built, words, error, sharedKana))
            return false;
        if (words.empty())
            continue;
        numWidth = THeadwordIndexShape{}.bNumWidth;
        if (kana)
            for (std::uint32_t n = 0; n < built.order.size(); ++n) {
                const THeadword& h = words[built.order[n]];
                kanaTarget.emplace(std::tuple{h.wDictID, h.dwEntry, h.wLineOffset}, n);
            }
        slots.push_back({kana ? kMultiKindKana : kMultiKindLatin, std::move(built.bytes)});
    }
    std::vector<THeadword> kanji;
    for (const TMultiIndexDict& d : dicts)
        for (THeadword h : d.kanji) {
            // Each kanji headword is redirected to the kana search number for the same dictionary,
            // entry and line, so kanji needs the kana index built first; a kanji headword without
            // such a kana match fails the whole build.
            const auto it = kanaTarget.find(std::tuple{d.wDictID, h.dwEntry, h.wLineOffset});
            if (it == kanaTarget.end()) {
                error = "kanji headword of dictionary " + std::to_string(d.wDictID) + ", entry " +
                        std::to_string(h.dwEntry) + ": no kana headword leads to its entry";
                return false;
            }
            h.dwEntry = it->second;
            h.wLineOffset = 0;
            h.wDictID = d.wDictID;
            kanji.push_back(h);
        }
    if (!kanji.empty()) {
        TBuiltIndex built;
        if (!BuildKanjiPickIndex(kanji, kt::exindex::kKindKanjiPick, numWidth,
                                 static_cast<std::uint8_t>(ids.size()), built, error))
            return false;
        slots.push_back({kt::exindex::kKindKanjiPick, std::move(built.bytes)});
    }
    if (slots.empty()) {
        error = "the multi-index file holds no words";
        return false;
    }
    slots.insert(slots.end(), extra.begin(), extra.end());
    // Extra slots are appended after the built ones and share the same number width and dictionary
    // count.
    out = BuildIndexContainer(slots, numWidth, static_cast<std::uint8_t>(ids.size()));
    return true;
}

ByteVector WrapUserDictFile(const ByteVector& dataFile, std::uint8_t attributeByte,
                            std::uint8_t kind, int formatTag, const std::string& textTag) {
    // Pads to at least the header size, then to a multiple of 16. For example, 100 bytes becomes
    // 112, giving 7 - 1 = 6 blocks, provided the header is no larger.
    ByteVector out(dataFile);
    if (out.size() < ktud::kFileHeaderBytes)
        out.resize(ktud::kFileHeaderBytes, 0);
    while (out.size() % 16)
        out.push_back(0);
    const std::size_t blocks = out.size() / 16 - 1;
    // An empty vector is the only failure signal.
    if (blocks > 0xFFFF)
        return {}; // the header counts at most 65535 blocks
    // The header overwrites the first kFileHeaderBytes of the data file's bytes.
    std::fill(out.begin(), out.begin() + ktud::kFileHeaderBytes, 0);
    // The block count is stored little-endian in bytes 1-2.
    out[1] = static_cast<std::uint8_t>(blocks);
    out[2] = static_cast<std::uint8_t>(blocks >> 8);
    out[3] = attributeByte;
    out[8] = kind;
    const std::size_t at = out.size();
    out.resize(at + ktud::kFileTrailerBytes, 0);
    // The total size includes the trailer itself and is written little-endian at trailer offset
    // 32.
    const std::uint32_t size = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[at + 32 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    // formatTag 1 selects the second tag, and any other value selects the first.
    const char* tag = ktud::kFormatTags[formatTag == 1 ? 1 : 0];
    std::copy(tag, tag + ktud::kFormatTagBytes, out.begin() + static_cast<long>(at) + 36);
    // The text tag is cut at kTextTagBytes, and unused bytes stay zero.
    for (std::size_t i = 0; i < ktud::kTextTagBytes && i < textTag.size(); ++i)
        out[at + 48 + i] = static_cast<std::uint8_t>(textTag[i]);
    return out;
}

} // namespace tools::dictbuild
