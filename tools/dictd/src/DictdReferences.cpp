// References, sound marks, colour spans, web addresses and pictures (picture
// lines of external images, and pictures of the source in line with the text)
// of a converted dictd dictionary (see tools/DictdReferences.h).
//
// Addresses take the widths the builder gives the finished source, so every
// line is appended first and the widths are taken before any address is
// written; nothing after that adds a line or an entry.
#include "tools/DictdReferences.h"

#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTTagRule.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

namespace tools::dictd {

namespace {

constexpr std::size_t kMaxLineCodes = static_cast<std::size_t>(kt::dictfile::kMaxLineCodes);
constexpr std::size_t kMaxLines = static_cast<std::size_t>(kt::dictfile::kMaxEntryLines);

bool IsBlank(char16_t c) {
    return c == u' ' || c == 1;
}

/// The UTF-8 form of a label (blanks of either kind as spaces).
std::string Utf8Of(std::u16string text) {
    for (char16_t& c : text)
        if (c == 1)
            c = u' ';
    return dictbuild::SourceTextOf(text);
}

/// The text with the braces of each "{words}" left out (a brace without its pair stays).
std::u16string Unbraced(const std::u16string& text) {
    std::u16string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(u'{', at);
        const std::size_t close = open == std::u16string::npos ? open : text.find(u'}', open + 1);
        if (close == std::u16string::npos) {
            out.append(text, at, std::u16string::npos);
            break;
        }
        const std::size_t inner = text.rfind(u'{', close);
        out.append(text, at, inner - at);
        out.append(text, inner + 1, close - inner - 1);
        at = close + 1;
    }
    return out;
}

std::u16string Ascii16(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

/// Rules of the lines the references add: a picture line and a jump-picture line (in the
/// places the layout rules keep for them, or appended).
void AddPictureRules(dictbuild::TSourceRules& rules) {
    while (rules.rules.size() < kTagJumpPicture + 1u) {
        rules.rules.emplace_back();
        rules.defaultMap.push_back(static_cast<std::uint16_t>(rules.rules.size() - 1));
    }
    rules.rules[kTagPicture].dwAttr = TLA_BMP | TLA_CHG;
    rules.rules[kTagJumpPicture].dwAttr = TLA_JBMP | TLA_CHG;
}

class CReferenceWriter {
public:
    CReferenceWriter(TConverted& converted, const TReferenceOptions& options)
        : m_c(converted), m_o(options) {
        for (const THeadwordRecord& r : m_c.latin)
            m_entries[r.word].push_back(r.entry);
        m_firstWord.assign(m_c.source.entries.size(), nullptr);
        for (const THeadwordRecord& r : m_c.latin)
            if (r.entry < m_firstWord.size() && !m_firstWord[r.entry])
                m_firstWord[r.entry] = &r.word;
        // Every entry a sound word names gets its sound (the lowest number, the most common
        // word's, when several name it); a picture goes to the first entry its word names.
        for (const auto& [word, number] : m_o.soundWords)
            if (const auto found = m_entries.find(word); found != m_entries.end())
                for (const std::uint32_t e : found->second)
                    if (const auto [at, fresh] = m_soundOf.emplace(e, number);
                        !fresh && number < at->second)
                        at->second = number;
        for (const auto& [word, number] : m_o.pictures)
            if (const auto found = m_entries.find(word); found != m_entries.end())
                m_pictureOf.emplace(found->second.front(), number);
        for (const auto& [word, number] : m_o.inlinePictures)
            if (const auto found = m_entries.find(word); found != m_entries.end())
                m_inlineOf.emplace(found->second.front(), number);
    }

    TReferenceCounts Run() {
        AppendLines();
        const dictbuild::TTextAddressWidths w = dictbuild::TextAddressWidths(m_c.source);
        m_entryWidth = w.bEntryNoWidth;
        m_lineWidth = w.bLineOffWidth;
        auto& entries = m_c.source.entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            auto& lines = entries[e].lines;
            const auto inlinePicture = m_inlineOf.find(static_cast<std::uint32_t>(e));
            bool inlinePlaced = inlinePicture == m_inlineOf.end();
            for (std::size_t l = 0; l < lines.size(); ++l) {
                dictbuild::TSourceLine& line = lines[l];
                if (IsBodyText(line.wTag) || line.wTag == kTagPhrase)
                    line.text = Jumps(line.text, line.wTag == kTagPhrase);
                else if (line.wTag == kTagHead)
                    line.text = Unbraced(line.text);
                if (!inlinePlaced && (line.wTag == kTagSense || line.wTag == kTagText)) {
                    // The entry's picture in brackets at the end of its first text line.
                    std::u16string ref = u" (";
                    ref += static_cast<char16_t>(CC_PIC_BGN);
                    ref += DisplayDigits(inlinePicture->second, 4);
                    ref += static_cast<char16_t>(CC_PIC_END);
                    ref += u')';
                    AppendIfRoom(line.text, ref, m_n.inlinePictures);
                    inlinePlaced = true;
                }
                if (l + 1 < lines.size() && lines[l + 1].wTag == kTagExampleBegin &&
                    line.wTag != kTagExampleEnd && line.wTag != kTagIdiomEnd)
                    AppendIfRoom(line.text,
                                 ExampleReference(static_cast<std::uint32_t>(e),
                                                  static_cast<std::uint32_t>(l + 1)),
                                 m_n.examples);
            }
            if (const std::size_t head = HeadLineOf(entries[e]);
                head < lines.size() && lines[head].wTag == kTagHead)
                MarkHead(static_cast<std::uint32_t>(e), lines[head].text);
        }
        return m_n;
    }

private:
    /// The web-address and picture lines, at the ends of their entries.
    void AppendLines() {
        auto& entries = m_c.source.entries;
        std::size_t withWord = 0;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const std::string* word = m_firstWord[e];
            if (!word)
                continue;
            auto& lines = entries[e].lines;
            ++withWord;
            if (m_o.urlEvery && withWord % m_o.urlEvery == 0 && lines.size() < kMaxLines) {
                const auto number = static_cast<std::uint32_t>(m_c.source.urls.size());
                std::string page = *word;
                for (char& c : page)
                    if (c == ' ')
                        c = '_';
                m_c.source.urls.push_back(Ascii16("https://en.wiktionary.org/wiki/" + page));
                std::u16string text;
                text += static_cast<char16_t>(CC_COLOR_BGN);
                text += DisplayDigits(kWebColour, 4);
                text += u"Web:";
                text += static_cast<char16_t>(CC_COLOR_END);
                text += u' ';
                text += static_cast<char16_t>(CC_URL_BGN);
                text += DisplayDigits(number, 8);
                text += Ascii16("Wiktionary: " + *word);
                text += static_cast<char16_t>(CC_URL_END);
                lines.push_back({kTagText, text});
                ++m_n.urls;
            }
            const auto picture = m_pictureOf.find(static_cast<std::uint32_t>(e));
            if (picture != m_pictureOf.end() && lines.size() + 2 <= kMaxLines) {
                std::u16string ref;
                ref += static_cast<char16_t>(CC_PIC_BGN);
                ref += DisplayDigits(kExternalPictureKind, 2);
                ref += DisplayDigits(picture->second, 4);
                ref += static_cast<char16_t>(CC_PIC_END);
                lines.push_back({kTagPicture, ref});
                lines.push_back({kTagJumpPicture, ref});
                ++m_n.pictures;
            }
        }
        if (m_n.pictures && m_c.source.rules.present)
            AddPictureRules(m_c.source.rules);
    }

    /// The head line of an entry, where a jump to it leads (behind its attribute line).
    std::uint32_t HeadOf(std::uint32_t entry) const {
        return entry < m_c.source.entries.size()
                   ? static_cast<std::uint32_t>(HeadLineOf(m_c.source.entries[entry]))
                   : 0;
    }

    std::u16string Address(std::uint32_t entry, std::uint32_t line) const {
        return DisplayDigits(entry, m_entryWidth) + DisplayDigits(line, m_lineWidth);
    }

    /// The line with each "{word}" that names entries turned into a jump. A phrase line's
    /// own phrase (the braced words it starts with) loses its braces when it names no entry.
    std::u16string Jumps(const std::u16string& text, bool phrase = false) {
        std::u16string out;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t open = text.find(u'{', at);
            const std::size_t close =
                open == std::u16string::npos ? open : text.find(u'}', open + 1);
            if (close == std::u16string::npos) {
                out.append(text, at, std::u16string::npos);
                break;
            }
            out.append(text, at, open - at);
            const std::u16string label = text.substr(open + 1, close - open - 1);
            std::u16string jump = JumpOf(label);
            const std::size_t rest = text.size() - close - 1;
            if (jump.empty() || out.size() + jump.size() + rest > kMaxLineCodes) {
                ++m_n.unresolved;
                if (phrase && open == 0 && label.find(u'{') == std::u16string::npos)
                    out += label;
                else
                    out.append(text, open, close + 1 - open);
            } else {
                out += jump;
            }
            at = close + 1;
        }
        return out;
    }

    std::u16string JumpOf(const std::u16string& label) {
        if (label.empty() || label.find(u'{') != std::u16string::npos || IsBlank(label.front()) ||
            IsBlank(label.back()))
            return {};
        const auto found = m_entries.find(LatinHeadword(Utf8Of(label)));
        if (found == m_entries.end() || found->second.empty())
            return {};
        const std::vector<std::uint32_t>& targets = found->second;
        std::u16string jump;
        jump += static_cast<char16_t>(CC_JUMP_BGN);
        jump += label;
        jump += static_cast<char16_t>(CC_JUMP_END);
        if (targets.size() == 1) {
            jump += Address(targets.front(), HeadOf(targets.front()));
            ++m_n.jumps;
            return jump;
        }
        jump += static_cast<char16_t>(CC_MJUMP_BGN);
        for (std::size_t i = 0; i < targets.size() && i < kMaxJumpTargets; ++i)
            jump += Address(targets[i], HeadOf(targets[i]));
        jump += static_cast<char16_t>(CC_MJUMP_END);
        ++m_n.multiJumps;
        return jump;
    }

    std::u16string ExampleReference(std::uint32_t entry, std::uint32_t line) const {
        std::u16string ref = u" ";
        ref += static_cast<char16_t>(CC_EXHEAD_BGN);
        ref += kExampleKindCode;
        ref += u"ex.";
        ref += static_cast<char16_t>(CC_EXHEAD_END);
        ref += Address(entry, line);
        return ref;
    }

    static void AppendIfRoom(std::u16string& text, const std::u16string& more, std::size_t& n) {
        if (text.size() + more.size() <= kMaxLineCodes) {
            text += more;
            ++n;
        }
    }

    /// The headword's style pair and the sound mark of the head line.
    void MarkHead(std::uint32_t entry, std::u16string& text) {
        std::size_t end = 0;
        while (end < text.size() && !IsBlank(text[end]) && text[end] != u'\\' && text[end] != u',')
            ++end;
        if (end > 0 && text.size() + 2 <= kMaxLineCodes) {
            text.insert(end, 1, static_cast<char16_t>(CC_STYLE_FIRST + 3));
            text.insert(0, 1, static_cast<char16_t>(CC_STYLE_FIRST + 2));
        }
        const auto sound = m_soundOf.find(entry);
        if (sound == m_soundOf.end())
            return;
        std::u16string mark = u" ";
        mark += static_cast<char16_t>(CC_SOUND_BGN);
        mark += DisplayDigits(sound->second, 8, 10);
        mark += u'\u266A';
        mark += static_cast<char16_t>(CC_SOUND_END);
        AppendIfRoom(text, mark, m_n.sounds);
    }

    TConverted& m_c;
    const TReferenceOptions& m_o;
    std::map<std::string, std::vector<std::uint32_t>> m_entries;   // Latin word -> its entries
    std::vector<const std::string*> m_firstWord;                   // entry -> its first Latin word
    std::map<std::uint32_t, std::uint32_t> m_soundOf, m_pictureOf; // entry -> sound, picture
    std::map<std::uint32_t, std::uint32_t> m_inlineOf;             // entry -> in-line picture
    int m_entryWidth = 1, m_lineWidth = 1;
    TReferenceCounts m_n;
};

} // namespace

std::u16string DisplayDigits(std::uint64_t value, int width, int base) {
    std::u16string out(static_cast<std::size_t>(width), u'\0');
    for (int i = width - 1; i >= 0; --i) {
        const auto d = static_cast<unsigned>(value % static_cast<unsigned>(base));
        value /= static_cast<unsigned>(base);
        out[static_cast<std::size_t>(i)] = static_cast<char16_t>(148 + d);
    }
    return out;
}

bool ParseWordNumbers(const std::string& text, std::map<std::string, std::uint32_t>& out,
                      std::string& error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::size_t tab = line.find('\t');
        const std::string value = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (tab == 0 || value.empty() || value.size() > 9 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            error = "line " + std::to_string(number) + ": not WORD<TAB>NUMBER";
            return false;
        }
        out.emplace(line.substr(0, tab), static_cast<std::uint32_t>(std::stoul(value)));
    }
    return true;
}

std::vector<std::string> CommonWords(const TConverted& converted, std::size_t count,
                                     const std::set<std::string>& among) {
    std::set<std::string> headwords;
    for (const THeadwordRecord& r : converted.latin)
        if (among.empty() || among.count(r.word))
            headwords.insert(r.word);
    std::unordered_map<std::string, std::uint64_t> seen;
    std::string word;
    auto flush = [&] {
        if (!word.empty() && headwords.count(word))
            ++seen[word];
        word.clear();
    };
    for (const dictbuild::TSourceEntry& e : converted.source.entries)
        for (const dictbuild::TSourceLine& line : e.lines) {
            for (const char16_t c : line.text) {
                if (c >= u'a' && c <= u'z')
                    word.push_back(static_cast<char>(c));
                else if (c >= u'A' && c <= u'Z')
                    word.push_back(static_cast<char>(c - u'A' + u'a'));
                else
                    flush();
            }
            flush();
        }
    std::vector<std::pair<std::string, std::uint64_t>> ranked(seen.begin(), seen.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && i < count; ++i)
        out.push_back(ranked[i].first);
    return out;
}

TReferenceCounts AddReferences(TConverted& converted, const TReferenceOptions& options) {
    return CReferenceWriter(converted, options).Run();
}

} // namespace tools::dictd
