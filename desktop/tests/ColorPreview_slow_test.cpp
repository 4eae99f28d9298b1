// The colour dialog's preview on the demo unit, read back from the dialog's window: its five
// marks (two example marks, the explanation, pronunciation and enlargement marks) are drawn
// from the unit's special-character font, each its own glyph in its own colour, none the geta
// mark that a font without them leaves (which would make the five the same).
#include "DesktopFixture.h"

#include "desktop/ColorSettingDlg.h"

#include <set>

using namespace plat;

namespace {

class ColorPreviewDemoTest : public DesktopTest {};

void ClickCentre(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

/// 0x00BBGGRR as the window's 0x00RRGGBB.
std::uint32_t Rgb(COLORREF c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

TEST_F(ColorPreviewDemoTest, MarksAreTheirOwnGlyphsInTheirColours) {
    ConnectDemo();
    ASSERT_FALSE(HasFatalFailure());
    COLORREF colours[9];
    CUserSetting::ResetCustomColor(colours);
    for (int i = 0; i < 9; ++i)
        CUserSetting::GetInstance()->SetCustomColor(i, colours[i]);
    desk::CColorSettingDlg dialog(m_frame);
    std::vector<std::set<std::pair<int, int>>> marks;
    bool read = false;
    // The dialog's idle moments reach its owner, the main window.
    m_frame->HandleMessage(WM_ENTERIDLE, [&](WPARAM, LPARAM lp) -> LRESULT {
        HWND dlg = reinterpret_cast<HWND>(lp);
        if (read)
            return 0;
        read = true;
        const TImage shown = Shown(dlg);
        RECT preview;
        GetWindowRect(GetDlgItem(dlg, desk::IDC_COLOR_PREVIEW), &preview);
        POINT origin{preview.left, preview.top};
        ScreenToClient(dlg, &origin);
        // The marks at their pen points, each in a 24-pixel cell: (point, colour index).
        const struct {
            int x, y, colour;
        } kMarks[] = {{8, 88, 3}, {32, 88, 3}, {8, 116, 4}, {8, 144, 5}, {8, 172, 8}};
        for (const auto& m : kMarks) {
            std::set<std::pair<int, int>> ink;
            std::set<std::uint32_t> inkColours;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    const int px = origin.x + m.x + x, py = origin.y + m.y + y;
                    if (px >= shown.m_width || py >= shown.m_height)
                        continue;
                    const std::uint32_t c = shown.At(px, py) & 0xFFFFFF;
                    if (c != Rgb(colours[0])) {
                        ink.insert({y, x});
                        inkColours.insert(c);
                    }
                }
            EXPECT_GT(ink.size(), 20u) << "the mark at " << m.x << "," << m.y << " has ink";
            EXPECT_EQ(inkColours, (std::set<std::uint32_t>{Rgb(colours[m.colour])}))
                << "the mark at " << m.x << "," << m.y << " is drawn in colour " << m.colour;
            marks.push_back(ink);
        }
        ClickCentre(dlg, IDCANCEL);
        return 0;
    });
    dialog.DoModal();
    ASSERT_TRUE(read);
    ASSERT_EQ(marks.size(), 5u);
    for (std::size_t a = 0; a < marks.size(); ++a)
        for (std::size_t b = a + 1; b < marks.size(); ++b)
            EXPECT_NE(marks[a], marks[b]) << "marks " << a << " and " << b << " are the same glyph";
}

} // namespace
