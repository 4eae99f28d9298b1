// Fixtures of the entry layout tests: a fixed-width glyph source, a simple
// word splitter (a unit is a run of codes up to and with the spaces after
// it), and a data file of entries built from tag lines on an in-memory unit.
#pragma once

#include "DataFileTestSupport.h"
#include "tools/DictBuilder.h"

#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/KTText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace layouttest {

/// Every code 10 pixels wide, the space (code 1) and the empty space cell 0xEF00 6, the
/// one-pixel cell 0xEF01 1, the rule glyph (29) 8, 'Z' 0; cells 16 high. The widths of the
/// space and the rule glyph can be changed.
class CFixedGlyphs : public IGlyphSource {
public:
    TKTFontUnitInfo* GetFontData(WORD, WORD, DWORD) override { return nullptr; }
    void GetFontInfo(WORD, WORD code, DWORD, int* width, int* height) override {
        *height = 16;
        *width = (code == 1 || code == 0xEF00) ? space
                 : code == 0xEF01        ? 1
                 : code == 29            ? rule
                 : code == 'Z'           ? 0
                                         : 10;
    }
    int space = 6;
    int rule = 8;
};

/// Splits at display spaces: a unit is the codes up to a space and the spaces after them;
/// a picture reference (with the spaces after it) is a unit of its own; a unit holding a
/// reference end code is of type 1. '(' is an opening and ')' a closing character.
class CSpaceSplitter : public CKTSplitWord {
public:
    WORD ParseStr(WORD* text, tagParseUnitInfo* units, WORD) override {
        WORD n = 0;
        int i = 0;
        auto isBgn = [](WORD c) { return c == CC_PIC_BGN || c == KTUnicodeCtrlCode(CC_PIC_BGN); };
        auto isEnd = [](WORD c) { return c == CC_PIC_END || c == KTUnicodeCtrlCode(CC_PIC_END); };
        while (text[i]) {
            const int start = i;
            if (isBgn(text[i])) {
                while (text[i] && !isEnd(text[i]))
                    ++i;
                if (text[i])
                    ++i;
            } else {
                while (text[i] && text[i] != 1 && !isBgn(text[i]))
                    ++i;
            }
            while (text[i] == 1)
                ++i;
            BYTE type = 0;
            for (int k = start; k < i; ++k)
                if (text[k] == CC_JUMP_END || text[k] == CC_EXHEAD_END)
                    type = 1;
            units[n++] = {static_cast<WORD>(start), static_cast<WORD>(i - start), type};
        }
        return n;
    }
    DWORD GetCharType(WORD code, WORD) override {
        return code == '(' ? 0x20 : code == ')' ? 0x10 : 0;
    }
};

/// Tags: 0 change line, 1 dash line, 2 centred line, 3 fixed line, 4 joined line,
/// 5 space line, 6 table line (column 5), 7 a line that continues the screen line,
/// 8 picture line, 9 jump-picture line, 10 a change line with the prefix string "> ",
/// 11 a change line centred by its prefix string (fill mode 2), 12 a right-aligned line,
/// 13 a title line, 14 an attribute line (not laid out).
inline const char kRules[] = "rules\n"
                             "domain 0x3 1\n"
                             "rule 0 0x1\n"
                             "rule 0 0x5\n"
                             "rule 0 0x4000001\n"
                             "rule 0 0x20001\n"
                             "rule 0 0x80000\n"
                             "rule 0 0x9\n"
                             "rule 0 0x800000 indent=5\n"
                             "rule 0 0x100\n"
                             "rule 0 0x11\n"
                             "rule 0 0x80000001\n"
                             "rule 0 0x1 prefix=0\n"
                             "rule 0 0x1 prefix=1\n"
                             "rule 0 0x2000000\n"
                             "rule 0 0x41\n"
                             "rule 0 0x22\n"
                             "string 0x0400 | >\\u0001\n"
                             "string 0x4000 0\n"
                             "map default: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n"
                             "domain-table: 0 0 0 0 0 0\n"
                             "end\n";

/// A code as a source escape.
inline std::string U(WORD code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", code);
    return buf;
}

/// The display hex digits of v, `width` of them, as source escapes.
inline std::string HexDigits(DWORD v, int width) {
    std::string out;
    for (int k = width - 1; k >= 0; --k) {
        const int d = (v >> (4 * k)) & 15;
        out += U(static_cast<WORD>(d < 10 ? 148 + d : 158 + d - 10));
    }
    return out;
}

/// A tag line: its tag and its text, ' ' written as the display space.
struct TLine {
    int tag;
    std::string text;
};

inline std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ')
            out += "\\u0001";
        else
            out += c; // "\\uXXXX" escapes pass through
    }
    return out;
}

/// Picture n is n rows high and 2n pixels wide.
class CPictureSizes : public IKTPictureSizes {
public:
    bool PictureSize(WORD, DWORD number, BYTE, WORD* width, WORD* height) override {
        *width = static_cast<WORD>(2 * number);
        *height = static_cast<WORD>(number);
        return true;
    }
};

/// Answers that its files hold Unicode text (the owner a BuildFile can take).
class CUnicodeOwner : public CKTFileObject {
public:
    int IsUnicodeDictID(WORD) override { return 1; }
};

class CLayoutFixture : public ::testing::Test {
protected:
    static constexpr WORD kDictID = 0x100;

    /// Builds the data file of the entries and opens it, as a file of owner's card.
    void BuildFile(const std::vector<std::vector<TLine>>& entries, CKTFileObject* owner) {
        BuildFile(entries, {}, owner);
    }
    /// Builds the data file of the entries (with ready-made items, such as external images,
    /// put in under their item numbers) and opens it.
    void BuildFile(const std::vector<std::vector<TLine>>& entries,
                   const std::map<int, Bytes>& items = {}, CKTFileObject* owner = nullptr) {
        std::string src = rules;
        for (const auto& e : entries) {
            src += "entry\n";
            for (const auto& l : e)
                src += std::to_string(l.tag) + "|" + Escape(l.text) + "\n";
        }
        tools::dictbuild::TDictSource source;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::ParseDictSource(src, source, error)) << error;
        Bytes file;
        tools::dictbuild::CDictFileBuilder builder(source);
        for (const auto& [item, bytes] : items)
            builder.SetItem(item, bytes);
        ASSERT_TRUE(builder.Build(file, error)) << error;
        // Each file gets a dictionary ID of its own: a file once registered stays.
        dictID = static_cast<WORD>(kDictID + builds++);
        std::string name = std::to_string(dictID);
        name += ".dat";
        no = host.Add(name, file, dictID, kDataFileAttr, owner);
        host.Open();
        rule.ReadTagRuleInfo(no);
    }

    /// Lays entry e out from line `line` in a window of that usable size and font size.
    int Lay(DWORD e, WORD width, WORD height, DWORD font = 1, WORD line = 0) {
        return LayWith(text, e, width, height, font, line);
    }
    /// The same with another text object (a dictionary's own subclass).
    int LayWith(CKTCommText& t, DWORD e, WORD width, WORD height, DWORD font = 1, WORD line = 0) {
        tagEntryInfo entry{};
        entry.wDictID = dictID;
        entry.wIndexKind = 0xFFFF;
        entry.wLineOffset = line;
        entry.wLineOffset2 = 0xFFFF;
        entry.dwSearchNo = entry.dwSearchNo2 = 0xFFFFFFFF;
        entry.dwEntryNo = e;
        t.SetTextParts(&rule, &splitter);
        t.SetPictureSizes(&pictures);
        t.InitText(&entry);
        t.SetTextGeometry(width, height, font);
        return t.Build();
    }

    /// The main list's nodes, head first.
    std::vector<tagTextDataNode*> Nodes() {
        std::vector<tagTextDataNode*> out;
        for (tagTextDataNode* n = text.GetNodeMng()->m_pHead; n; n = n->pNext)
            out.push_back(n);
        return out;
    }

    /// Screen lines of the main list: each one's nodes.
    std::vector<std::vector<tagTextDataNode*>> ScreenLines() {
        std::vector<std::vector<tagTextDataNode*>> out;
        for (tagTextDataNode* n : Nodes()) {
            if ((n->wLinkFlag & TD_LNK_SCR_BEGIN) || out.empty())
                out.emplace_back();
            out.back().push_back(n);
        }
        return out;
    }

    /// Each screen line's codes (as Codes writes them), its nodes joined.
    std::vector<std::string> LineCodes() {
        std::vector<std::string> out;
        for (const auto& line : ScreenLines()) {
            out.emplace_back();
            for (const tagTextDataNode* n : line)
                out.back() += Codes(n);
        }
        return out;
    }

    /// The codes of a node as ASCII ('_' for the space, '#' for other codes below 32).
    static std::string Codes(const tagTextDataNode* n) {
        std::string s;
        for (int i = 0; n->wCodes[i]; ++i) {
            const WORD c = n->wCodes[i];
            s += c == 1 ? '_' : (c >= 32 && c < 127) ? static_cast<char>(c) : '#';
        }
        return s;
    }

    void SetUp() override {
        font = CFontDisplay::GetDefaultObject(host.project);
        previous = font->SetGlyphSource(&glyphs);
    }
    void TearDown() override { font->SetGlyphSource(previous); }

    CDataFileHost host;
    std::string rules = kRules; // the rule block the next BuildFile uses
    WORD no = 0;
    WORD dictID = kDictID;
    int builds = 0;
    CKTTagRule rule{host.project};
    CFixedGlyphs glyphs;
    CSpaceSplitter splitter;
    CPictureSizes pictures;
    CFontDisplay* font = nullptr;
    IGlyphSource* previous = nullptr;
    CKTCommText text{host.project, host.decoder, CFontDisplay::GetDefaultObject(host.project)};
};

} // namespace layouttest
