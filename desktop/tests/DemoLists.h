// What the demo unit's example searches find, read from the lists its build wrote
// (build/demo-unit/work): the examples of GCIDE's quoted-example and phrase lists and of EJ's
// and JE's Japanese
// example lists that hold a word, and the text of a line of a dictionary's source. These are
// the converter's outputs from the dictd text, not the engine's, so the program's lists can be
// checked against them. Needs DemoUnitImage.h.
#pragma once

#include "DemoUnitImage.h"
#include "platform/types.h"

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace desktoptest {

using TKey = std::tuple<WORD, DWORD, WORD>; // dictionary, entry, line

inline std::filesystem::path DemoWork() {
    return DemoUnitImage().parent_path() / "work";
}

/// UTF-16 of UTF-8 text (characters past U+FFFF and bad bytes become U+FFFD).
inline std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        char32_t u = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            u = (u << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(u > 0xFFFF ? char16_t(0xFFFD) : static_cast<char16_t>(u));
        i += static_cast<std::size_t>(n);
    }
    return out;
}

/// Calls fn(entry, line, text) for each row of an example list of the build's work folder
/// (ENTRY<TAB>LINE<TAB>TEXT).
template <typename F> void ForEachExample(const char* list, F fn) {
    std::ifstream in(DemoWork() / list);
    for (std::string row; std::getline(in, row);) {
        std::istringstream fields(row);
        DWORD entry = 0;
        WORD line = 0;
        std::string text;
        fields >> entry >> line;
        std::getline(fields, text);
        fn(entry, line, text);
    }
}

/// The examples of a GCIDE list of the demo (by default its quoted examples, which the
/// multi-dictionary example search reads) with a word that begins with `prefix` (the last word
/// of an input is matched as a prefix; words are runs of letters A-Z, as the example index
/// splits them), in entry and line order.
inline std::vector<TKey> ExamplesHolding(const std::string& prefix,
                                         const char* list = "gcide.quotations") {
    std::set<TKey> found;
    ForEachExample(list, [&](DWORD entry, WORD line, const std::string& text) {
        std::string current;
        bool holds = false;
        for (char c : text + " ") {
            if (std::isalpha(static_cast<unsigned char>(c))) {
                current += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            } else {
                holds = holds || current.rfind(prefix, 0) == 0;
                current.clear();
            }
        }
        if (holds)
            found.emplace(0x0101, entry, line);
    });
    return {found.begin(), found.end()};
}

/// The phrases of GCIDE's phrase list (which the multi-dictionary phrase search reads) with a
/// word that begins with `prefix`, in entry and line order.
inline std::vector<TKey> PhrasesHolding(const std::string& prefix) {
    return ExamplesHolding(prefix, "gcide.phrases");
}

/// The examples of EJ's and JE's Japanese example lists (in that order, then by entry and
/// line) with a kana word that begins with the kana `prefix` (the index keeps a word of the
/// Shift-JIS kana only, of at most 15 characters, as hiragana).
inline std::vector<TKey> JapaneseExamplesHolding(const std::u16string& prefix) {
    auto hiragana = [](char16_t c) -> char16_t {
        return c >= 0x30A1 && c <= 0x30F3 ? c - 0x60 : c; // ヴ, ヵ, ヶ have no hiragana
    };
    auto kana = [](char16_t c) {
        return (c >= 0x3041 && c <= 0x3093) || (c >= 0x30A1 && c <= 0x30F6) || c == 0x30FC;
    };
    std::vector<TKey> found;
    for (const auto& [id, name] : {std::pair<WORD, const char*>{0x0102, "ej.jexamples"},
                                   std::pair<WORD, const char*>{0x0103, "je.jexamples"}}) {
        std::set<TKey> inDict;
        const WORD dict = id; // clang before 16 cannot capture a structured binding in a lambda
        ForEachExample(name, [&](DWORD entry, WORD line, const std::string& text) {
            std::istringstream words(text);
            for (std::string w; words >> w;) {
                std::u16string u = Utf16(w);
                bool all = !u.empty() && u.size() <= 15;
                for (char16_t& c : u) {
                    all = all && kana(c);
                    c = hiragana(c);
                }
                if (all && u.rfind(prefix, 0) == 0)
                    inDict.emplace(dict, entry, line);
            }
        });
        found.insert(found.end(), inDict.begin(), inDict.end());
    }
    return found;
}

/// The texts of lines of a dictionary's source ("gcide.src" ...; entries counted from 0,
/// lines within an entry from 0), escapes decoded and the display space (code 1) a blank.
/// With `whole`, a line cut into pieces (the continued lines after it, tag 15) is given whole,
/// as the example lists take a paragraph.
inline std::map<TKey, std::u16string>
SourceLines(const char* source, WORD dict, const std::vector<TKey>& keys, bool whole = false) {
    std::set<std::pair<DWORD, WORD>> wanted;
    for (const TKey& k : keys)
        if (std::get<0>(k) == dict)
            wanted.emplace(std::get<1>(k), std::get<2>(k));
    std::map<TKey, std::u16string> out;
    std::ifstream in(DemoWork() / source);
    long entry = -1;
    WORD line = 0;
    std::u16string* last = nullptr; // the wanted line a continued line adds to
    for (std::string row; std::getline(in, row) && (out.size() < wanted.size() || last);) {
        if (row == "entry") {
            ++entry;
            line = 0;
            last = nullptr;
            continue;
        }
        const std::size_t bar = row.find('|');
        if (entry < 0 || bar == std::string::npos || bar == 0 ||
            !std::isdigit(static_cast<unsigned char>(row[0])))
            continue;
        const WORD l = line++;
        const bool continued = whole && row.compare(0, bar, "15") == 0;
        if (!continued)
            last = nullptr;
        if (!wanted.count({static_cast<DWORD>(entry), l}) && !(continued && last))
            continue;
        std::u16string text;
        const std::u16string raw = Utf16(row.substr(bar + 1));
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char16_t c = raw[i];
            if (c == u'\\' && i + 1 < raw.size() && raw[i + 1] == u'u' && i + 5 < raw.size()) {
                c = static_cast<char16_t>(
                    std::stoul(std::string(raw.begin() + long(i) + 2, raw.begin() + long(i) + 6),
                               nullptr, 16));
                i += 5;
            } else if (c == u'\\' && i + 1 < raw.size()) {
                c = raw[++i];
            }
            text.push_back(c == 1 ? u' ' : c);
        }
        if (continued && last) {
            *last += text;
            continue;
        }
        auto& stored = out[{dict, static_cast<DWORD>(entry), l}];
        stored = text;
        last = whole ? &stored : nullptr;
    }
    return out;
}

} // namespace desktoptest
