// A double click on a word of the entry text searches the whole word, as a user does it: a
// real double click (press, release, double click, release) on a word nobody selected
// before, in English and in Japanese text of the demo unit. Where each character stands is
// found from outside, from the text the pane copies after a drag.
#include "DesktopFixture.h"

#include <string>

using namespace plat;

namespace {

constexpr WPARAM kDropGcide = 7, kDropEnglishJapanese = 8; // choices of the dictionary drop-down

class DoubleClickWordTest : public DemoPanesTest {
protected:
    int LineY(int line) const {
        const int lh = m_project->GetLineHeight();
        return line * lh + lh / 2;
    }
    /// The copied text, without a dictionary name behind it.
    static std::u16string Copied() {
        const std::u16string text = ClipboardText();
        return text.substr(0, text.find(u"\r\n"));
    }
    /// Drags along the line from x0 to x1 as the mouse does.
    void Drag(int line, int x0, int x1) {
        m_text->ClearSelection();
        const int y = LineY(line);
        SendMessageW(m_text->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y));
        SendMessageW(m_text->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, y));
        SendMessageW(m_text->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x1, y));
    }
    /// What the pane copies after a drag from the line's start to x.
    std::u16string CopiedUpTo(int line, int x) {
        Drag(line, 1, x);
        const std::u16string text = m_text->CopySelection() ? Copied() : std::u16string();
        m_text->ClearSelection();
        return text;
    }
    /// The first x at which a drag from the line's start copies more than n characters.
    int StartOf(int line, std::size_t n) {
        int lo = 1, hi = m_text->GetCanvas().GetCanvasWidth() - 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (CopiedUpTo(line, mid).size() > n)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    /// A point in the middle of character i of the line.
    POINT On(int line, std::size_t i) {
        return POINT{(StartOf(line, i) + StartOf(line, i + 1)) / 2, LineY(line)};
    }
    /// The shown line holding the text first and the text's index in it.
    bool Find(const std::u16string& text, int& line, std::size_t& index) {
        const int width = m_text->GetCanvas().GetCanvasWidth() - 1;
        for (line = 0; line < m_text->GetPaneLines(); ++line) {
            index = CopiedUpTo(line, width).find(text);
            if (index != std::u16string::npos)
                return true;
        }
        return false;
    }
    /// Types the word in the dictionary and moves down the list until the text shows `shown`;
    /// its line and index in it.
    bool Show(WPARAM dictionary, const std::u16string& word, const std::u16string& shown, int& line,
              std::size_t& index) {
        SendMessageW(m_frame->m_hWnd, desk::WM_DICT_SELECTDICT, dictionary, 0);
        Settle(100);
        Type(word);
        for (int row = 0; row < 5; ++row) {
            if (Find(shown, line, index))
                return true;
            SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
            Settle(50);
        }
        return false;
    }
    std::u16string SearchedAfterDoubleClick(POINT at) {
        DoubleClickAt(m_text->m_hWnd, at);
        EXPECT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
        Settle(100);
        std::u16string input;
        m_frame->GetInputText(input);
        return input;
    }
};

} // namespace

TEST_F(DoubleClickWordTest, ADoubleClickSearchesTheWholeWordUnderThePointer) {
    const struct {
        WPARAM dictionary;
        const char16_t* entry;
        const char16_t* shown; // the text the word stands in, as the pane copies it
        std::size_t character; // the character clicked in it
        const char16_t* searched;
    } kCases[] = {
        {kDropGcide, u"apple", u"fruit", 2, u"fruit"},
        {kDropGcide, u"apple", u"Apple", 1, u"Apple"},
        {kDropGcide, u"apple", u"fruit", 0, u"fruit"},                    // the word's first letter
        {kDropGcide, u"uncast", u"Wiktionary: uncast", 3, u"Wiktionary"}, // a web address's label
        {kDropEnglishJapanese, u"apple", u"林檎, 苹果", 1, u"林檎"},      // a kanji run, no comma
        {kDropEnglishJapanese, u"apple", u"りんご", 1, u"りんご"},        // a hiragana run
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(&c - kCases);
        int line = 0;
        std::size_t i = 0;
        ASSERT_TRUE(Show(c.dictionary, c.entry, c.shown, line, i)) << "shown in the entry";
        ASSERT_EQ(m_text->HasSelection(), 0);
        EXPECT_EQ(SearchedAfterDoubleClick(On(line, i + c.character)), c.searched);
    }
}

TEST_F(DoubleClickWordTest, ADraggedSelectionLongerThanTheWordIsSearchedAsItStands) {
    int line = 0;
    std::size_t i = 0;
    ASSERT_TRUE(Show(kDropGcide, u"apple", u"fruit of", line, i));
    // The places first: finding a place drags.
    const int from = StartOf(line, i), to = On(line, i + 7).x;
    const POINT onFruit = On(line, i + 2);
    Drag(line, from, to);
    ASSERT_EQ(m_text->HasSelection(), 1);
    EXPECT_EQ(SearchedAfterDoubleClick(onFruit), u"fruit of");
}
