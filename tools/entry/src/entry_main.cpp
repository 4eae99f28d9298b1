// vardelin-entry: reads a served unit through the engine (connection,
// transport, unit socket, dictionary load) and shows what the entry layout's
// vocabulary makes of its dictionaries:
//
//   vardelin-entry rules --dict ID
//       the mark-up rule tables the engine read for the dictionary, as the
//       `rules` block of vardelin-dictbuild's source format (so they compare
//       with the block the dictionary was built from);
//   vardelin-entry split --dict ID TEXT
//       the units the dictionary's word splitter makes of TEXT (UTF-8;
//       \uXXXX stands for any 16-bit code, so control codes can be given; in
//       a display-code dictionary a blank is the display space, code 1), one
//       "OFFSET<TAB>LENGTH<TAB>TYPE<TAB>CODES" a line;
//   vardelin-entry split --dict ID --all [--entries N]
//       every line of every entry (or of the first N entries), split: one
//       "ENTRY<TAB>LINE<TAB>TAG<TAB>CODES<TAB>UNITS<TAB>TEXT" a line, CODES the
//       line's length in codes, UNITS "OFFSET,LENGTH,TYPE" items separated by
//       blanks, TEXT the line as above;
//   vardelin-entry walk --dict ID --entry E --line L --kind K [--backward]
//       the tag lines a walk of kind K visits from line L of entry E, one
//       "ENTRY<TAB>LINE<TAB>TAG<TAB>TEXT" a line. A kind with a block domain
//       (2 example, 32 explanation, 16 idiom, 1024 example entry) walks inside
//       the block the line lies in; other kinds (65535 the main text) walk
//       the whole entry.
//
// Exit status: 0 done, 1 no unit, no such dictionary or entry, or the unit was
// lost, 2 a bad command line.
#include "KTCommon/Dictionary.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTSoftException.h"
#include "KTCommon/KTSplitWord.h"
#include "KTCommon/KTTagRule.h"
#include "tools/Cli.h"
#include "tools/RuleSource.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kName = "vardelin-entry";

/// The tables as a rules block of the source format.
tools::dictbuild::TSourceRules SourceOf(const tagTagRuleInfo& t, bool user) {
    tools::dictbuild::TSourceRules r;
    r.present = true;
    r.user = user;
    for (const tagTagRule& rule : t.Rules) {
        tools::dictbuild::TSourceRule s;
        s.wDomain = rule.wDomain;
        s.dwAttr = rule.dwAttr;
        s.bIndent = static_cast<std::uint8_t>(rule.wIndent & 0xFF);
        s.wWrap = rule.wWrapIndent;
        if (!user) {
            s.wReserved = rule.wReserved;
            s.wOverride = rule.wOverride;
            s.wPrefix = rule.wPrefix;
            s.wPostfix = rule.wPostfix;
            s.bFixLen = static_cast<std::uint8_t>(rule.wIndent >> 8);
            s.dwReserved2 = rule.dwReserved;
        }
        r.rules.push_back(s);
    }
    if (user)
        return r; // every other table is fixed
    r.domainMatch = t.DomainMatch;
    r.domainAttr = t.DomainAttr;
    r.overrides = t.Override;
    r.defaultMap = t.DefaultMap;
    for (int i = 0; i < 3; ++i)
        r.listMaps[i] = t.ListMap[i];
    for (std::size_t i = 0; i < t.FontHeight.size(); ++i)
        r.fontMaps.push_back({t.FontHeight[i], t.FontMap[i]});
    r.domainTable = t.DomainTable;
    for (const TConstStrRecord& rec : t.ConstStr) {
        tools::dictbuild::TSourceConstString s;
        s.wFlags = rec[0];
        const int params = CKTTagRule::GetConstStrFlagNo(rec[0]);
        s.params.assign(rec.begin() + 1, rec.begin() + 1 + params);
        if (rec[0] & kt::tagrule::kConstStrHasString)
            for (int k = 1 + params; k < kt::tagrule::kConstStrWords && rec[k]; ++k)
                s.text.push_back(static_cast<char16_t>(rec[k]));
        r.strings.push_back(std::move(s));
    }
    return r;
}

/// A decoded line as UTF-8, control and private codes and the backslash as \uXXXX.
std::string LineText(const WORD* codes) {
    std::u16string plain;
    for (const WORD* p = codes; *p; ++p)
        plain.push_back(static_cast<char16_t>(*p));
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char16_t c = plain[i];
        if (c < 0x20 || c == u'\\' || (c >= 0xD800 && c < 0xF900) || c >= 0xFF00) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04X", static_cast<unsigned>(c));
            out += b;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out += tools::dictbuild::SourceTextOf(std::u16string(1, c));
        }
    }
    return out;
}

struct TOptions {
    unsigned dict = 0;
    unsigned long entry = 0;
    unsigned line = 0;
    unsigned kind = 0xFFFF;
    bool backward = false;
    std::string text;
    bool all = false;
    unsigned long entries = 0;
};

int Rules(CKTTagRule* rule) {
    const bool user = dynamic_cast<CKTUCTagRule*>(rule) != nullptr;
    std::fputs(tools::dictbuild::WriteRuleBlock(SourceOf(rule->Tables(), user)).c_str(), stdout);
    return 0;
}

int Walk(CKTProject* project, CKTTagRule* rule, WORD fileNo, const TOptions& o) {
    CKTDecodeDict* decoder = project->GetDecodeDict();
    const WORD lines = decoder->GetEntryLines(fileNo, static_cast<DWORD>(o.entry));
    if (lines == 0 || lines == 0xFFFF || o.line >= lines) {
        std::fprintf(stderr, "%s: entry %lu has no line %u\n", kName, o.entry, o.line);
        return 1;
    }
    const WORD kind = static_cast<WORD>(o.kind);
    rule->SetActTagListType(0);
    rule->InitTagRule();
    rule->SetEffectDom(rule->GetBgnDomain(kind), rule->GetEndDomain(kind));
    // The domains open at the start line (the line itself included, as a block's first line).
    rule->BuildDomainStack(static_cast<DWORD>(o.entry), static_cast<WORD>(o.line + 1));
    DWORD entry = static_cast<DWORD>(o.entry);
    WORD line = static_cast<WORD>(o.line);
    WORD flag = 0;
    WORD out[kt::dictfile::kLineRoom] = {};
    WORD text[kt::dictfile::kLineRoom] = {};
    for (;;) {
        const WORD tag = o.backward ? rule->GetPrevTagLine(kind, &entry, &line, &flag, out)
                                    : rule->GetNextTagLine(kind, &entry, &line, &flag, out);
        if (tag == 0xFFFF)
            break;
        text[0] = 0;
        decoder->GetAbsLine(fileNo, entry, line, text);
        std::printf("%lu\t%u\t%u\t%s\n", static_cast<unsigned long>(entry), line, tag,
                    LineText(text).c_str());
    }
    return 0;
}

/// UTF-16 units of UTF-8 text (a malformed byte stands for itself).
std::u16string Utf16Of(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        if (i + extra >= s.size() + (extra ? 0 : 1) && extra) {
            out.push_back(b);
            ++i;
            continue;
        }
        std::uint32_t cp = extra ? b & (0x3F >> extra) : b;
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

/// UTF-8 with \uXXXX escapes to 16-bit codes; false on a malformed escape.
bool CodesOf(const std::string& text, bool displaySpace, std::vector<WORD>* out) {
    std::u16string plain;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "\\u") == 0) {
            if (i + 6 > text.size())
                return false;
            const std::string hex = text.substr(i + 2, 4);
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return false;
            out->push_back(static_cast<WORD>(std::stoul(hex, nullptr, 16)));
            i += 6;
            continue;
        }
        std::size_t j = text.find("\\u", i);
        if (j == std::string::npos)
            j = text.size();
        for (char16_t c : Utf16Of(text.substr(i, j - i)))
            out->push_back(displaySpace && c == u' ' ? WORD{1} : static_cast<WORD>(c));
        i = j;
    }
    return true;
}

/// Splits one zero-ended line; the units.
std::vector<tagParseUnitInfo> SplitLine(CKTSplitWord* splitter, WORD* text, WORD dictID) {
    std::size_t length = 0;
    while (text[length])
        ++length;
    std::vector<tagParseUnitInfo> units(length + 1);
    units.resize(splitter->ParseStr(text, units.data(), dictID));
    return units;
}

int Split(CKTProject* project, CKTDictionary* dict, CKTTagRule* rule, WORD fileNo,
          const TOptions& o) {
    CKTSplitWord* splitter = dict->GetSplitWord(static_cast<WORD>(o.dict));
    if (!splitter) {
        std::fprintf(stderr, "%s: dictionary 0x%04X has no word splitter\n", kName, o.dict);
        return 1;
    }
    splitter->GetwwOrderInfo(fileNo);
    if (!o.all) {
        std::vector<WORD> text;
        const bool unicode = project->IsUnicodeFileNo(fileNo) != 0;
        if (!CodesOf(o.text, !unicode, &text)) {
            std::fprintf(stderr, "%s: TEXT has a malformed \\u escape\n", kName);
            return 2;
        }
        text.push_back(0);
        for (const tagParseUnitInfo& u :
             SplitLine(splitter, text.data(), static_cast<WORD>(o.dict))) {
            std::vector<WORD> codes(text.begin() + u.wOffset, text.begin() + u.wOffset + u.wLength);
            codes.push_back(0);
            std::printf("%u\t%u\t%u\t%s\n", u.wOffset, u.wLength, u.bType,
                        LineText(codes.data()).c_str());
        }
        return 0;
    }
    CKTDecodeDict* decoder = project->GetDecodeDict();
    const DWORD total = decoder->GetEntryTotal(fileNo);
    const DWORD last = o.entries && o.entries < total ? static_cast<DWORD>(o.entries) : total;
    std::vector<WORD> text(kt::dictfile::kLineRoom);
    for (DWORD entry = 0; entry < last; ++entry) {
        const WORD lines = decoder->GetEntryLines(fileNo, entry);
        if (lines == 0xFFFF)
            continue;
        for (WORD line = 0; line < lines; ++line) {
            std::fill(text.begin(), text.end(), 0);
            decoder->GetAbsLine(fileNo, entry, line, text.data());
            text.back() = 0;
            std::string units;
            for (const tagParseUnitInfo& u :
                 SplitLine(splitter, text.data(), static_cast<WORD>(o.dict))) {
                char item[32];
                std::snprintf(item, sizeof item, "%s%u,%u,%u", units.empty() ? "" : " ", u.wOffset,
                              u.wLength, u.bType);
                units.append(item);
            }
            std::size_t length = 0;
            while (text[length])
                ++length;
            std::printf("%lu\t%u\t%u\t%zu\t%s\t%s\n", static_cast<unsigned long>(entry), line,
                        rule->Tag_GetTagCode(entry, line), length, units.c_str(),
                        LineText(text.data()).c_str());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Reads a served unit through the engine and shows the mark-up rules and tag-line "
                 "walks of its dictionaries.",
                 kName);
    tools::cli::AddVersion(app);
    app.require_subcommand(1);
    std::string socketDir, product = "QM27";
    TOptions o;
    app.add_option("--socket-dir", socketDir,
                   "Folder of the unit socket (default $VARDELIN_UNIT_DIR, else "
                   "$XDG_RUNTIME_DIR/vardelin, else /tmp/vardelin-<uid>)")
        ->type_name("DIR");
    app.add_option("--product", product,
                   "Product code the unit's version text must start with (default QM27)");
    CLI::App* rules = app.add_subcommand("rules", "Print the rule tables the engine read");
    rules->add_option("--dict", o.dict, "Dictionary ID (0x0101 or 257)")
        ->required()
        ->check(CLI::Range(0u, 0xFFFFu));
    CLI::App* walk = app.add_subcommand("walk", "Print the tag lines a walk visits");
    walk->add_option("--dict", o.dict, "Dictionary ID (0x0101 or 257)")
        ->required()
        ->check(CLI::Range(0u, 0xFFFFu));
    walk->add_option("--entry", o.entry, "Entry number")->required();
    walk->add_option("--line", o.line, "Line to walk from")
        ->required()
        ->check(CLI::Range(0u, 0xFFFEu));
    walk->add_option("--kind", o.kind,
                     "Walk kind: 2 example, 32 explanation, 16 idiom, 1, 1024 example entry, "
                     "65535 the main text (default)")
        ->check(CLI::Range(0u, 0xFFFFu));
    walk->add_flag("--backward", o.backward, "Walk to the previous lines instead");
    CLI::App* split = app.add_subcommand("split", "Print the units the word splitter makes");
    split->add_option("--dict", o.dict, "Dictionary ID (0x0101 or 257)")
        ->required()
        ->check(CLI::Range(0u, 0xFFFFu));
    split->add_option("TEXT", o.text,
                      "Text to split (UTF-8; \\uXXXX for any code; a blank is the display "
                      "space in display-code dictionaries)");
    split->add_flag("--all", o.all, "Split every line of the dictionary instead");
    split->add_option("--entries", o.entries, "With --all: only the first N entries");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (split->parsed() && o.all == !o.text.empty())
        return tools::cli::UsageError(app, "split takes either TEXT or --all");
    if (!socketDir.empty())
        setenv("VARDELIN_UNIT_DIR", socketDir.c_str(), 1);

    CKTProject* project = CKTProject::GetDefaultObject();
    project->EnableAutoTest(); // a short session: no keep-alive thread
    project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
    project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
    if (project->ConnectUSB(product.c_str(), 1) != 1) {
        std::fprintf(
            stderr,
            "%s: no unit answers (is vardelin-unit serving, with the same socket folder?)\n",
            kName);
        return 1;
    }
    int status = 1;
    try {
        if (project->LoadDictionary() != 1) {
            std::fprintf(stderr, "%s: the engine could not load the unit's dictionaries\n", kName);
        } else if (CKTDictionary* dict = project->GetDictionaryByDictID(static_cast<WORD>(o.dict));
                   !dict) {
            std::fprintf(stderr, "%s: the unit has no dictionary 0x%04X\n", kName, o.dict);
        } else if (auto* rule =
                       dynamic_cast<CKTTagRule*>(dict->GetTagRule(static_cast<WORD>(o.dict), 0));
                   !rule) {
            std::fprintf(stderr, "%s: dictionary 0x%04X has no rule object\n", kName, o.dict);
        } else {
            const WORD fileNo = dict->GetDictInfo()->m_FileMapNo;
            status = walk->parsed()    ? Walk(project, rule, fileNo, o)
                     : split->parsed() ? Split(project, dict, rule, fileNo, o)
                                       : Rules(rule);
        }
    } catch (const CKTSoftException& e) {
        std::fprintf(stderr, "%s: the unit was lost while reading (soft exception 0x%08X)\n", kName,
                     static_cast<unsigned>(e.GetCode()));
        status = 1;
    }
    project->DisconnectUSB();
    std::fflush(stdout);
    return status;
}
