// Conversion of a dictd dictionary into a data-file source and headword lists
// (see tools/DictdConvert.h).
//
// Entries: the distinct (offset, length) texts of the index, sorted by offset,
// are the entries; a headword's entry is found through a map from its text's
// offset and length. Headwords are sorted into three lists by their script;
// the index builder sorts each list itself, so the lists keep the index's
// order only for duplicates, which are dropped (the same word naming the same
// entry twice).
//
// Latin folding: accented letters are transliterated to ASCII through iconv
// in the C.UTF-8 locale (tools/Transliterate.h: é -> e, æ -> ae, ł -> l); a
// character iconv cannot transliterate comes out as '?', which a Latin index
// cannot hold, so the headword is left out.
#include "tools/SourceWords.h"
#include "tools/DictdConvert.h"
#include "tools/Transliterate.h"
#include "cli/FileIo.h"

#include "KTApi/WString.h"
#include "KTCommon/DictDataLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <zlib.h>

namespace tools::dictd {

namespace {

constexpr std::size_t kMaxLine = static_cast<std::size_t>(kt::dictfile::kMaxLineCodes);
/// Longer headwords are sentences (GCIDE holds some), not words one searches for.
constexpr std::size_t kMaxHeadwordChars = kMaxHeadwordLength;

/// The characters a Latin headword index holds (upper case; the index builder upper-cases).
constexpr std::string_view kLatinAlphabet = "EIANSTRLOYC DUMGHPBFKVWZXJQ.'/-12340!67895";

/// Decodes UTF-8; invalid bytes become U+FFFD one byte each.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
        char32_t u = n == 1 ? c : c & (0x7F >> n);
        bool ok = n > 0 && i + static_cast<std::size_t>(n) <= s.size();
        for (int k = 1; ok && k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (t >> 6) == 2;
            u = u << 6 | (t & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || u < kMin[n] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(u);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

void AppendUtf16(std::u16string& out, char32_t u) {
    tools::dictbuild::AppendUtf16(out, static_cast<std::uint32_t>(u));
}

bool IsBlank(char16_t c) {
    return c == u' ';
}

/// A text line with its indentation removed and control characters as blanks. The
/// characters U+FF00-U+FFFF (full-width forms), whose numbers are the text's style and
/// control codes, go as U+10FF00-U+10FFFF, which the builder reads as those characters.
std::u16string CleanLine(std::string_view utf8) {
    std::u16string out;
    for (char32_t u : DecodeUtf8(utf8)) {
        if (u < 0x20 || u == 0x7F)
            u = u' ';
        if (u >= 0xFF00 && u <= 0xFFFF)
            u += 0x100000;
        if (u == u' ' && (out.empty() || out.back() == u' '))
            continue; // leading blanks and runs of blanks
        AppendUtf16(out, u);
    }
    while (!out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

/// A sense number at the start of a line: "12." or "(a)" / "(12)" followed by a blank.
bool StartsSense(const std::u16string& s) {
    std::size_t i = 0;
    if (!s.empty() && s[0] == u'(') {
        i = 1;
        std::size_t n = 0;
        while (i < s.size() && n < 3 &&
               ((s[i] >= u'a' && s[i] <= u'z') || (s[i] >= u'0' && s[i] <= u'9'))) {
            ++i;
            ++n;
        }
        return n > 0 && i + 1 < s.size() && s[i] == u')' && s[i + 1] == u' ';
    }
    while (i < s.size() && i < 3 && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    return i > 0 && i + 1 < s.size() && s[i] == u'.' && s[i + 1] == u' ';
}

bool IsSourceNote(const std::u16string& s) {
    return s.size() >= 2 && s.front() == u'[' && s.back() == u']' && s.find(u']') == s.size() - 1;
}

bool IsKana(char32_t u) {
    return (u >= 0x3041 && u <= 0x3093) || (u >= 0x30A1 && u <= 0x30F6) || u == 0x30FC;
}

bool IsKanji(char32_t u) {
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0xF900 && u <= 0xFAFF) || u == 0x3005 || u == 0x3006;
}

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

/// The begin code of a pair of control codes whose codes between must stay on one line, for
/// their end code: a jump (its label; the address after the end code holds no blank), an
/// example reference, a URL, a sound mark, a colour span, a picture and the headword's style.
char16_t PairEnd(char16_t c) {
    switch (c) {
    case 0xFF02:
        return 0xFF03;
    case 0xFF20:
        return 0xFF21;
    case 0xFF54:
        return 0xFF55;
    case 0xFF56:
        return 0xFF57;
    case 0xFF59:
        return 0xFF5A;
    case 0xFF5E:
        return 0xFF5F;
    case 0xFF62:
        return 0xFF63;
    case 0xFF66:
        return 0xFF67;
    default:
        return 0;
    }
}

/// For each code of the text whether a line may be cut before it: outside every pair of control
/// codes and the address digits after a jump or example reference, and not inside a surrogate
/// pair.
std::vector<bool> CutPoints(const std::u16string& text) {
    std::vector<bool> ok(text.size() + 1, true);
    std::vector<char16_t> open; // end codes awaited
    bool address = false;       // in the display digits after an end code
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A jump's address: its digits, or the list of a multi-jump.
        const bool digit = c >= 148 && c <= 163;
        if (address && !digit && c != 0xFF59)
            address = false;
        ok[i] = open.empty() && !address && !(c >= 0xDC00 && c <= 0xDFFF);
        if (const char16_t end = PairEnd(c)) {
            open.push_back(end);
        } else if (!open.empty() && c == open.back()) {
            open.pop_back();
            address = open.empty() && (c == 0xFF55 || c == 0xFF57 || c == 0xFF5A);
        }
    }
    return ok;
}

} // namespace

std::size_t MaxLineCodes(std::uint16_t tag) {
    static_assert(kLaidOutLineCodes == static_cast<std::size_t>(kt::dictfile::kLineRoom) - 1);
    const std::size_t prefix = tag == kTagSense ? kSensePrefix.size() : 0;
    return std::min(kMaxLine, kLaidOutLineCodes - prefix);
}

void AppendCutLine(std::vector<dictbuild::TSourceLine>& out, std::uint16_t tag,
                   std::u16string text) {
    // The rest of a line continues its screen line (it has no line break of its own in the
    // source), so the piece before it keeps the blank that parts the two words; the cut is
    // sought one code earlier so that the piece with its blank still fits.
    const bool continued = tag != kTagSource;
    while (text.size() > MaxLineCodes(tag)) {
        const std::size_t limit = MaxLineCodes(tag);
        const std::vector<bool> ok = CutPoints(text);
        std::size_t cut = 0;
        for (std::size_t i = continued ? limit - 1 : limit; i > 0 && cut == 0; --i)
            if (IsBlank(text[i]) && ok[i])
                cut = i;
        // No blank to cut at: the longest piece that parts no pair of codes, else the longest.
        for (std::size_t i = limit; i > 0 && cut == 0; --i)
            if (ok[i])
                cut = i;
        if (cut == 0)
            cut = limit;
        std::u16string head = text.substr(0, cut);
        while (!head.empty() && IsBlank(head.back()))
            head.pop_back();
        if (continued && cut < text.size() && IsBlank(text[cut]) && head.size() < limit)
            head += u' ';
        out.push_back({tag, std::move(head)});
        if (continued)
            tag = kTagContinued;
        std::size_t rest = cut;
        while (rest < text.size() && IsBlank(text[rest]))
            ++rest;
        text.erase(0, rest);
    }
    if (!text.empty())
        out.push_back({tag, std::move(text)});
}

bool DecodeDictdNumber(std::string_view digits, std::uint64_t& out) {
    if (digits.empty() || digits.size() > 8)
        return false;
    out = 0;
    for (char c : digits) {
        const int d = Base64Digit(c);
        if (d < 0)
            return false;
        out = out << 6 | static_cast<std::uint64_t>(d);
    }
    return true;
}

bool ParseDictdIndex(std::string_view text, std::vector<TDictdIndexLine>& out, std::string& error) {
    out.clear();
    std::size_t lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
        TDictdIndexLine entry;
        if (t2 == std::string_view::npos || line.find('\t', t2 + 1) != std::string_view::npos ||
            !DecodeDictdNumber(line.substr(t1 + 1, t2 - t1 - 1), entry.offset) ||
            !DecodeDictdNumber(line.substr(t2 + 1), entry.length)) {
            error = "line " + std::to_string(lineNo) + ": expected HEADWORD<TAB>OFFSET<TAB>LENGTH";
            return false;
        }
        entry.word = std::string(line.substr(0, t1));
        out.push_back(std::move(entry));
    }
    return true;
}

bool ReadDictdData(const std::string& path, std::string& out, std::string& error,
                   std::uint64_t maxBytes) {
    out.clear();
    if (!files::CheckInputFile(path, maxBytes, error)) {
        error = path + ": " + error;
        return false;
    }
    // gzread reads a dictzip file as the gzip file it is, and a plain file unchanged.
    errno = 0;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = path + ": " + (errno ? std::strerror(errno) : "cannot open");
        return false;
    }
    gzbuffer(in, 1 << 20);
    std::string chunk(1 << 20, '\0');
    for (;;) {
        const int got = gzread(in, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got < 0) {
            int code = 0;
            const char* message = gzerror(in, &code);
            error = path + ": " + (code == Z_ERRNO ? std::strerror(errno) : message);
            gzclose(in);
            return false;
        }
        if (got == 0)
            break;
        if (out.size() + static_cast<std::size_t>(got) > maxBytes) {
            error = path + ": its text is larger than " + files::LimitText(maxBytes);
            gzclose(in);
            out.clear();
            return false;
        }
        if (std::memchr(chunk.data(), 0, static_cast<std::size_t>(got)) != nullptr) {
            error = path + ": is not dictd text (it holds NUL bytes)";
            gzclose(in);
            out.clear();
            return false;
        }
        out.append(chunk.data(), static_cast<std::size_t>(got));
    }
    gzclose(in);
    return true;
}

std::vector<dictbuild::TSourceLine> EntryLines(std::string_view text, ETextStyle style, bool* cut) {
    std::vector<dictbuild::TSourceLine> out;
    std::u16string paragraph;
    std::uint16_t tag = kTagHead;
    auto flush = [&] {
        if (!paragraph.empty())
            AppendCutLine(out, tag, std::move(paragraph));
        paragraph.clear();
    };
    bool first = true; // the next text is the entry's head
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::u16string line = CleanLine(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty()) {
            flush();
            first = out.empty();
            continue;
        }
        const bool sense = StartsSense(line);
        const bool source = IsSourceNote(line);
        if (style == ETextStyle::Lines || paragraph.empty() || sense || source ||
            tag == kTagSource) {
            flush();
            first = out.empty();
            tag = first ? kTagHead : sense ? kTagSense : source ? kTagSource : kTagText;
            paragraph = line;
        } else {
            paragraph += u' ';
            paragraph += line;
        }
    }
    flush();
    if (cut)
        *cut = out.size() > kMaxLines;
    if (out.size() > kMaxLines)
        out.resize(kMaxLines);
    return out;
}

std::string LatinHeadword(std::string_view utf8) {
    std::string word;
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    word = ascii ? std::string(utf8) : tools::TransliterateToAscii(utf8);
    if (word.empty())
        return {};
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (kLatinAlphabet.find(upper) == std::string_view::npos)
            return {};
    }
    // A word of blanks and signs only has nothing to search by.
    if (word.find_first_not_of(" .'/-!") == std::string::npos)
        return {};
    return word;
}

bool IsDictdInfoHeadword(std::string_view w) {
    return w.rfind("00-database", 0) == 0 || w.rfind("00database", 0) == 0 ||
           (w.rfind("00-", 0) == 0 && w.find('-', 3) != std::string_view::npos &&
            (w.find("-info") != std::string_view::npos ||
             w.find("-short") != std::string_view::npos ||
             w.find("-long") != std::string_view::npos ||
             w.find("-url") != std::string_view::npos));
}

EHeadwordKind ClassifyHeadword(std::string_view utf8) {
    if (utf8.empty() || IsDictdInfoHeadword(utf8))
        return EHeadwordKind::None;
    const std::u32string units = DecodeUtf8(utf8);
    if (units.size() > kMaxHeadwordChars)
        return EHeadwordKind::None;
    bool kanaOnly = true, kanji = false, japanese = true;
    for (char32_t u : units) {
        kanaOnly = kanaOnly && IsKana(u);
        kanji = kanji || IsKanji(u);
        const WORD code = u < 0x10000 ? CWString::UNI2SJIS(static_cast<WCHAR>(u)) : 0;
        japanese = japanese && code >= 0x8140 && (code & 0xFF) != 0;
    }
    if (kanaOnly)
        return EHeadwordKind::Kana;
    if (kanji && japanese)
        return EHeadwordKind::Kanji;
    return LatinHeadword(utf8).empty() ? EHeadwordKind::None : EHeadwordKind::Latin;
}

bool ConvertDictd(const std::vector<TDictdIndexLine>& index, std::string_view data,
                  ETextStyle style, TConverted& out, std::string& error) {
    out = TConverted{};
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    std::map<Key, std::uint32_t> entryOf;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const TDictdIndexLine& line = index[i];
        if (line.offset > data.size() || line.length > data.size() - line.offset) {
            error = "index line " + std::to_string(i + 1) + " (\"" + line.word +
                    "\") points past the end of the text";
            return false;
        }
        entryOf.emplace(Key{line.offset, line.length}, 0);
    }
    std::uint32_t next = 0;
    out.source.entries.reserve(entryOf.size());
    for (auto& [key, number] : entryOf) {
        number = next++;
        dictbuild::TSourceEntry entry;
        bool cut = false;
        entry.lines = EntryLines(data.substr(key.first, key.second), style, &cut);
        out.cutLines += cut;
        out.source.entries.push_back(std::move(entry));
    }
    std::set<std::pair<std::string, std::uint32_t>> seen;
    for (const TDictdIndexLine& line : index) {
        const std::uint32_t entry = entryOf.at(Key{line.offset, line.length});
        const EHeadwordKind kind = ClassifyHeadword(line.word);
        std::string word = kind == EHeadwordKind::Latin ? LatinHeadword(line.word) : line.word;
        if (kind == EHeadwordKind::None) {
            out.skippedHeadwords += !IsDictdInfoHeadword(line.word);
            continue;
        }
        if (!seen.emplace(word, entry).second)
            continue;
        std::vector<THeadwordRecord>& list = kind == EHeadwordKind::Latin  ? out.latin
                                             : kind == EHeadwordKind::Kana ? out.kana
                                                                           : out.kanji;
        list.push_back({std::move(word), entry});
    }
    return true;
}

std::string WriteHeadwordList(const std::vector<THeadwordRecord>& records) {
    std::string text;
    for (const THeadwordRecord& r : records) {
        text += r.word;
        text += '\t';
        text += std::to_string(r.entry);
        if (r.line != 0)
            text += '\t' + std::to_string(r.line);
        text += '\n';
    }
    return text;
}

} // namespace tools::dictd
