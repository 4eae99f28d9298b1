// Resizing keeps the user's place, on the demo unit: the main window resized
// or its pane border dragged leaves the entry scrolled where it was and the
// same line selected; the target list shrunk by its border keeps the
// selected target on its last row.
#include "DesktopFixture.h"

#include "desktop/PopBoxes.h"

#include <vector>

using namespace plat;

TEST_F(DemoPanesTest, ResizingTheWindowOrDraggingThePaneBorderKeepsTheEntryScrolled) {
    Type(u"take");
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    const int index = m_list->GetSelectedIndex();
    SendMessageW(m_text->m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
    const int first = m_text->GetFirstLine();
    ASSERT_GT(first, 0) << "the entry is longer than the pane";
    RECT r;
    GetWindowRect(m_frame->m_hWnd, &r);
    SetWindowPos(m_frame->m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + 40,
                 SWP_NOMOVE | SWP_NOZORDER);
    Settle(50);
    // The text pane lays its text out again for its new size (keeping the block of its first
    // line); it is not sent back to the entry's first line.
    const int laidOut = m_text->GetFirstLine();
    EXPECT_GT(laidOut, 0) << "resizing the window";
    EXPECT_EQ(m_list->GetSelectedIndex(), index);
    // The pane border drag: the list is laid out again at the end of it (the text pane is left
    // at its size here).
    GetClientRect(m_list->m_hWnd, &r);
    SetWindowPos(m_list->m_hWnd, nullptr, 0, 0, r.right + 30, r.bottom, SWP_NOMOVE | SWP_NOZORDER);
    m_list->SetSizing(1);
    m_list->SetSizing(0);
    Settle(50);
    EXPECT_EQ(m_text->GetFirstLine(), laidOut) << "dragging the pane border";
    EXPECT_EQ(m_list->GetSelectedIndex(), index);
}

TEST_F(DemoPanesTest, ATargetListShrunkByItsBorderKeepsTheSelectedTargetOnItsLastRow) {
    Type(u"take");
    // Thirty targets: the result lines, repeated as needed.
    std::vector<tagEntryInfo> lines;
    for (int i = 0; i < m_list->GetLineCount(); ++i)
        if (tagEntryInfo* e = m_list->m_pListModel->GetEntryInfo(i))
            lines.push_back(*e);
    ASSERT_GE(lines.size(), 2u);
    std::vector<tagEntryInfo> targets;
    for (std::size_t i = 0; i < 30; ++i)
        targets.push_back(lines[i % lines.size()]);
    desk::CPopList list(m_frame);
    TKTReferInfo info{static_cast<WORD>(targets.size()), targets.data()};
    list.Fill(&info);
    list.SetBoxSize(400, 800);
    int rowsBefore = 0, chosen = -1;
    m_frame->HandleMessage(WM_ENTERIDLE, [&](WPARAM, LPARAM lp) -> LRESULT {
        const HWND dlg = reinterpret_cast<HWND>(lp);
        if (chosen >= 0)
            return 0;
        rowsBefore = list.GetRows();
        for (int i = 0; i < 20; ++i)
            SendMessageW(dlg, WM_KEYDOWN, VK_DOWN, 0);
        chosen = list.GetTopItem() + list.GetSelectedRow();
        // The user drags the bottom edge up until a few rows are left, then lets go.
        RECT r;
        GetWindowRect(dlg, &r);
        SendMessageW(dlg, WM_ENTERSIZEMOVE, 0, 0);
        RECT dragged{r.left, r.top, r.right, r.top + 220};
        SendMessageW(dlg, WM_SIZING, 6, reinterpret_cast<LPARAM>(&dragged));
        SetWindowPos(dlg, nullptr, 0, 0, dragged.right - dragged.left, dragged.bottom - dragged.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        SendMessageW(dlg, WM_EXITSIZEMOVE, 0, 0);
        EXPECT_LT(list.GetRows(), 20) << "the selected row is now below the page";
        EXPECT_EQ(list.GetSelectedRow(), list.GetRows() - 1);
        EXPECT_EQ(list.GetTopItem() + list.GetSelectedRow(), chosen) << "the same target";
        // Enter chooses the target shown selected.
        PostMessageW(dlg, WM_KEYDOWN, VK_RETURN, 0);
        return 0;
    });
    EXPECT_EQ(list.DoModal(), IDOK);
    m_app->SetModalWindow(m_frame, 0);
    EXPECT_GT(rowsBefore, 20);
    ASSERT_EQ(chosen, 20);
    TKTPopParam* parameter = m_project->GetPopReturnParameter();
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(std::memcmp(parameter->pBuffer, &targets[20], sizeof(tagEntryInfo)), 0);
    m_project->CleanPopReturnParameter();
}
