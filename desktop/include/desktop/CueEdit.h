// CCueEdit: the edit field inside a bar's input combo box. Empty and without
// the focus it shows a grey cue text; on focus changes it keeps the panes in
// step (list selection look, text selection, the bar's buttons); and it can
// paste the clipboard where the caret was when the field lost the focus.
#pragma once

#include "platform/framebase.h"

#include <string>

namespace desk {

class CCueEdit : public plat::CEdit {
public:
    /// Pastes at the selection saved when the field lost the focus, then takes the focus.
    void PasteAtSelection();
    /// The panes the field keeps in step when it gains or loses the focus.
    void SetPanes(HWND textPane, HWND listPane) {
        m_hTextPane = textPane;
        m_hListPane = listPane;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::u16string m_strCue = u"単語を入カして下さい";
    COLORREF m_crCue = 0x8C8C8C;
    DWORD m_nFocused = 0;
    HWND m_hTextPane = nullptr;
    HWND m_hListPane = nullptr;
    DWORD m_nSavedSel = 0;

private:
    void PaintCue();
};

} // namespace desk
