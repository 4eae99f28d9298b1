// The mini bar: four small buttons (back to the main window, spelling check,
// the mini-dictionary menu, back one step), their actions and enabled states,
// and its background. Its input box with its own history, drop target and the
// keyboard routing are what it shares with the main bar (CInputBar,
// InputBox.cpp).
#include "desktop/SimpleFrm.h"

#include "desktop/ButtonArt.h"
#include "desktop/DictionaryApp.h"
#include "desktop/InputBox.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"

#include <algorithm>
#include <vector>

namespace desk {

using namespace plat;

namespace {

// kButtonSize is the side of each square bar button in pixels; kDropRowsHeight is the height
// passed with the input box's rectangle when it is created.
constexpr int kButtonSize = 35, kDropRowsHeight = 150;

// The message is posted to the current thread's queue with no window, so the thread's message loop
// handles it after RunButton has returned, not during the click.
void PostToUiThread(UINT message) {
    PostThreadMessageW(GetCurrentThreadId(), message, 0, 0);
}

} // namespace

CSimpleBar::CSimpleBar() : CInputBar(IDD_SIMPLEBAR) {}

// The bar owns the buttons that OnCreate allocates with new.
CSimpleBar::~CSimpleBar() {
    for (CButtonST* b : m_pButtons)
        delete b;
}

// Stores the frame that BarFrame returns and RunButton acts on, then builds the bar's window under
// it.
BOOL CSimpleBar::Create(CSimpleFrm* frame) {
    m_pFrame = frame;
    return CreateBar(frame);
}

CFrameKT* CSimpleBar::BarFrame() const {
    return m_pFrame;
}

// The buttons sit in one row from x 1, y 3, each 35 px square with a 1 px gap, so their lefts are
// 1, 37, 73 and 109. After the loop r.left is 145 and r.bottom is 38, which makes the bar 40 high
// and puts the input box at x 149, 200 wide.
int CSimpleBar::OnCreate() {
    RECT r{1, 3, 1 + kButtonSize, 3 + kButtonSize};
    for (int i = 0; i < 4; ++i) {
        auto* b = new CButtonST;
        m_pButtons[i] = b;
        // A failed setup returns -1 and so fails the bar's creation; buttons made before it stay
        // in m_pButtons for the destructor.
        if (!b->Setup(&kSimpleButtons[i], r, this))
            return -1;
        OffsetRect(&r, kButtonSize + 1, 0);
    }
    m_nHeight = r.bottom + 2;
    const int left = r.left + 4;
    if (!CreateInputBox(RECT{left, 10, left + 200, 10 + kDropRowsHeight}))
        return -1;
    FinishCreate(std::vector<CButtonST*>(std::begin(m_pButtons), std::end(m_pButtons)));
    return 0;
}

BOOL CSimpleBar::OnInitDialog() {
    if (!m_wndInput.m_hWnd)
        return 1; // the dialog's own initialisation comes before the controls exist
    // The input box and the background are set up only on the call that finds the controls made.
    SetUpInputBox();
    LoadBackground(IDB_MINIBAR_BACKGROUND);
    return 1;
}

// Empty slots are skipped, and nullptr comes back when no button has the id.
CButtonST* CSimpleBar::FindButton(UINT id) {
    for (CButtonST* b : m_pButtons)
        if (b && b->GetID() == id)
            return b;
    return nullptr;
}

// Only id 0 refreshes the states; any other id is ignored. The normal and menu buttons are always
// enabled, spelling and back need an enabled input box, and back also needs a non-empty jump
// history.
void CSimpleBar::UpdateButtons(UINT id) {
    if (id != 0)
        return;
    EnableButton(IDC_MINI_NORMAL, 1);
    EnableButton(IDC_MINI_MENU, 1);
    if (!m_wndInput.m_hWnd || !IsWindowEnabled(m_wndInput.m_hWnd)) {
        EnableButton(IDC_MINI_SPELL, 0);
        EnableButton(IDC_MINI_BACK, 0);
        return;
    }
    EnableButton(IDC_MINI_SPELL, SpellCheckOffered());
    EnableButton(IDC_MINI_BACK, !m_pProject->JumpHistoryIsEmpty());
}

// Unknown ids and disabled buttons do nothing. Input focus is noted before the action, so that
// after spelling, menu or back FocusBackToInput can give it back; the normal button returns before
// that step.
void CSimpleBar::RunButton(UINT id, bool) {
    CButtonST* button = FindButton(id);
    if (!button || !IsWindowEnabled(button->m_hWnd) || !m_pFrame)
        return;
    const bool inputWasFocus = InputHasFocus();
    CDictionaryApp* app = GetApp();
    switch (id) {
    case IDC_MINI_NORMAL:
        // The typed text is carried to the main window and the box is emptied. The two posts are
        // queued in this order, so the empty input is searched before the switch to the normal
        // window.
        if (app)
            app->SetCarriedText(m_strInput);
        SetBoxText(u"");
        PostToUiThread(WM_DICT_INPUTCHANGED);
        PostToUiThread(WM_DICT_NORMALMODE);
        return;
    case IDC_MINI_SPELL: {
        PostToUiThread(WM_DICT_SPELLCHECK);
        CWnd* focus = app ? app->GetFocusWnd() : nullptr;
        // The list pane's m_nFocusLook becomes 1 only when the list had the focus when the button
        // ran, else 0.
        if (CListerView* list = m_pFrame->GetListPane())
            list->m_nFocusLook = focus == list ? 1 : 0;
        break;
    }
    case IDC_MINI_MENU: {
        CMainFrame* main = app ? app->GetMainFrame() : nullptr;
        // The menu opens centred under the button and sends its commands to the mini frame: a
        // button from x 100 to 135 gives x 117.
        HMENU menu = main ? CMiniMenuBuilder::FindMiniMenu(main->m_menu) : nullptr;
        if (menu) {
            RECT r;
            GetWindowRect(button->m_hWnd, &r);
            TrackPopupMenu(menu, TPM_LEFTBUTTON, (r.left + r.right) / 2, r.bottom, 0,
                           m_pFrame->m_hWnd, nullptr);
        }
        break;
    }
    case IDC_MINI_BACK:
        // SendMessageW runs the frame's restore synchronously, so the refresh that follows already
        // sees the shortened jump history.
        SendMessageW(m_pFrame->m_hWnd, WM_DICT_RESTORESTATE, 0, 0);
        UpdateButtons(0);
        break;
    default:
        return;
    }
    FocusBackToInput(inputWasFocus);
}

void CSimpleBar::DrawBackground(HDC dc, HDC bitmap, const RECT& client) {
    // When the client area is larger than the bitmap in either direction, the bitmap is stretched
    // to the larger size in each, so it never shrinks: a 300x40 bitmap in a 500x30 client is drawn
    // 500x40. Otherwise it is copied one to one.
    if (client.right > m_nBackWidth || client.bottom > m_nBackHeight) {
        const int w = std::max<int>(client.right, m_nBackWidth);
        const int h = std::max<int>(client.bottom, m_nBackHeight);
        StretchBlt(dc, 0, 0, w, h, bitmap, 0, 0, m_nBackWidth, m_nBackHeight, SRCCOPY);
    } else {
        BitBlt(dc, 0, 0, m_nBackWidth, m_nBackHeight, bitmap, 0, 0, SRCCOPY);
    }
}

} // namespace desk
