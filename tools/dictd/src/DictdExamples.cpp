// Example, phrase and inflection lists of a converted dictd dictionary (see
// tools/DictdExamples.h).
#include "tools/DictdExamples.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace tools::dictd {

namespace {

/// UTF-8 of 16-bit codes (a lone surrogate becomes U+FFFD).
std::string Utf8(std::u16string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        // A high surrogate followed by a low one is combined into one code point and both units
        // are consumed; e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
        // four bytes. Any other surrogate unit, paired or not, becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        // The byte count follows the UTF-8 ranges: one byte below 0x80, two below 0x800, three
        // below 0x10000 and four above; U+FFFD lands in the three-byte branch.
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (u >> 18)));
            out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

/// Number of runs of ASCII letters in a text.
int Words(std::u16string_view s) {
    int n = 0;
    bool in = false;
    for (char16_t c : s) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        // A run is counted at its first letter, when the character before was not a letter; e.g.
        // "ice-cream 2x" counts ice, cream and x, so 3. Non-ASCII letters part runs like any other
        // character.
        n += letter && !in;
        in = letter;
    }
    return n;
}

/// A word of ASCII letters only, lower-cased; empty otherwise.
std::string LetterWord(std::u16string_view s) {
    // Any character that is not an ASCII letter makes the whole result empty, so blanks, hyphens
    // and accented letters reject the word; an empty input also gives an empty string.
    std::string w;
    for (char16_t c : s) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c < u'a' || c > u'z')
            return {};
        w.push_back(static_cast<char>(c));
    }
    return w;
}

/// Tab and line breaks do not occur in converted lines; blanks at the ends are dropped.
std::u16string_view Trim(std::u16string_view s) {
    // Only U+0020 blanks are removed, from both ends; the view still points into the caller's
    // text.
    while (!s.empty() && s.front() == u' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

// Joins line l with the kTagContinued lines right after it, keeping l's tag, and reports through
// pieces how many lines it spans (at least 1), so callers step by pieces to reach the next
// paragraph. l must be below lines.size() and pieces must not be null.
dictbuild::TSourceLine WholeLine(const std::vector<dictbuild::TSourceLine>& lines, std::size_t l,
                                 std::size_t* pieces) {
    dictbuild::TSourceLine whole = lines[l];
    std::size_t n = 1;
    // A cut piece of body text keeps the blank that parted it from the next piece.
    while (l + n < lines.size() && lines[l + n].wTag == kTagContinued)
        whole.text += lines[l + n++].text;
    *pieces = n;
    return whole;
}

// Accepts only a text that starts with a brace and whose first braced part holds two or more
// letter runs; e.g. "{take off} ..." gives "take off", while "{take}" or a text not opening with a
// brace gives an empty view. The view points into line.text.
std::u16string_view PhraseOf(const dictbuild::TSourceLine& line) {
    const std::u16string_view t = line.text;
    if (!t.empty() && t.front() == u'{') {
        const std::size_t close = t.find(u'}');
        if (close != std::u16string_view::npos && Words(t.substr(1, close - 1)) >= 2)
            return t.substr(1, close - 1);
    }
    return {};
}

std::u16string_view QuotationOf(const dictbuild::TSourceLine& line) {
    const std::u16string_view t = line.text;
    // rfind takes the last " --", so a dash earlier in the quoted words does not cut it short.
    const std::size_t dash = t.rfind(u" --");
    const bool quoted = t.find(u'"') != std::u16string_view::npos;
    const bool author = dash != std::u16string_view::npos && dash + 3 < t.size() &&
                        t[dash + 3] >= u'A' && t[dash + 3] <= u'Z';
    // Converted text lines, and the example lines that the layout mark-up made of them.
    const bool text =
        line.wTag == kTagText || line.wTag == kTagContinued || line.wTag == kTagExample;
    // The text before the last " --" is the quotation when the line has no double quote, a capital
    // follows the dash, the dash is not at the start, three or more letter runs precede it and the
    // line is body text or an example; e.g. "Fair is foul. --Shak." gives "Fair is foul.".
    if (!quoted && author && text && dash > 0 && Words(t.substr(0, dash)) >= 3)
        return t.substr(0, dash);
    return {};
}

// Reads a leading list of braced words such as "{a}, {b} or {c}", giving a, b and c. The list ends
// at the first character that is not an opening brace, at a brace left unclosed, or at a brace
// nested inside another.
std::vector<std::u16string_view> PhraseWords(std::u16string_view t) {
    std::vector<std::u16string_view> words;
    std::size_t i = 0;
    while (i < t.size() && t[i] == u'{') {
        const std::size_t close = t.find(u'}', i + 1);
        if (close == std::u16string_view::npos ||
            t.substr(i + 1, close - i - 1).find(u'{') != std::u16string_view::npos)
            break;
        words.push_back(t.substr(i + 1, close - i - 1));
        i = close + 1;
        // Passes repeat until none matches, because one pass in table order can miss a separator
        // that comes before an earlier one; ", " needs the comma in one pass and the blank in the
        // next.
        for (bool more = true; more;) {
            more = false;
            for (const std::u16string_view sep : {u" ", u",", u";", u"or ", u"and "})
                if (t.substr(i).rfind(sep, 0) == 0) {
                    i += sep.size();
                    more = true;
                }
        }
    }
    return words;
}

// Points each Latin headword record that is not its entry's own headword at the first line of the
// entry's first phrase paragraph that lists the word; records with no such phrase keep their line.
// It reads kTagPhrase tags, which AddLayoutMarkup sets, so it needs those tags already on the
// lines.
void PointAtPhraseLines(TConverted& converted) {
    // Each entry's phrase words (Latin list form) with their lines, the first line of a word.
    std::vector<std::vector<std::pair<std::string, std::uint16_t>>> phrases(
        converted.source.entries.size());
    std::vector<std::string> own(converted.source.entries.size());
    for (std::size_t e = 0; e < converted.source.entries.size(); ++e) {
        const auto& lines = converted.source.entries[e].lines;
        const std::size_t head = HeadLineOf(converted.source.entries[e]);
        if (head < lines.size()) {
            const std::u16string_view h = lines[head].text;
            // The entry's own word is the head text before the first " \\" (all of it when there
            // is none), brought into the same LatinHeadword form as the records so the comparison
            // below is like with like.
            own[e] = LatinHeadword(Utf8(h.substr(0, std::min(h.size(), h.find(u" \\")))));
        }
        std::size_t pieces = 1;
        // Lines past 0xFFFF are not scanned, so every stored line number fits the 16-bit field.
        for (std::size_t l = 0; l < lines.size() && l <= 0xFFFF; l += pieces) {
            const dictbuild::TSourceLine whole = WholeLine(lines, l, &pieces);
            if (whole.wTag != kTagPhrase)
                continue;
            for (const std::u16string_view w : PhraseWords(whole.text))
                if (const std::string word = LatinHeadword(Utf8(w)); !word.empty())
                    phrases[e].emplace_back(word, static_cast<std::uint16_t>(l));
        }
    }
    for (THeadwordRecord& r : converted.latin) {
        // Records with an entry index out of range are skipped; for the rest the earliest matching
        // phrase in line order wins.
        if (r.entry >= phrases.size() || r.word == own[r.entry])
            continue;
        for (const auto& [word, line] : phrases[r.entry])
            if (word == r.word) {
                r.line = line;
                break;
            }
    }
}

// Takes from each paragraph after an entry's head either its braced phrase (flagged as a phrase),
// or else its quotation ending in an author's name, or else each quoted sentence inside it; a
// paragraph giving a phrase or quotation is not searched further. A record holds the entry index,
// the paragraph's first line, its trimmed UTF-8 text and the paragraph's tag.
std::vector<TExampleRecord> ExtractExamples(const dictbuild::TDictSource& source) {
    std::vector<TExampleRecord> out;
    for (std::size_t e = 0; e < source.entries.size(); ++e) {
        const auto& lines = source.entries[e].lines;
        const std::size_t head = HeadLineOf(source.entries[e]);
        std::size_t pieces = 1;
        // Scanning starts at the head, not at 0, so lines before it are never read and the head's
        // own continued pieces are stepped over with it.
        for (std::size_t l = head; l < lines.size() && l <= 0xFFFF; l += pieces) {
            // A paragraph cut into lines is looked at whole, and its record is its first line;
            // nothing is taken from the head, however many lines it takes.
            const dictbuild::TSourceLine whole = WholeLine(lines, l, &pieces);
            if (l == head)
                continue;
            const std::u16string_view t = whole.text;
            auto add = [&](std::u16string_view text, bool phrase = false) {
                text = Trim(text);
                // Text left with no letter run after trimming gives no record.
                if (Words(text) > 0)
                    out.push_back({static_cast<std::uint32_t>(e), static_cast<std::uint16_t>(l),
                                   Utf8(text), phrase, whole.wTag});
            };
            if (const std::u16string_view phrase = PhraseOf(whole); !phrase.empty()) {
                add(phrase, true);
                continue;
            }
            if (const std::u16string_view quote = QuotationOf(whole); !quote.empty()) {
                add(quote);
                continue;
            }
            // Quoted passages of three words or more.
            for (std::size_t open = t.find(u'"'); open != std::u16string_view::npos;) {
                const std::size_t close = t.find(u'"', open + 1);
                if (close == std::u16string_view::npos)
                    break;
                // A sentence: it starts with a capital and holds no mark-up (stress marks of
                // pronunciations are quotes too).
                const std::u16string_view q = t.substr(open + 1, close - open - 1);
                // Words is tested first, so an empty passage (two adjacent quotes) is rejected
                // before front() is read.
                if (Words(q) >= 3 && q.front() >= u'A' && q.front() <= u'Z' &&
                    q.find_first_of(u"{}\\") == std::u16string_view::npos)
                    add(q);
                // The search resumes after the closing quote, so a closing quote never opens the
                // next pair.
                open = t.find(u'"', close + 1);
            }
        }
    }
    return out;
}

namespace {

enum class EJapanese { None, Kanji, Hiragana, Katakana };

// Classifies a UTF-16 unit by Unicode block: CJK ideographs (main block, Extension A,
// compatibility block) and U+3005, U+3006 as kanji, U+3041 to U+309F as hiragana, U+30A1 to U+30FA
// and U+30FC to U+30FE as katakana. Surrogates fall under None, so characters outside the BMP
// never join a word.
EJapanese JapaneseKind(char16_t c) {
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005 || c == 0x3006)
        return EJapanese::Kanji;
    if (c >= 0x3041 && c <= 0x309F)
        return EJapanese::Hiragana;
    if ((c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FE))
        return EJapanese::Katakana;
    return EJapanese::None;
}

} // namespace

// Splits text into runs of one kind, except that a run made only of kanji so far goes on into
// hiragana; kinds K K H H K give a four-character word and a one-kanji word, while hiragana then
// kanji always split. Any other character ends a run. Words keep the order they first appear in,
// and repeats are dropped.
std::vector<std::u16string> JapaneseWords(std::u16string_view text) {
    std::vector<std::u16string> words;
    std::u16string cur;
    EJapanese first = EJapanese::None, last = EJapanese::None;
    auto end = [&] {
        if (!cur.empty() && std::find(words.begin(), words.end(), cur) == words.end())
            words.push_back(cur);
        cur.clear();
        first = last = EJapanese::None;
    };
    for (char16_t c : text) {
        const EJapanese k = JapaneseKind(c);
        // A word goes on with the same kind, and a kanji stem with the hiragana after it.
        const bool goesOn =
            !cur.empty() && (k == last || (first == EJapanese::Kanji && last == EJapanese::Kanji &&
                                           k == EJapanese::Hiragana));
        if (!goesOn)
            end();
        if (k == EJapanese::None)
            continue;
        if (cur.empty())
            first = k;
        cur.push_back(c);
        last = k;
    }
    end();
    return words;
}

// For an entry whose Latin headword has two or more letter runs, every line after the head is
// read; for another entry with any line starting "(expressions", only the head line is. A record's
// text is the line's distinct Japanese words joined by single blanks, and lines with none give no
// record.
std::vector<TExampleRecord> ExtractJapaneseExamples(const TConverted& converted) {
    const dictbuild::TDictSource& source = converted.source;
    std::set<std::uint32_t> phrases; // entries with a Latin headword of two words or more
    for (const THeadwordRecord& h : converted.latin)
        if (Words(std::u16string(h.word.begin(), h.word.end())) >= 2)
            phrases.insert(h.entry);
    std::vector<TExampleRecord> out;
    auto add = [&](std::size_t e, std::size_t l) {
        std::string text;
        for (const std::u16string& w : JapaneseWords(source.entries[e].lines[l].text))
            text += (text.empty() ? "" : " ") + Utf8(w);
        if (!text.empty())
            out.push_back({static_cast<std::uint32_t>(e), static_cast<std::uint16_t>(l), text});
    };
    for (std::size_t e = 0; e < source.entries.size(); ++e) {
        const auto& lines = source.entries[e].lines;
        const std::size_t head = HeadLineOf(source.entries[e]);
        if (head >= lines.size())
            continue;
        if (phrases.count(static_cast<std::uint32_t>(e))) {
            for (std::size_t l = head + 1; l < lines.size() && l <= 0xFFFF; ++l)
                add(e, l);
        } else if (std::any_of(lines.begin(), lines.end(), [](const dictbuild::TSourceLine& line) {
                       return line.text.rfind(u"(expressions", 0) == 0;
                   })) {
            add(e, head);
        }
    }
    return out;
}

std::string WriteExampleList(const std::vector<TExampleRecord>& records) {
    std::string out;
    for (const TExampleRecord& r : records)
        out += std::to_string(r.entry) + "\t" + std::to_string(r.line) + "\t" + r.text + "\n";
    return out;
}

// With phrases true, keeps the phrase records; otherwise the non-phrase records whose paragraph
// carried kTagExample, such as quotations on lines the layout mark-up made example lines. The
// order is kept.
std::vector<TExampleRecord> PhrasesOrQuotations(const std::vector<TExampleRecord>& records,
                                                bool phrases) {
    std::vector<TExampleRecord> out;
    std::copy_if(records.begin(), records.end(), std::back_inserter(out),
                 [&](const TExampleRecord& r) {
                     return phrases ? r.phrase : !r.phrase && r.tag == kTagExample;
                 });
    return out;
}

std::vector<std::pair<std::string, std::string>>
ExtractInflections(const dictbuild::TDictSource& source) {
    std::set<std::pair<std::string, std::string>> pairs;
    static const std::u16string_view kMarks[] = {u"imp.",    u"p. p.",   u"p. pr.",  u"pl.",
                                                 u"compar.", u"Compar.", u"superl.", u"3d pers."};
    for (const dictbuild::TSourceEntry& entry : source.entries) {
        if (HeadLineOf(entry) >= entry.lines.size())
            continue;
        std::size_t pieces = 1;
        const dictbuild::TSourceLine whole = WholeLine(entry.lines, HeadLineOf(entry), &pieces);
        const std::u16string_view head = whole.text;
        const std::size_t slash = head.find(u" \\");
        if (slash == std::u16string_view::npos)
            continue;
        const std::string base = LetterWord(head.substr(0, slash));
        if (base.empty())
            continue;
        auto braced = [&](std::u16string_view part) {
            for (std::size_t a = part.find(u'{'); a != std::u16string_view::npos;
                 a = part.find(u'{', a + 1)) {
                const std::size_t b = part.find(u'}', a);
                if (b == std::u16string_view::npos)
                    break;
                const std::string form = LetterWord(part.substr(a + 1, b - a - 1));
                if (!form.empty() && form != base)
                    pairs.insert({form, base});
            }
        };
        // Bracketed groups of forms ("[imp. {Took}; p. p. {Taken}]", "[Compar. {Bigger}]"),
        // brackets nested in pronunciations ("(b[i^]g)") taken as part of their group.
        for (std::size_t i = slash; i < head.size(); ++i) {
            if (head[i] != u'[')
                continue;
            std::size_t j = i + 1;
            // Depth counting finds the matching bracket, so "[Compar. (b[i^]g) {Bigger}]" stays
            // one group; with no match the group runs to the end of the head.
            for (int depth = 1; j < head.size() && depth > 0; ++j)
                depth += head[j] == u'[' ? 1 : head[j] == u']' ? -1 : 0;
            const std::u16string_view group = head.substr(i + 1, j - i - 1);
            bool marked = false;
            for (std::u16string_view m : kMarks)
                marked = marked || group.find(m) != std::u16string_view::npos;
            // Only groups holding one of kMarks are read, so other bracketed groups give no forms.
            if (marked)
                braced(group);
            // The loop's ++i then lands just past the group's closing bracket, so inner brackets
            // are never taken as new groups.
            i = j - 1;
        }
        // A plural outside brackets: "n.; pl. {Mice}".
        for (std::size_t p = head.find(u"pl. {"); p != std::u16string_view::npos;
             p = head.find(u"pl. {", p + 1)) {
            // head.substr(p + 4, b - p - 3) spans from the brace at p + 4 through the closing
            // brace at b. The search starts at the head's beginning and can meet a plural inside
            // brackets again; the set absorbs that duplicate.
            const std::size_t b = head.find(u'}', p);
            if (b != std::u16string_view::npos)
                braced(head.substr(p + 4, b - p - 3));
        }
    }
    return {pairs.begin(), pairs.end()};
}

std::string WriteInflectionList(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    // One "form<TAB>base" line per pair, in the given order.
    for (const auto& [inflected, base] : pairs)
        out += inflected + "\t" + base + "\n";
    return out;
}

} // namespace tools::dictd
