// What the text view draws and what a selection copies, against the laid-out codes, over the
// demo unit in this process: every entry of English-Japanese and of Japanese-English (in four
// test cases of consecutive entries, which a parallel ctest run spreads) and a GCIDE sample
// (every 25th entry, with web-address lines and colour marks among them and multi-jump lists
// everywhere, and the entries of the headwords shown with pictures), each at two widths in a
// window of nine lines, page by page:
// - the glyphs the full redraw draws (the canvas's glyph hook), line by line, are the
//   laid-out codes of that line, spaces aside: none dropped, doubled or out of place;
// - the copy of every body line of the page is the laid-out text: hidden addresses, sound
//   and URL digits, colour marks and pictures left out, a line break after each tag line,
//   each code its own character (the demo's display codes are Unicode units; a code the
//   fonts' tables do not map may be the geta mark only below 0x3000, among the surrogate
//   halves and icons, or from 0xFF00 up);
// - a line and a page scroll down, then a line and a page up, each leave the canvas what a full
//   redraw of the state draws.
// The oracle walks the nodes on its own, from the code forms alone. Every entry is drawn with
// quick stand-in glyphs (the checks hold for any glyph widths, and the outline font would take
// too long for all of them); a tenth of the GCIDE sample and its pictured entries with the
// unit's fonts as well.
#include "DemoUnitFixture.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTText.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/ProjectSeams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr WORD kGCIDE = 0x0101, kEJ = 0x0102, kJE = 0x0103;
constexpr WORD kWidths[] = {240, 157};
constexpr WORD kHeight = 153; // nine lines of 17 pixels

bool IsSpace(WORD c) {
    return c == 1 || c == 0x20 || c == 0x3000;
}

/// What the oracle makes of a node: the codes drawn (in order) and the text copied.
struct TNodeText {
    std::vector<WORD> drawn;
    std::vector<WORD> copied;
};

/// The node's visible codes, walked from the code forms: control codes draw nothing, and
/// take with them a reference end's hidden address (a multi-jump list through its end code,
/// else an optional dictionary flag with 4 digits and the address digits), the 8 digits of a
/// sound or URL mark, the 4 of a colour mark and the 4 operands and end of an in-line picture;
/// a picture code not closed 5 codes on (a jump picture) ends the node.
TNodeText Walk(const tagTextDataNode* n, int addressDigits, CFontDisplay* font, WORD fileNo) {
    TNodeText out;
    if (n->wAppendFlag & TD_APP_PICTURE)
        return out;
    const WORD* c = n->wCodes;
    const bool address = (n->wLinkFlag & TD_LNK_ADDRESS) != 0;
    auto skip = [&](int i, int count) {
        while (count-- > 0 && c[i + 1])
            ++i;
        return i;
    };
    DWORD style = n->dwFontStyle; // the running style decides which set a code belongs to
    for (int i = 0; i < KT_NODE_MAX_CODES && c[i]; ++i) {
        const WORD k = c[i];
        if (k == CC_PIC_BGN) {
            if (i + 5 < KT_NODE_MAX_CODES && c[i + 5] == CC_PIC_END) {
                i += 5;
                continue;
            }
            break;
        }
        // Codes from 0xFF00 up that are no style or control code are characters.
        if (k < 0xFF00 || font->ProcessFontStyleBoth(fileNo, k, &style) == 0) {
            if (!IsSpace(k))
                out.drawn.push_back(k);
            if (k != 0xEF01)
                out.copied.push_back(k == 1 || k == 0xEF00 || k == 0x3000 ? WORD{0x20} : k);
            continue;
        }
        if (address && (k == CC_JUMP_END || k == CC_EXHEAD_END)) {
            if (c[i + 1] == CC_MJUMP_BGN) {
                while (c[i + 1] && c[i] != CC_MJUMP_END)
                    ++i;
                continue;
            }
            if (c[i + 1] == CC_DICT_FLAG)
                i = skip(i, 5);
            i = skip(i, addressDigits);
        } else if (k == CC_SOUND_BGN || k == CC_URL_BGN) {
            i = skip(i, 8);
        } else if (k == CC_COLOR_BGN) {
            i = skip(i, 4);
        }
    }
    return out;
}

/// Glyphs that stand in for the unit's fonts where every entry of a dictionary is drawn (the
/// outline font renders too slowly for that): widths of 5 to 12 pixels by code, so lines break
/// at many places, and a bitmap whose rows hold the code's bits, so glyphs differ on the canvas.
class CQuickGlyphs : public IGlyphSource {
public:
    TKTFontUnitInfo* GetFontData(WORD fileNo, WORD code, DWORD style) override {
        int w = 0, h = 0;
        GetFontInfo(fileNo, code, style, &w, &h);
        // Rows 6-9: a mark at the glyph's left edge and one nibble of the code each (few
        // pixels, so that drawing every entry stays quick).
        for (int r = 0; r < 16; ++r) {
            const int nibble = r >= 6 && r < 10 ? (code >> (4 * (r - 6))) & 0xF : -1;
            m_Bits[2 * r] = static_cast<BYTE>(nibble < 0 ? 0 : 0x80 | nibble << 3);
            m_Bits[2 * r + 1] = 0;
        }
        m_Info = TKTFontUnitInfo{};
        m_Info.m_wWidth = static_cast<WORD>(w);
        m_Info.m_wHeight = 16;
        m_Info.m_bBits = 1;
        m_Info.m_wPitch = 2;
        m_Info.m_pBits = m_Bits;
        return &m_Info;
    }
    void GetFontInfo(WORD, WORD code, DWORD, int* width, int* height) override {
        *width = IsSpace(code) ? 5 : 8 + code % 5;
        *height = 16;
    }

private:
    TKTFontUnitInfo m_Info{};
    BYTE m_Bits[32] = {};
};

struct TCounts {
    long entries = 0, pages = 0, pictures = 0, lists = 0, urls = 0, colours = 0, scrolled = 0;
    long wideCodes = 0; // copied codes from 0x3000 up
};

class DemoUnitDrawCopy : public demounit::DemoUnitFixture {
protected:
    void SetUp() override {
        demounit::DemoUnitFixture::SetUp();
        m_Work = ConnectDemoUnit();
    }

    void Bind(WORD dict) {
        m_Dict = dict;
        m_Texts.clear();
        CKTDictionary* d = project->GetDictionaryByDictID(dict);
        ASSERT_NE(d, nullptr);
        m_FileNo = d->GetDictInfo()->m_FileMapNo;
        const WORD w = project->GetDecodeDict()->GetEntryNo_LineOffsetWidth(m_FileNo);
        m_Digits = (w >> 8) + (w & 0xFF);
        m_Unicode = project->IsUnicodeFileNo(m_FileNo);
        ASSERT_EQ(m_Unicode, 0); // the oracle reads display-code forms
    }

    /// A cleared canvas for the window of that width; each slot is made once and reused, as
    /// a window keeps its canvas.
    CCanvas* Canvas(WORD width, int slot = 0) {
        std::unique_ptr<CCanvas>& c = m_Canvases[{width, slot}];
        if (!c) {
            c = std::make_unique<CCanvas>();
            EXPECT_EQ(c->Create(width + 2, kHeight + 2, 7), 1);
        }
        c->SetBkColor(project->GetColor(0));
        c->SetCurrColor(project->GetColor(1));
        c->ClearScreen();
        return c.get();
    }

    /// The two canvases' pixels compared row by row (the rows' padding bytes left out).
    static bool SamePixels(CCanvas& a, CCanvas& b) {
        CDibNode* x = a.GetLCD()->GetCurrScreen();
        CDibNode* y = b.GetLCD()->GetCurrScreen();
        if (x->GetWidth() != y->GetWidth() || x->GetHeight() != y->GetHeight() ||
            x->GetBitCount() != y->GetBitCount())
            return false;
        const std::size_t row = static_cast<std::size_t>(x->GetWidth()) * x->GetBitCount() / 8;
        const std::size_t stride = (row + 3) & ~std::size_t{3};
        const long rows = x->GetHeight() < 0 ? -x->GetHeight() : x->GetHeight();
        for (long r = 0; r < rows; ++r)
            if (std::memcmp(x->GetImgData() + r * stride, y->GetImgData() + r * stride, row) != 0)
                return false;
        return true;
    }

    /// The full redraw's glyphs line by line against the laid-out codes.
    void CheckDrawn(CKTCommText& text, CKTTextViewDataMng& model, const char* where) {
        // The hook sees every glyph whatever the canvas holds of it: a small one draws fast.
        CCanvas* canvas = Canvas(1);
        std::map<int, std::vector<WORD>> drawn; // by line index
        const int L = text.GetLineHeightPx(), top = text.GetYOrigin();
        canvas->SetCharHook([&](WORD code, int, int y) {
            if (!IsSpace(code))
                drawn[(y - top) / L].push_back(code);
        });
        model.UpdateText(canvas);
        canvas->SetCharHook(nullptr);
        CKTNodeMng* mng = text.GetNodeMng();
        const int lines = text.GetTitleLines() + text.GetBodyLines();
        for (int l = 0; l < lines; ++l) {
            std::vector<WORD> want;
            const tagTextDataNode* last =
                l < text.GetTitleLines() ? mng->m_pTitleLast : mng->m_pScrLast;
            for (const tagTextDataNode* n = mng->m_pScrLine[l]; n; n = n->pNext) {
                if (n != mng->m_pScrLine[l] && (n->wLinkFlag & TD_LNK_SCR_BEGIN))
                    break;
                const TNodeText t = Walk(n, m_Digits, project->GetFontDisplay(), m_FileNo);
                want.insert(want.end(), t.drawn.begin(), t.drawn.end());
                if (n == last)
                    break;
            }
            EXPECT_EQ(drawn[l], want) << where << " line " << l;
            if (drawn[l] != want)
                ++m_Failures;
        }
        for (const auto& [l, codes] : drawn)
            if (l < 0 || l >= lines) {
                ADD_FAILURE() << where << ": glyphs drawn on line " << l << " of " << lines;
                ++m_Failures;
            }
    }

    /// The copy of all body lines on the window against the laid-out text; with a row, the
    /// copy of a drag along that row from its left to the window's right edge.
    void CheckCopy(CKTCommText& text, CKTTextViewDataMng& model, WORD width, const char* where,
                   int row = -1) {
        CKTNodeMng* mng = text.GetNodeMng();
        const int first = row >= 0 ? row : text.GetTitleLines();
        // From the start of the first body line to the end of the last one that is no picture
        // line (a point on a picture line stands before it).
        int last = row >= 0 ? row : first + text.GetBodyLines() - 1;
        while (last >= first && (mng->m_pScrLine[last]->wAppendFlag & TD_APP_PICTURE))
            --last;
        if (last < first)
            return;
        const tagTextDataNode* stop = last + 1 < text.GetTitleLines() + text.GetBodyLines()
                                          ? mng->m_pScrLine[last + 1]
                                          : nullptr;
        std::vector<WORD> want;
        bool visible = false;
        for (const tagTextDataNode* n = mng->m_pScrLine[first]; n && n != stop; n = n->pNext) {
            const TNodeText t = Walk(n, m_Digits, project->GetFontDisplay(), m_FileNo);
            // Codes from 0xD800 on stand for characters moved off their own codes (the
            // backslash, full-width forms, ...): they copy as the characters the file's table
            // names (the demo fonts test checks those against the source text), the full-width
            // forms U+FF01-U+FF5D (not U+FF3C) as their ASCII forms and U+FFE5 as 0x5C, as a
            // copy gives them.
            for (WORD c : t.copied) {
                int units = 0;
                const CCodeAttr* moved =
                    c >= 0xD800 && c <= 0xDFFF
                        ? project->GetFontDisplay()->Dispcode2Unicode(m_FileNo, c, &units)
                        : nullptr;
                for (int u = 0; u < units && moved[u].m_bFlag == 1; ++u) {
                    const WORD m = moved[u].m_wCode;
                    want.push_back(m >= 0xFF01 && m <= 0xFF5D && m != 0xFF3C ? WORD(m - 0xFEE0)
                                   : m == 0xFFE5                             ? WORD(0x5C)
                                                                             : m);
                }
                if (!moved)
                    want.push_back(c);
            }
            for (WORD c : t.copied)
                visible = visible || !IsSpace(c);
            if (n == mng->m_pScrLast || n->pNext == stop)
                break;
            if ((n->wLinkFlag & TD_LNK_SCR_END) && (n->wLinkFlag & TD_LNK_TAG_END) &&
                !want.empty()) {
                want.push_back(13);
                want.push_back(10);
            }
        }
        if (!visible)
            return;                  // nothing to select on this page
        CCanvas* canvas = Canvas(1); // the selection's drawing is checked elsewhere
        const int L = text.GetLineHeightPx(), top = text.GetYOrigin();
        const auto point = [](int x, int y) { return static_cast<DWORD>(x | y << 16); };
        model.TextLBDown(canvas, point(0, top + first * L + 2));
        // Under the last line's glyphs: its end; along a row: past its last glyph.
        const int below = top + last * L + (row >= 0 ? L / 2 : L - 1);
        model.TextLBDrag(canvas, point(width + 1, below));
        model.TextLBUp(canvas, point(width + 1, below));
        std::vector<WORD> got;
        for (const WORD* p = model.TextGetPKStr(); p && *p; ++p)
            got.push_back(*p);
        model.ClearInvert(canvas);
        // The dictionary's full name follows the text.
        const WCHAR* name = project->GetDictionaryByDictID(m_Dict)->GetDictFullName();
        std::vector<WORD> tail{13, 10};
        for (const WCHAR* p = name; p && *p; ++p)
            tail.push_back(*p);
        if (name && *name && !want.empty() && got.size() >= tail.size() &&
            std::equal(tail.begin(), tail.end(), got.end() - static_cast<long>(tail.size())))
            got.resize(got.size() - tail.size());
        bool same = got.size() == want.size();
        for (std::size_t i = 0; same && i < got.size(); ++i) {
            const WORD w = want[i];
            // Codes no table maps: below 0x3000 where the fonts lack them, surrogate halves,
            // icons and the codes from 0xFF00 up.
            const bool unmapped = w < 0x3000 || (w >= 0xD800 && w <= 0xDFFF) ||
                                  (w >= 0xE000 && w <= 0xEFFF) || w >= 0xFF00;
            // The rule glyph of dash lines (code 29) is the horizontal bar in the demo's fonts.
            same = got[i] == w || (got[i] == 0x3013 && unmapped) || (w == 29 && got[i] == 0x2015);
            m_Counts.wideCodes += w >= 0x3000 && got[i] == w;
        }
        if (!same) {
            ++m_Failures;
            std::string a, b;
            for (WORD c : got)
                a +=
                    c < 0x80 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
            for (WORD c : want)
                b +=
                    c < 0x80 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
            ADD_FAILURE() << where << ": copied\n" << a << "\nlaid out\n" << b;
        }
    }

    /// Line and page scrolls down and back each leave a full redraw's pixels.
    void CheckScrolls(CKTTextViewDataMng& model, WORD width, const char* where) {
        CCanvas* canvas = Canvas(width);
        model.UpdateText(canvas);
        const char* const steps[] = {"down", "pagedown", "up", "pageup"};
        bool moved = false;
        for (const char* step : steps) {
            const std::string s = step;
            const int r = s == "down"       ? model.TextScrollUp(canvas)
                          : s == "up"       ? model.TextScrollDn(canvas)
                          : s == "pagedown" ? model.TextScrollPageDown(canvas)
                                            : model.TextScrollPageUp(canvas);
            moved = moved || r == 0;
            if (r != 0)
                continue; // nothing moved and nothing was drawn
            CCanvas* full = Canvas(width, 1);
            model.UpdateText(full);
            if (!SamePixels(*canvas, *full)) {
                ++m_Failures;
                ADD_FAILURE() << where << ": " << step << " differs from a full redraw";
                return;
            }
        }
        m_Counts.scrolled += moved;
    }

    /// Every check on entry e at one width, page by page.
    void CheckEntry(DWORD e, WORD width) {
        // One text object per width serves every entry, as a text window's does.
        std::unique_ptr<CKTCommText>& own = m_Texts[width];
        if (!own)
            own = std::make_unique<CKTCommText>(project);
        CKTCommText& text = *own;
        tagEntryInfo entry = EntryRecord(m_Dict, e);
        text.InitText(&entry);
        text.RequestTextGeometry(width, kHeight, 1);
        text.SetTextGeometry(width, kHeight, 1);
        if (text.Build() != 0) {
            m_Unbuilt.insert(e);
            return;
        }
        ++m_Counts.entries;
        if (!m_Model)
            m_Model.reset(KTNewTextViewDataMngObject(project));
        ASSERT_NE(m_Model, nullptr);
        CKTTextViewDataMng* model = m_Model.get();
        model->BindText(&text, m_FileNo, m_Unicode);
        const std::string where = "dictionary " + std::to_string(m_Dict) + " entry " +
                                  std::to_string(e) + " width " + std::to_string(width);
        for (int page = 0; page < 200 && m_Failures < 20; ++page) {
            ++m_Counts.pages;
            Count(text);
            const std::string at = where + " page " + std::to_string(page);
            CheckDrawn(text, *model, at.c_str());
            CheckCopy(text, *model, width, at.c_str());
            for (int l = 0; m_RowDrags && l < text.GetBodyLines(); ++l)
                CheckCopy(text, *model, width, (at + " row " + std::to_string(l)).c_str(),
                          text.GetTitleLines() + l);
            if (model->TextScrollPageDown(Canvas(1)) != 0)
                break;
        }
        while (model->TextScrollPageUp(Canvas(1)) == 0) {
        }
        CKTNodeMng* mng = text.GetNodeMng();
        if (!(mng->m_pScrFirst->wLinkFlag & TD_LNK_TOP) ||
            !(mng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM))
            CheckScrolls(*model, width, where.c_str());
        model->BindText(nullptr, 0, 0); // the text ends here
    }

    void Count(CKTCommText& text) {
        CKTNodeMng* mng = text.GetNodeMng();
        for (const tagTextDataNode* n = mng->m_pScrFirst; n; n = n->pNext) {
            m_Counts.pictures += (n->wAppendFlag & TD_APP_PICTURE) != 0 ||
                                 (n->wCodes[0] == CC_PIC_BGN && n->wCodes[5] == CC_PIC_END);
            m_Counts.urls += (n->wLinkFlag & TD_LNK_URL) != 0;
            for (int i = 0; i < KT_NODE_MAX_CODES && n->wCodes[i]; ++i) {
                m_Counts.lists += n->wCodes[i] == CC_MJUMP_BGN;
                m_Counts.colours += n->wCodes[i] == CC_COLOR_BGN;
            }
            if (n == mng->m_pScrLast)
                break;
        }
    }

    void Run(const std::vector<DWORD>& entries) {
        const auto start = std::chrono::steady_clock::now();
        const int done = KTSoftGuard(project, 0, [&] {
            for (DWORD e : entries)
                for (WORD width : kWidths)
                    if (m_Failures < 20)
                        CheckEntry(e, width);
            return 1;
        });
        EXPECT_EQ(done, 1) << "the unit was lost";
        EXPECT_EQ(m_Failures, 0);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        std::printf("dictionary 0x%04X: %ld entry layouts, %ld pages, %ld scrolled, %lld s\n",
                    m_Dict, m_Counts.entries, m_Counts.pages, m_Counts.scrolled,
                    static_cast<long long>(seconds));
        for (DWORD e : m_Unbuilt)
            std::printf("  entry %lu lays nothing out\n", static_cast<unsigned long>(e));
    }

    /// Every entry of part `part` of `parts` (consecutive entries) of a dictionary, drawn with
    /// quick stand-in glyphs.
    void CheckWithQuickGlyphs(WORD dict, DWORD part, DWORD parts, long minWideCodes) {
        CFontDisplay* font = project->GetFontDisplay();
        CQuickGlyphs quick;
        IGlyphSource* previous = font->SetGlyphSource(&quick);
        Bind(dict);
        ASSERT_FALSE(HasFatalFailure());
        DWORD total = project->GetDecodeDict()->GetEntryTotal(m_FileNo);
        std::vector<DWORD> all;
        for (DWORD e = total * part / parts; e < total * (part + 1) / parts; ++e)
            all.push_back(e);
        Run(all);
        font->SetGlyphSource(previous);
        // Every entry is laid out at both widths but the few with nothing to lay out.
        EXPECT_EQ(m_Counts.entries + 2 * static_cast<long>(m_Unbuilt.size()),
                  2 * static_cast<long>(all.size()));
        EXPECT_LE(m_Unbuilt.size(), 5u);
        EXPECT_GT(m_Counts.wideCodes, minWideCodes); // kana and kanji compared as themselves
        EXPECT_GT(m_Counts.scrolled, 100);
    }

    void TearDown() override {
        m_Canvases.clear();
        m_Model.reset();
        m_Texts.clear();
        demounit::DemoUnitFixture::TearDown();
    }

    fs::path m_Work; // the demo unit's build folder (its headword lists)
    std::unique_ptr<CKTTextViewDataMng, void (*)(CKTTextViewDataMng*)> m_Model{
        nullptr, KTDeleteTextViewDataMng};
    WORD m_Dict = 0, m_FileNo = 0;
    int m_Digits = 0, m_Unicode = 0;
    int m_Failures = 0;
    bool m_RowDrags = false;   // also a drag along each row to the right edge
    std::set<DWORD> m_Unbuilt; // entries the layout refused
    std::map<WORD, std::unique_ptr<CKTCommText>> m_Texts;                // by width
    std::map<std::pair<WORD, int>, std::unique_ptr<CCanvas>> m_Canvases; // by width and slot
    TCounts m_Counts;
};

// Japanese-English is checked in kJEShards parts of consecutive entries, each a test case of its
// own, so that a parallel ctest run spreads them.
constexpr DWORD kJEShards = 4;

class DemoUnitDrawCopyJE : public DemoUnitDrawCopy, public ::testing::WithParamInterface<DWORD> {};

TEST_F(DemoUnitDrawCopy, EnglishJapaneseEntries) {
    ASSERT_FALSE(HasFatalFailure());
    CheckWithQuickGlyphs(kEJ, 0, 1, 50000);
}

TEST_P(DemoUnitDrawCopyJE, JapaneseEnglishEntries) {
    ASSERT_FALSE(HasFatalFailure());
    CheckWithQuickGlyphs(kJE, GetParam(), kJEShards, 50000 / kJEShards);
}

INSTANTIATE_TEST_SUITE_P(Part, DemoUnitDrawCopyJE, ::testing::Range<DWORD>(0, kJEShards));

// Rows that end in a right-aligned source note ("[1913 Webster]"), dragged along to the window's
// right edge with the unit's fonts, copy the whole row.
TEST_F(DemoUnitDrawCopy, DragsAlongRowsEndingInARightAlignedNote) {
    ASSERT_FALSE(HasFatalFailure());
    Bind(kGCIDE);
    ASSERT_FALSE(HasFatalFailure());
    m_RowDrags = true;
    Run({428, 528});
    EXPECT_EQ(m_Counts.entries, 4);
}

TEST_F(DemoUnitDrawCopy, GcideSampleWithEveryPictureWebLineAndColourMark) {
    ASSERT_FALSE(HasFatalFailure());
    Bind(kGCIDE);
    ASSERT_FALSE(HasFatalFailure());
    const DWORD total = project->GetDecodeDict()->GetEntryTotal(m_FileNo);
    std::set<DWORD> chosen;
    for (DWORD e = 3; e < total; e += 25) // the web-address lines are on entries 3, 53, ...
        chosen.insert(e);
    // The entries of the headwords whose entries show pictures, from the builder's list.
    std::ifstream list(m_Work / "gcide.latin");
    std::string row;
    int pictured = 0;
    while (std::getline(list, row)) {
        const std::string word = row.substr(0, row.find('\t'));
        if (word == "circle" || word == "square" || word == "triangle" || word == "star") {
            chosen.insert(static_cast<DWORD>(std::stoul(row.substr(word.size() + 1))));
            ++pictured;
        }
    }
    EXPECT_GE(pictured, 4);
    ASSERT_GE(chosen.size(), 5000u);
    // Every tenth of them, and the pictured ones, with the unit's fonts; all with quick glyphs.
    std::vector<DWORD> real;
    for (DWORD e : chosen)
        if (e % 250 == 3 || e % 25 != 3)
            real.push_back(e);
    Run(real);
    CFontDisplay* font = project->GetFontDisplay();
    CQuickGlyphs quick;
    IGlyphSource* previous = font->SetGlyphSource(&quick);
    Run(std::vector<DWORD>(chosen.begin(), chosen.end()));
    font->SetGlyphSource(previous);
    EXPECT_GT(m_Counts.pictures, 10);
    EXPECT_GT(m_Counts.urls, 100);
    EXPECT_GT(m_Counts.colours, 100);
    EXPECT_GT(m_Counts.lists, 500);
    EXPECT_GT(m_Counts.scrolled, 1000);
}

} // namespace
