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
//   vardelin-entry list --dict ID --input TEXT [--page N] [--png FILE]
//       the result list of a search for TEXT (entry_list.cpp).
//   vardelin-entry layout --dict ID (--entry E | --headword W) [--line L] [--width X] [--height Y]
//   [--font N] [--flags F] [--window T]
//       lays entry E (or the first entry headed by W in the list a search for W gives,
//       else its best line) out from line L in a window of that usable size and font size (the
//       dictionary's text object; F the flags of the entry's record; T the text type of a
//       pop-up window to lay out in, 1 the idiom pop-up) and prints its screen lines as laid out,
//       one "ROW<TAB>X<TAB>WIDTH<TAB>LINKS<TAB>APPENDS<TAB>TEXT" a line: the x of the line's first
//       node, the widths of its nodes added, the link and append flags of each node (hex,
//       joined by ','), and its codes (the display space as ' ', other control and private
//       codes as \uXXXX). Rows of the window are numbered from 0; lines laid out below
//       the window are numbered on with a '+' in front. With --nodes, one line a node
//       instead: "ROW<TAB>Y<TAB>X<TAB>WIDTH<TAB>LINK<TAB>APPEND<TAB>REFER<TAB>TEXT", Y and X
//       the window point of the node's top left corner (as `hit` takes it) and REFER the
//       reference type of its text.
//   vardelin-entry hit --dict ID (--entry E | --headword W) [...] --x X --y Y
//       lays the entry out as `layout` does and prints the reference under the window
//       point: "type N", then one "DICT<TAB>ENTRY<TAB>LINE" a line for its targets.
//   vardelin-entry render --dict ID (--entry E | --headword W) [...] [--png FILE] [--scroll
//   STEP...]
//       lays the entry out as `layout` does and draws it through the text view model on a
//       canvas of the window's size; each step (down, up, pagedown, pageup, font=N) prints
//       "STEP<TAB>RESULT<TAB>same|differs", whether the canvas equals a full redraw of the
//       state reached (entry_render.cpp). Exit status 1 when one differs.
//   vardelin-entry select --dict ID (--entry E | --headword W) [...] --from X1,Y1 --to X2,Y2 [--png
//   FILE]
//       draws the entry as `render` does, presses at the first window point, drags to and
//       releases at the second through the text view model, and prints the copy text (UTF-8,
//       line breaks as CR LF, exactly as the program would copy it; nothing without a
//       selection). The PNG shows the highlight.
//
// Exit status: 0 done, 1 no unit, no such dictionary or entry, or the unit was
// lost, 2 a bad command line.
#include "customdict/CustomDictionary.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTSoftException.h"
#include "KTCommon/KTSplitWord.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/KTText.h"
#include "cli/Cli.h"
#include "cli/FileIo.h"
#include "tools/RuleSource.h"
#include "tools/SourceWords.h"

#include "entry_list.h"
#include "entry_render.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

} // namespace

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

namespace {

struct TOptions {
    unsigned dict = 0;
    unsigned long entry = 0;
    unsigned line = 0;
    unsigned kind = 0xFFFF;
    bool backward = false;
    bool nodes = false;
    unsigned width = 240;
    unsigned height = 400;
    unsigned font = 1;
    unsigned flags = 0;
    unsigned window = 0;
    unsigned x = 0;
    unsigned y = 0;
    std::string text;
    std::string headword;
    bool all = false;
    unsigned long entries = 0;
};

bool IsPictureBegin(WORD c) {
    return c == CC_PIC_BGN || c == KTUnicodeCtrlCode(CC_PIC_BGN);
}

/// A node's codes as text for the layout listing: code 1 as ' '; picture bands as their
/// records.
std::string NodeText(const tagTextDataNode* n) {
    if (n->wAppendFlag & TD_APP_PICTURE) {
        TBmpNodeInfo info{};
        std::memcpy(&info, n->wCodes, sizeof info);
        return "[picture " + std::to_string(info.dwNumber) + " rows " +
               std::to_string(info.wBandTop) + "-" + std::to_string(info.wBandBottom) + "]";
    }
    if ((n->wAppendFlag & TD_APP_BAND) && IsPictureBegin(n->wCodes[0])) {
        // In-line band records (6 codes each; the picture number may be 0).
        std::string out;
        for (int r = 0; r + 6 <= std::min<int>(n->wEndOffset, KT_NODE_MAX_CODES) &&
                        IsPictureBegin(n->wCodes[r]);
             r += 6)
            out += "[in-line picture " + std::to_string(n->wCodes[r + 1]) + " band " +
                   std::to_string(n->wCodes[r + 2]) + " x " + std::to_string(n->wCodes[r + 3]) +
                   " offset " + std::to_string(n->wCodes[r + 4]) + "]";
        return out;
    }
    WORD codes[KT_NODE_CODES] = {};
    int k = 0;
    for (; k < KT_NODE_MAX_CODES && n->wCodes[k]; ++k)
        codes[k] = n->wCodes[k] == 1 ? 0x20 : n->wCodes[k];
    codes[k] = 0;
    return LineText(codes);
}

/// The text object the dictionary lays its main text out with (the program's own class for
/// its custom dictionaries).
std::unique_ptr<CKTCommText> TextOf(CKTProject* project, unsigned dict) {
    std::unique_ptr<CKTCommText> text(NewCustomCommText(project, static_cast<WORD>(dict)));
    if (!text)
        text = std::make_unique<CKTCommText>(project);
    return text;
}

/// Lays the entry out as the options say; 0, or 1 when nothing could be laid out.
int LayOut(CKTCommText& text, const TOptions& o) {
    tagEntryInfo entry{};
    entry.wDictID = static_cast<WORD>(o.dict);
    entry.wIndexKind = 0xFFFF;
    entry.wLineOffset = static_cast<WORD>(o.line);
    entry.wLineOffset2 = 0xFFFF;
    entry.dwSearchNo = entry.dwSearchNo2 = 0xFFFFFFFF;
    entry.dwEntryNo = static_cast<DWORD>(o.entry);
    entry.dwFlags = o.flags;
    text.InitText(&entry);
    text.SetTextGeometry(static_cast<WORD>(o.width), static_cast<WORD>(o.height), o.font);
    if (text.Build() != 0) {
        std::fprintf(stderr, "%s: entry %lu has nothing to lay out from line %u\n", kName, o.entry,
                     o.line);
        return 1;
    }
    return 0;
}

int Layout(CKTProject* project, const TOptions& o) {
    if (o.window != 0 &&
        project->CreatePopWindow(static_cast<WORD>(o.dict), static_cast<BYTE>(o.window)) != 1) {
        std::fprintf(stderr, "%s: no pop-up window of dictionary 0x%04X\n", kName, o.dict);
        return 1;
    }
    std::unique_ptr<CKTCommText> own = TextOf(project, o.dict);
    CKTCommText& text = *own;
    if (LayOut(text, o) != 0)
        return 1;
    CKTNodeMng* mng = text.GetNodeMng();
    int row = 0;
    bool below = false;
    auto print = [&](tagTextDataNode* first, tagTextDataNode* stop) {
        long width = 0;
        std::string links, appends, body;
        char buf[16];
        for (tagTextDataNode* n = first; n && n != stop; n = n->pNext) {
            width += n->wWidth;
            std::snprintf(buf, sizeof buf, "%s%04X", links.empty() ? "" : ",", n->wLinkFlag);
            links += buf;
            std::snprintf(buf, sizeof buf, "%s%04X", appends.empty() ? "" : ",", n->wAppendFlag);
            appends += buf;
            body += NodeText(n);
        }
        if (!o.nodes)
            std::printf("%s%d\t%u\t%ld\t%s\t%s\t%s\n", below ? "+" : "", row, first->wX, width,
                        links.c_str(), appends.c_str(), body.c_str());
        const unsigned y = text.GetYOrigin() + static_cast<unsigned>(row) * text.GetLineHeightPx();
        for (tagTextDataNode* n = first; o.nodes && n && n != stop; n = n->pNext)
            std::printf("%s%d\t%u\t%u\t%u\t%04X\t%04X\t%u\t%s\n", below ? "+" : "", row, y,
                        text.GetXOrigin() + n->wX, n->wWidth, n->wLinkFlag, n->wAppendFlag,
                        n->wReferType, NodeText(n).c_str());
        ++row;
    };
    for (int i = 0; i < text.GetTitleLines(); ++i)
        print(mng->m_pScrLine[i],
              i + 1 < text.GetTitleLines() ? mng->m_pScrLine[i + 1] : mng->m_pTitleLast->pNext);
    for (tagTextDataNode* n = mng->m_pScrFirst; n;) {
        tagTextDataNode* next = n->pNext;
        while (next && !(next->wLinkFlag & TD_LNK_SCR_BEGIN))
            next = next->pNext;
        print(n, next);
        for (tagTextDataNode* k = n; k && k != next; k = k->pNext)
            if (k == mng->m_pScrLast)
                below = true;
        n = next;
    }
    return 0;
}

int Hit(CKTProject* project, const TOptions& o) {
    std::unique_ptr<CKTCommText> own = TextOf(project, o.dict);
    CKTCommText& text = *own;
    if (LayOut(text, o) != 0)
        return 1;
    const tagPoint point{static_cast<WORD>(o.x), static_cast<WORD>(o.y)};
    text.IsReferArea(point);
    TKTReferInfo info{};
    const BYTE type = text.GetReferInfo(point, &info);
    std::printf("type %u\n", type);
    for (WORD i = 0; type != 0 && info.pEntry && i < info.wCount; ++i)
        std::printf("0x%04X\t%lu\t%u\n", info.pEntry[i].wDictID,
                    static_cast<unsigned long>(info.pEntry[i].dwEntryNo),
                    info.pEntry[i].wLineOffset);
    return 0;
}

/// Lays the entry out and hands it to a drawing command (render or select) in the window's
/// size.
int Drawn(CKTProject* project, WORD fileNo, const TOptions& o, TRenderOptions r,
          int (*command)(CKTProject*, CKTCommText&, unsigned short, const TRenderOptions&)) {
    std::unique_ptr<CKTCommText> own = TextOf(project, o.dict);
    CKTCommText& text = *own;
    if (LayOut(text, o) != 0)
        return 1;
    r.width = o.width;
    r.height = o.height;
    return command(project, text, fileNo, r);
}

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

} // namespace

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
        tools::dictbuild::AppendUtf16(out, cp);
    }
    return out;
}

namespace {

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
    tools::cli::CApp app(
        "Reads a served unit through the engine and shows the mark-up rules, tag-line "
        "walks and laid-out entries of its dictionaries.",
        kName);
    tools::cli::AddVersion(app);
    app.RequireSubcommand(1);
    std::string socketDir, product = "QM27";
    TOptions o;
    app.Option("--socket-dir", socketDir,
               "Folder of the unit socket (default $VARDELIN_UNIT_DIR, else "
               "$XDG_RUNTIME_DIR/vardelin, else /tmp/vardelin-<uid>)")
        .TypeName("DIR");
    app.Option("--product", product,
               "Product code the unit's version text must start with (default QM27)");
    tools::cli::CApp* rules = &app.Subcommand("rules", "Print the rule tables the engine read");
    rules->Option("--dict", o.dict, "Dictionary ID (0x0101 or 257)").Required().Range(0u, 0xFFFFu);
    tools::cli::CApp* walk = &app.Subcommand("walk", "Print the tag lines a walk visits");
    walk->Option("--dict", o.dict, "Dictionary ID (0x0101 or 257)").Required().Range(0u, 0xFFFFu);
    walk->Option("--entry", o.entry, "Entry number").Required();
    walk->Option("--line", o.line, "Line to walk from").Required().Range(0u, 0xFFFEu);
    walk->Option("--kind", o.kind,
                 "Walk kind: 2 example, 32 explanation, 16 idiom, 1, 1024 example entry, "
                 "65535 the main text (default)")
        .Range(0u, 0xFFFFu);
    walk->Flag("--backward", o.backward, "Walk to the previous lines instead");
    TListOptions listOptions;
    tools::cli::CApp* list = &app.Subcommand("list", "Print the result list of a search");
    list->Option("--dict", listOptions.dict, "Dictionary ID (0x0101 or 257)")
        .Required()
        .Range(0u, 0xFFFFu);
    list->Option("--input", listOptions.input, "Text to search (UTF-8)").Required();
    list->Option("--page", listOptions.page, "Lines of a page (default 10)").Range(1, 100);
    list->Option("--png", listOptions.png, "Write the drawn page to this PNG file")
        .TypeName("FILE");
    tools::cli::CApp* layout =
        &app.Subcommand("layout", "Print the screen lines of a laid-out entry");
    tools::cli::CApp* hit = &app.Subcommand("hit", "Print the reference under a point of an entry");
    tools::cli::CApp* render =
        &app.Subcommand("render", "Draw a laid-out entry through the text view");
    TRenderOptions renderOptions;
    render->Option("--png", renderOptions.png, "Write the drawn window to this PNG file")
        .TypeName("FILE");
    render
        ->Option("--scroll", renderOptions.steps,
                 "Steps after the first drawing: down, up, pagedown, pageup, font=N")
        .TypeName("STEP...");
    tools::cli::CApp* select = &app.Subcommand(
        "select", "Select between two points of a drawn entry and print the copy text");
    select->Option("--from", renderOptions.from, "Window point pressed").Required().TypeName("X,Y");
    select->Option("--to", renderOptions.to, "Window point dragged to and released")
        .Required()
        .TypeName("X,Y");
    select->Option("--png", renderOptions.png, "Write the drawn window to this PNG file")
        .TypeName("FILE");
    bool entryGiven = false;
    for (tools::cli::CApp* sub : {layout, hit, render, select}) {
        sub->Option("--dict", o.dict, "Dictionary ID (0x0101 or 257)")
            .Required()
            .Range(0u, 0xFFFFu);
        tools::cli::COption entry =
            sub->Option("--entry", o.entry, "Entry number").Each([&](const std::string&) {
                entryGiven = true;
            });
        sub->Option("--headword", o.headword,
                    "Headword to search for: lays out the entry the search finds first")
            .Excludes(entry);
        sub->Option("--line", o.line, "Line to lay out from (default 0)").Range(0u, 0xFFFEu);
        sub->Option("--width", o.width, "Usable width in pixels (default 240)").Range(0u, 0xFFFFu);
        sub->Option("--height", o.height, "Usable height in pixels (default 400)")
            .Range(0u, 0xFFFFu);
        sub->Option("--font", o.font, "Font size index 0-5 (default 1)").Range(0u, 5u);
        sub->Option("--flags", o.flags,
                    "Flags of the entry's record (0x2000 reached as an example, 0x200000 "
                    "shown as idiom text; default 0)");
    }
    layout->Flag("--nodes", o.nodes, "Print one line a node, with its window point");
    layout
        ->Option("--window", o.window,
                 "Text type of the pop-up window to lay out in (1 idiom, 2 example, 3 "
                 "explanation; default 0, the main text)")
        .Range(0u, 9u);
    hit->Option("--x", o.x, "Window x of the point").Required().Range(0u, 0xFFFFu);
    hit->Option("--y", o.y, "Window y of the point").Required().Range(0u, 0xFFFFu);
    tools::cli::CApp* split = &app.Subcommand("split", "Print the units the word splitter makes");
    split->Option("--dict", o.dict, "Dictionary ID (0x0101 or 257)").Required().Range(0u, 0xFFFFu);
    split->Option("TEXT", o.text,
                  "Text to split (UTF-8; \\uXXXX for any code; a blank is the display "
                  "space in display-code dictionaries)");
    split->Flag("--all", o.all, "Split every line of the dictionary instead");
    split->Option("--entries", o.entries, "With --all: only the first N entries");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (split->Parsed() && o.all == !o.text.empty())
        return tools::cli::UsageError(app, "split takes either TEXT or --all");
    const bool laidOut = layout->Parsed() || hit->Parsed() || render->Parsed() || select->Parsed();
    if (laidOut && !entryGiven && o.headword.empty())
        return tools::cli::UsageError(app,
                                      "layout, hit, render and select take --entry or --headword");
    // The picture's place is checked before the unit is read, so a path that cannot take it
    // ends the run with the system's reason before anything is printed.
    for (const std::string* png : {&listOptions.png, &renderOptions.png})
        if (std::string why; !png->empty() && !tools::files::CheckOutputFile(*png, why))
            return tools::files::FileError(kName, *png, why);
    if (!socketDir.empty())
        setenv("VARDELIN_UNIT_DIR", socketDir.c_str(), 1);

    CKTProject* project = CKTProject::GetDefaultObject();
    project->EnableAutoTest(); // a short session: no keep-alive thread
    project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
    project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
    project->LoadCustomDictTbl(CustomDictFactoryTable()); // as the program hands it over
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
        } else if (list->Parsed()) {
            status = ListCommand(project, listOptions);
        } else if (CKTDictionary* dict = project->GetDictionaryByDictID(static_cast<WORD>(o.dict));
                   !dict) {
            std::fprintf(stderr, "%s: the unit has no dictionary 0x%04X\n", kName, o.dict);
        } else if (auto* rule =
                       dynamic_cast<CKTTagRule*>(dict->GetTagRule(static_cast<WORD>(o.dict), 0));
                   !rule) {
            std::fprintf(stderr, "%s: dictionary 0x%04X has no rule object\n", kName, o.dict);
        } else {
            const WORD fileNo = dict->GetDictInfo()->m_FileMapNo;
            if (laidOut && !o.headword.empty() &&
                !EntryOfHeadword(project, o.dict, o.headword, &o.entry))
                status = 1;
            else
                status =
                    walk->Parsed()     ? Walk(project, rule, fileNo, o)
                    : split->Parsed()  ? Split(project, dict, rule, fileNo, o)
                    : layout->Parsed() ? Layout(project, o)
                    : hit->Parsed()    ? Hit(project, o)
                    : render->Parsed() ? Drawn(project, fileNo, o, renderOptions, RenderCommand)
                    : select->Parsed() ? Drawn(project, fileNo, o, renderOptions, SelectCommand)
                                       : Rules(rule);
        }
    } catch (const CKTSoftException& e) {
        if (!project->GetConfigFault().empty())
            std::fprintf(stderr, "%s: the unit's configuration is damaged: %s\n", kName,
                         project->GetConfigFault().c_str());
        else
            std::fprintf(stderr, "%s: the unit was lost while reading (soft exception 0x%08X)\n",
                         kName, static_cast<unsigned>(e.GetCode()));
        status = 1;
    }
    project->DisconnectUSB();
    std::fflush(stdout);
    return status;
}
