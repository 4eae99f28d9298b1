// The readable source of the dictionary data file builder: UTF-8 text, one
// statement a line (the format is described in tools/DictBuilder.h).
#include "tools/DictBuilder.h"
#include "tools/SourceWords.h"
#include "tools/UnicodeCodes.h"

#include <charconv>
#include <cstdio>

namespace tools::dictbuild {

namespace {

// Used on every line and field, so blanks around a value never become part of it; TextOut escapes
// blanks at a text's ends so that they survive this.
std::string_view Trim(std::string_view s) {
    return TrimBlanks(s);
}

// Reads a decimal number only (from_chars with no base), after trimming. It is false on empty
// input, a sign, any character left after the digits, a value past 64 bits, or a value above max.
// With max 255, " 42 " gives 42, "42x" stops at 'x' and fails, and "300" fails the range.
bool Number(std::string_view s, std::uint64_t max, std::uint64_t& out) {
    s = Trim(s);
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && out <= max;
}

// s is taken by reference, so each call moves the caller's view past the word it returns; the
// loops below stop when it returns an empty view.
std::string_view Word(std::string_view& s) {
    return NextWord(s);
}

/// Strict UTF-8 to 16-bit codes, with "\\" and "\uXXXX"; false on malformed input. With
/// `unicode`, the characters written (a "\\" among them, not the \uXXXX codes) take the
/// display codes it gives them.
bool Codes(std::string_view s, std::u16string& out, std::string& why,
           CUnicodeCodes* unicode = nullptr) {
    // Every character written literally, a "\\\\" pair included, comes through here. Without a
    // table it is appended as UTF-16. With a table, the table chooses its code, and a refusal
    // fails the whole text.
    const auto character = [&](std::uint32_t cp) {
        if (!unicode) {
            AppendUtf16(out, cp);
            return true;
        }
        if (unicode->Append(cp, out))
            return true;
        why = "more characters to move off their own codes than codes 0xD800-0xDFFF";
        return false;
    };
    // Reset so that the result holds only this text's codes.
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            // A doubled backslash stands for one backslash character.
            if (i + 1 < s.size() && s[i + 1] == '\\') {
                if (!character('\\'))
                    return false;
                i += 2;
                continue;
            }
            std::uint64_t v = 0;
            if (i + 6 > s.size() || s[i + 1] != 'u') {
                why = "a backslash must start \\\\ or \\uXXXX";
                return false;
            }
            const auto [end, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 6, v, 16);
            if (ec != std::errc() || end != s.data() + i + 6) {
                why = "\\u needs four hexadecimal digits";
                return false;
            }
            // The escaped value is pushed as one 16-bit code, without the display-code table or
            // the surrogate check; this is how TextOut's escaped lone surrogates and control codes
            // read back unchanged.
            out.push_back(static_cast<char16_t>(v));
            i += 6;
            continue;
        }
        std::uint32_t cp;
        int extra;
        // The lead byte fixes how many continuation bytes follow and gives its own payload bits:
        // 0xxxxxxx none, 110xxxxx one, 1110xxxx two, 11110xxx three. A stray continuation byte
        // 10xxxxxx, or a lead byte 0xF8-0xFF, falls to the else branch.
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            why = "not UTF-8";
            return false;
        }
        // The last continuation byte sits at i + extra, so it must lie inside s.
        if (i + extra >= s.size()) { // the sequence is cut off
            why = "not UTF-8";
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                why = "not UTF-8";
                return false;
            }
            // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (t & 0x3F);
        }
        // Rejects three kinds of value. Overlong forms fail, such as C0 80, which decodes to 0,
        // below the two-byte minimum 0x80. Values past 0x10FFFF fail, which is where lead bytes
        // F5-F7 always land. UTF-16 surrogate values fail too.
        static const std::uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            why = "not UTF-8";
            return false;
        }
        if (!character(cp))
            return false;
        i += 1 + extra;
    }
    return true;
}

/// "TAG|TEXT".
bool TaggedLine(std::string_view s, TSourceLine& line, std::string& why, CUnicodeCodes* unicode) {
    // The tag is everything before the first '|' and must be 0-65534. The text is everything after
    // it, '|' characters included, and it keeps any blanks right after the bar, since only the
    // whole line is trimmed.
    s = Trim(s);
    const std::size_t bar = s.find('|');
    std::uint64_t tag = 0;
    if (bar == std::string_view::npos || !Number(s.substr(0, bar), 0xFFFE, tag)) {
        why = "a line is TAG|TEXT with a tag code 0-65534";
        return false;
    }
    line.wTag = static_cast<std::uint16_t>(tag);
    return Codes(s.substr(bar + 1), line.text, why, unicode);
}

} // namespace

bool ParseDictSource(std::string_view text, TDictSource& out, std::string& error,
                     CUnicodeCodes* unicode) {
    // out is reset first, so nothing from an earlier call survives; a failure returns with the
    // statements read so far still in out.
    out = TDictSource{};
    std::size_t lineNo = 0;
    std::string why;
    bool inEntry = false;
    bool inRules = false;
    // lineNo counts every physical line, blank lines, comments and picture rows included, so
    // messages name the file's own line.
    auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(lineNo) + ": " + message;
        return false;
    };
    // A UTF-8 byte order mark at the very start is skipped.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        // A last line with no newline is still read; the loop ends once text is empty.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        std::string_view rest = Trim(raw);
        if (rest.empty() || rest.front() == '#')
            continue;
        // The keyword is read from a copy, so rest still holds the whole line for rule statements
        // and tagged lines, while probe holds what follows the keyword.
        std::string_view probe = rest;
        const std::string_view keyword = Word(probe);
        // Inside a rules block, each line other than "end" is a rule statement; keywords such as
        // "entry" are not recognized until the block ends.
        if (inRules) {
            if (keyword == "end")
                inRules = false;
            else if (!ParseRuleStatement(rest, out.rules, why))
                return fail(why);
            continue;
        }
        // Only one rules block is allowed. A bare "rules" leaves user false, "rules user" sets it,
        // and any other word after "rules" fails.
        if (keyword == "rules") {
            const std::string_view form = Trim(probe);
            if (out.rules.present || (!form.empty() && form != "user"))
                return fail("one 'rules' or 'rules user' block");
            out.rules.present = true;
            out.rules.user = !form.empty();
            inRules = true;
        } else if (keyword == "scheme") {
            const std::string_view name = Trim(probe);
            // The values 0, 1 and 2 match the kSchemes names that WriteDictSource prints.
            if (name == "plain")
                out.bScheme = 0;
            else if (name == "segment")
                out.bScheme = 1;
            else if (name == "step")
                out.bScheme = 2;
            else
                return fail("scheme is plain, segment or step");
        } else if (keyword == "words-per-group") {
            std::uint64_t n = 0;
            // Zero is refused along with anything above 255.
            if (!Number(probe, 255, n) || n == 0)
                return fail("words-per-group is 1-255");
            out.bWordsPerGroup = static_cast<std::uint8_t>(n);
        } else if (keyword == "library") {
            // N is read up to the first ':' and must be 1-16. Each tag after it maps to N, and a
            // tag listed again, on this or a later line, takes the last library given.
            const std::size_t colon = probe.find(':');
            std::uint64_t library = 0;
            if (colon == std::string_view::npos || !Number(probe.substr(0, colon), 16, library) ||
                library == 0)
                return fail("library is 'library N: TAG ...' with N 1-16");
            std::string_view tags = probe.substr(colon + 1);
            for (std::string_view w = Word(tags); !w.empty(); w = Word(tags)) {
                std::uint64_t tag = 0;
                if (!Number(w, 299, tag))
                    return fail("a library's tag codes are 0-299");
                out.tagLibrary[static_cast<std::uint16_t>(tag)] = static_cast<int>(library);
            }
        } else if (keyword == "url") {
            std::u16string url;
            // Unlike entry and patch text, a url gets no display-code table, so its characters
            // keep their own codes.
            if (!Codes(Trim(probe), url, why))
                return fail(why);
            out.urls.push_back(std::move(url));
        } else if (keyword == "entry") {
            // Opens a new empty entry; the tagged lines that follow go to it until the next
            // "entry".
            out.entries.emplace_back();
            inEntry = true;
        } else if (keyword == "patch") {
            TSourcePatch patch;
            std::uint64_t entry = 0, line = 0;
            if (!Number(Word(probe), 0xFFFFFFFE, entry) || !Number(Word(probe), 0xFFFF, line))
                return fail("patch is 'patch ENTRY LINE TAG|TEXT'");
            patch.dwEntry = static_cast<std::uint32_t>(entry);
            patch.wLine = static_cast<std::uint16_t>(line);
            if (!TaggedLine(probe, patch.line, why, unicode))
                return fail(why);
            out.patches.push_back(std::move(patch));
        } else if (keyword == "picture") {
            TSourcePicture picture;
            std::uint64_t w = 0, h = 0;
            if (!Number(Word(probe), 0xFFFF, w) || !Number(Word(probe), 0xFFFF, h) || w == 0 ||
                h == 0)
                return fail("picture is 'picture WIDTH HEIGHT' (1-65535 each)");
            picture.wWidth = static_cast<std::uint16_t>(w);
            picture.wHeight = static_cast<std::uint16_t>(h);
            // Rows are packed 8 pixels a byte, the leftmost pixel in the top bit, and each row is
            // padded to whole bytes. Width 10 gives 2 bytes a row, and x = 9 sets bit 0x40 of the
            // row's second byte.
            const std::size_t rowBytes = (w + 7) / 8;
            picture.rows.assign(rowBytes * h, 0);
            // The HEIGHT lines after the statement are read straight from text as rows. Blank and
            // '#' lines are not skipped here, so comments cannot sit between rows.
            for (std::uint64_t y = 0; y < h; ++y) {
                if (text.empty())
                    return fail("the picture has fewer rows than its height");
                const std::size_t end = text.find('\n');
                const std::string_view row = Trim(text.substr(0, end));
                text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
                ++lineNo;
                if (row.size() != w || row.find_first_not_of("#.") != std::string_view::npos)
                    return fail("a picture row is WIDTH characters of '#' and '.'");
                for (std::size_t x = 0; x < w; ++x)
                    if (row[x] == '#')
                        picture.rows[y * rowBytes + x / 8] |=
                            static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            out.pictures.push_back(std::move(picture));
        } else if (!keyword.empty() && keyword.front() >= '0' && keyword.front() <= '9') {
            if (!inEntry)
                return fail("a tagged line comes after 'entry'");
            TSourceLine line;
            if (!TaggedLine(rest, line, why, unicode))
                return fail(why);
            out.entries.back().lines.push_back(std::move(line));
        } else {
            return fail("unknown statement '" + std::string(keyword) + "'");
        }
    }
    // Reaching the end inside a rules block fails, so a block without "end" cannot take in the
    // rest of the file.
    if (inRules)
        return fail("the rules block has no 'end'");
    return true;
}

namespace {

/// TEXT as the parser reads it back: UTF-8, with \\, and \uXXXX for control codes, lone
/// surrogates and blanks at either end.
std::string TextOut(const std::u16string& text) {
    std::string out;
    // Writes a code as four upper-case hex digits, the form Codes reads back.
    auto escape = [&out](char16_t c) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
        out += buffer;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool edge = i == 0 || i + 1 == text.size();
        // A backslash is doubled so that it is not read as the start of an escape.
        if (c == u'\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F || ((c == u' ' || c == u'\t') && edge)) {
            escape(c);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            const std::uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            escape(c);
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // The remaining codes, 0x800-0xFFFF without surrogates, take three bytes.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

// Plain conversion, with no display-code table.
bool SourceTextCodes(std::string_view text, std::u16string& out, std::string& why) {
    return Codes(text, out, why);
}
std::string SourceTextOf(const std::u16string& codes) {
    return TextOut(codes);
}

// Statements are written in one fixed order, each group in its stored order. Parsing the output
// therefore gives back the urls, entries, patches and pictures in the same order.
std::string WriteDictSource(const TDictSource& source) {
    static const char* const kSchemes[] = {"plain", "segment", "step"};
    std::string out = "# dictionary source (vardelin-dictbuild)\n";
    // The % 3 keeps the index inside kSchemes for any stored value.
    out += std::string("scheme ") + kSchemes[source.bScheme % 3] + "\n";
    out += "words-per-group " + std::to_string(source.bWordsPerGroup) + "\n";
    // Tags are regrouped by library, so each library gets one "library N:" line. The lines come in
    // ascending library order, each listing its tags in tagLibrary's iteration order.
    std::map<int, std::string> libraries;
    for (const auto& [tag, library] : source.tagLibrary)
        libraries[library] += " " + std::to_string(tag);
    for (const auto& [library, tags] : libraries)
        out += "library " + std::to_string(library) + ":" + tags + "\n";
    out += WriteRuleBlock(source.rules);
    for (const std::u16string& url : source.urls)
        out += "url " + TextOut(url) + "\n";
    for (const TSourceEntry& entry : source.entries) {
        out += "entry\n";
        for (const TSourceLine& line : entry.lines)
            out += std::to_string(line.wTag) + "|" + TextOut(line.text) + "\n";
    }
    for (const TSourcePatch& patch : source.patches)
        out += "patch " + std::to_string(patch.dwEntry) + " " + std::to_string(patch.wLine) + " " +
               std::to_string(patch.line.wTag) + "|" + TextOut(patch.line.text) + "\n";
    for (const TSourcePicture& picture : source.pictures) {
        out += "picture " + std::to_string(picture.wWidth) + " " + std::to_string(picture.wHeight) +
               "\n";
        // Same row layout as the parser: row y starts at byte y * rowBytes, and pixel x is bit
        // 0x80 >> (x % 8) of byte x / 8 in it.
        const std::size_t rowBytes = (picture.wWidth + 7) / 8;
        for (std::size_t y = 0; y < picture.wHeight; ++y) {
            for (std::size_t x = 0; x < picture.wWidth; ++x)
                out += (picture.rows[y * rowBytes + x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
            out += "\n";
        }
    }
    return out;
}

} // namespace tools::dictbuild
