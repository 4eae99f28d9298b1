// Debian's dictd text that the demo unit was built from, and the screen lines of
// `vardelin-entry layout` as the text they show, so that the demo's layout is checked against
// the source rather than against its own output.
#pragma once

#include "RunProgram.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace demounit {

/// The text column of each printed screen line of `vardelin-entry layout`.
inline std::vector<std::string> ScreenLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string row;
    while (std::getline(in, row))
        lines.push_back(row.substr(row.rfind('\t') + 1));
    return lines;
}

/// The text of `headword`'s entry in a dictd dictionary of Debian's (its ".index" and
/// ".dict.dz" under /usr/share/dictd), read with gzip: the source the demo was built from.
inline std::string DictdText(const std::string& name, const std::string& headword) {
    const std::string base = "/usr/share/dictd/" + name;
    std::ifstream index(base + ".index");
    std::string row;
    auto number = [](const std::string& digits) {
        static const std::string kDigits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::uint64_t n = 0;
        for (char c : digits)
            n = n * 64 + kDigits.find(c);
        return n;
    };
    while (std::getline(index, row)) {
        std::istringstream fields(row);
        std::string word, offset, length;
        if (!std::getline(fields, word, '\t') || word != headword ||
            !std::getline(fields, offset, '\t') || !std::getline(fields, length))
            continue;
        static std::map<std::string, std::string> texts; // each dictionary read once
        std::string& all = texts[name];
        if (all.empty())
            all = testsupport::RunProgram("/bin/gzip", {"-dc", base + ".dict.dz"}).out;
        return all.substr(number(offset), number(length));
    }
    return {};
}

/// The dictd texts of a dictionary in entry order: each distinct (offset, length) text of its
/// index is one entry, numbered by offset (as vardelin-dictd numbers them), with the
/// headwords that name it.
struct TDictdEntries {
    std::string all;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> texts;
    std::multimap<std::string, std::size_t> entryOf;
    std::string Text(std::size_t e) const { return all.substr(texts[e].first, texts[e].second); }
};

inline TDictdEntries ReadDictdEntries(const std::string& name) {
    static const std::string kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto number = [](const std::string& digits) {
        std::uint64_t n = 0;
        for (char c : digits)
            n = n * 64 + kDigits.find(c);
        return n;
    };
    TDictdEntries out;
    const std::string base = "/usr/share/dictd/" + name;
    out.all = testsupport::RunProgram("/bin/gzip", {"-dc", base + ".dict.dz"}).out;
    std::ifstream index(base + ".index");
    std::vector<std::pair<std::string, std::pair<std::uint64_t, std::uint64_t>>> rows;
    std::string row;
    while (std::getline(index, row)) {
        std::istringstream fields(row);
        std::string word, offset, length;
        if (std::getline(fields, word, '\t') && std::getline(fields, offset, '\t') &&
            std::getline(fields, length))
            rows.push_back({word, {number(offset), number(length)}});
    }
    for (const auto& r : rows)
        out.texts.push_back(r.second);
    std::sort(out.texts.begin(), out.texts.end());
    out.texts.erase(std::unique(out.texts.begin(), out.texts.end()), out.texts.end());
    for (const auto& r : rows)
        out.entryOf.emplace(r.first,
                            std::lower_bound(out.texts.begin(), out.texts.end(), r.second) -
                                out.texts.begin());
    return out;
}

/// The printing ASCII characters of a text in order, braces and backslashes aside (the
/// converter makes jumps of braced words and moves the backslash to a code of its own), and
/// for each whether a blank (or a line's end) comes before it.
struct TVisible {
    std::string chars;
    std::vector<bool> blankBefore;
    void Add(std::string_view s) {
        bool blank = true;
        for (const char c : s) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                blank = true;
            } else if (c > ' ' && c < 0x7F && c != '{' && c != '}' && c != '\\') {
                chars += c;
                blankBefore.push_back(blank);
                blank = false;
            }
        }
    }
};

/// A screen line of `vardelin-entry layout` as the text it shows: escaped codes (control,
/// private and moved codes, the backslash), the hidden digits of addresses and marks, an
/// in-line picture with the brackets the converter puts around it, a band of a picture line
/// and the label of an example reference, which the source does not hold, left out.
inline std::string ShownText(std::string line) {
    if (line.rfind("[picture ", 0) == 0)
        return {};
    for (std::size_t at; (at = line.find("\\u")) != std::string::npos;)
        line.erase(at, 6);
    for (std::size_t at; (at = line.find("[in-line picture")) != std::string::npos;) {
        std::size_t end = line.find(']', at);
        end = end == std::string::npos ? line.size() : end + 1;
        if (at > 0 && line[at - 1] == '(' && end < line.size() && line[end] == ')')
            line.erase(at - 1, end - at + 2);
        else
            line.erase(at, end - at);
    }
    for (std::size_t at; (at = line.find("\u25B8ex.")) != std::string::npos;)
        line.erase(at, std::string("\u25B8ex.").size());
    return line;
}

} // namespace demounit
