// References, sound marks, colour spans, web addresses and pictures (picture
// lines of external images, and pictures of the source in line with the text)
// of a converted dictd dictionary (see tools/DictdReferences.h).
//
// Addresses take the widths the builder gives the finished source, so every
// line is appended first and the widths are taken before any address is
// written; nothing after that adds a line or an entry.
#include "tools/DictdReferences.h"

#include "tools/DictdConvert.h"
#include "tools/DictdExamples.h"

#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTTagRule.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

namespace tools::dictd {

namespace {

bool IsBlankOrSpaceCode(char16_t c) {
    return c == u' ' || c == 1;
}

/// The UTF-8 form of a label (blanks of either kind as spaces).
std::string Utf8Of(std::u16string text) {
    for (char16_t& c : text)
        if (c == 1)
            c = u' ';
    return dictbuild::SourceTextOf(text);
}

/// The text without its braces, which are mark-up in a dictd text, never text.
std::u16string NoBraces(std::u16string_view text) {
    std::u16string out;
    for (const char16_t c : text)
        if (c != u'{' && c != u'}')
            out += c;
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

    TReferenceCounts Run(TLineMoves* moves) {
        AppendLines();
        // Lines are cut anew once their references are in, which may lengthen an entry and so
        // widen the line numbers of the addresses: the entries are written again from their
        // first form until the widths they were written with are those they end with.
        const std::vector<dictbuild::TSourceEntry> before = m_c.source.entries;
        const TReferenceCounts appended = m_n;
        dictbuild::TTextAddressWidths w = dictbuild::TextAddressWidths(m_c.source);
        for (;;) {
            m_entryWidth = w.bEntryNoWidth;
            m_lineWidth = w.bLineOffWidth;
            m_n = appended;
            TLineMoves moved;
            moved.lines.resize(m_c.source.entries.size());
            for (std::size_t e = 0; e < m_c.source.entries.size(); ++e)
                moved.lines[e] = Rewrite(static_cast<std::uint32_t>(e));
            const dictbuild::TTextAddressWidths now = dictbuild::TextAddressWidths(m_c.source);
            if (now.bEntryNoWidth == w.bEntryNoWidth && now.bLineOffWidth == w.bLineOffWidth) {
                MoveHeadwordLines(moved);
                if (moves)
                    *moves = std::move(moved);
                return m_n;
            }
            w = now;
            m_c.source.entries = before;
        }
    }

private:
    /// Writes the references of an entry, paragraph by paragraph (a line with the continued
    /// lines after it), and cuts each paragraph anew into lines a data file can hold; returns
    /// the new number of each line.
    std::vector<std::uint16_t> Rewrite(std::uint32_t e) {
        std::vector<dictbuild::TSourceLine>& lines = m_c.source.entries[e].lines;
        const std::size_t head = HeadLineOf(m_c.source.entries[e]);
        const auto inlinePicture = m_inlineOf.find(e);
        bool inlinePlaced = inlinePicture == m_inlineOf.end();
        std::vector<dictbuild::TSourceLine> out;
        std::vector<std::uint16_t> at(lines.size());
        std::size_t pieces = 1;
        for (std::size_t l = 0; l < lines.size(); l += pieces) {
            const dictbuild::TSourceLine whole = WholeLine(lines, l, &pieces);
            for (std::size_t k = 0; k < pieces; ++k)
                at[l + k] = static_cast<std::uint16_t>(std::min<std::size_t>(out.size(), 0xFFFF));
            const std::uint16_t tag = whole.wTag;
            std::u16string text = whole.text;
            // A paragraph of the body, a quotation or a phrase gets its jumps; the head's braced
            // words (inflected forms, names) and a source note's are shown without braces.
            if (IsBodyText(tag) || tag == kTagExample || tag == kTagPhrase)
                text = Jumps(text);
            else if (tag == kTagHead || tag == kTagSource)
                text = NoBraces(text);
            if (l == head && tag == kTagHead)
                MarkHead(e, text);
            if (!inlinePlaced && (tag == kTagSense || tag == kTagText)) {
                // The entry's picture in brackets at the end of its first text paragraph.
                text += u" (";
                text += static_cast<char16_t>(CC_PIC_BGN);
                text += DisplayDigits(inlinePicture->second, 4);
                text += static_cast<char16_t>(CC_PIC_END);
                text += u')';
                ++m_n.inlinePictures;
                inlinePlaced = true;
            }
            // The paragraph before an example block refers to the block's begin line, which
            // follows the paragraph's last line once it is cut.
            const bool exampleNext = l + pieces < lines.size() &&
                                     lines[l + pieces].wTag == kTagExampleBegin &&
                                     tag != kTagExampleEnd && tag != kTagIdiomEnd;
            if (exampleNext)
                text += ExampleReference(e, 0);
            if (text.empty())
                out.push_back({tag, {}});
            else
                AppendCutLine(out, tag, std::move(text));
            if (exampleNext) {
                const std::u16string address = Address(e, static_cast<std::uint32_t>(out.size()));
                std::u16string& last = out.back().text;
                last.replace(last.size() - address.size(), address.size(), address);
                ++m_n.examples;
            }
        }
        if (out.size() > kMaxLines) {
            // Too many lines with the references: the entry keeps its lines, without braces.
            for (std::size_t l = 0; l < lines.size(); ++l) {
                lines[l].text = NoBraces(lines[l].text);
                at[l] = static_cast<std::uint16_t>(l);
            }
            return at;
        }
        lines = std::move(out);
        return at;
    }

    /// Headword records that point at a line further down their entry follow it.
    void MoveHeadwordLines(const TLineMoves& moved) {
        for (std::vector<THeadwordRecord>* list : {&m_c.latin, &m_c.kana, &m_c.kanji})
            for (THeadwordRecord& r : *list)
                r.line = moved(r.entry, r.line);
    }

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

    /// The text with each "{word}" that names entries turned into a jump, and every other
    /// braced word shown without its braces.
    std::u16string Jumps(const std::u16string& text) {
        std::u16string out;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t close = text.find(u'}', at);
            const std::size_t open =
                close == std::u16string::npos ? close : text.rfind(u'{', close);
            if (open == std::u16string::npos || open < at) {
                // A closing brace without its pair, or none left.
                const std::size_t end = close == std::u16string::npos ? text.size() : close + 1;
                out += NoBraces(std::u16string_view(text).substr(at, end - at));
                at = end;
                continue;
            }
            out += NoBraces(std::u16string_view(text).substr(at, open - at));
            const std::u16string label = text.substr(open + 1, close - open - 1);
            const std::u16string jump = JumpOf(label);
            if (jump.empty()) {
                ++m_n.unresolved;
                out += label;
            } else {
                out += jump;
            }
            at = close + 1;
        }
        return out;
    }

    std::u16string JumpOf(const std::u16string& label) {
        if (label.empty() || IsBlankOrSpaceCode(label.front()) || IsBlankOrSpaceCode(label.back()))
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
        const std::size_t room = kMaxJumpListCodes / Address(0, 0).size();
        for (std::size_t i = 0; i < targets.size() && i < std::min(kMaxJumpTargets, room); ++i)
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

    /// The headword's style pair and the sound mark of the head line.
    void MarkHead(std::uint32_t entry, std::u16string& text) {
        std::size_t end = 0;
        while (end < text.size() && !IsBlankOrSpaceCode(text[end]) && text[end] != u'\\' && text[end] != u',')
            ++end;
        if (end > 0) {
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
        text += mark;
        ++m_n.sounds;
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

std::uint16_t TLineMoves::operator()(std::uint32_t entry, std::uint16_t line) const {
    return entry < lines.size() && line < lines[entry].size() ? lines[entry][line] : line;
}

TReferenceCounts AddReferences(TConverted& converted, const TReferenceOptions& options,
                               TLineMoves* moves) {
    return CReferenceWriter(converted, options).Run(moves);
}

} // namespace tools::dictd
