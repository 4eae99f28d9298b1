// The text pane: the shown entry drawn by the engine's text view model on the
// pane's canvas, its scrolling, selection, copying and dragging, the word
// search of a double click, and the actions of a click on a reference.
#include "desktop/TextPane.h"

#include "desktop/AutoTest.h"
#include "desktop/BCMenu.h"
#include "desktop/CanvasWindow.h"
#include "desktop/DictionaryApp.h"
#include "desktop/FrameKT.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"
#include "desktop/PopBoxes.h"
#include "desktop/Resource.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/UserSetting.h"
#include "KTApi/WString.h"
#include "platform/clipboard.h"
#include "platform/resource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace desk {

using namespace plat;

namespace {

/// The text pane's context menu.
constexpr UINT kContextMenu = 139;

/// The notice drawn when a search found nothing: two runs of display codes.
constexpr WORD kNoticeFirst[] = {0x0393, 0x0A6B, 0x00EA, 0x011C, 0x05A4,
                                 0x0C2F, 0x00DD, 0x00D3, 0x011B, 0x010F};
constexpr WORD kNoticeSecond[] = {0x00EC, 0x0124, 0x0003};

constexpr const char16_t* kNoSound = u"音声データがありません。";
constexpr const char16_t* kMemoFull =
    u"単語帳がいっぱい(3000語)"
    u"のため、追加できませんでした。不要な単語を削除してから、もう一度追加してください。";

/// Reference kinds of a click (the model's GetReferInfo).
enum : BYTE {
    kReferNone = 0,
    kReferExample = 2,
    kReferExplain = 3,
    kReferJump = 4,
    kReferList = 5,
    kReferSound = 6,
    kReferEnlarge = 8,
    kReferUrl = 10,
    kReferPicture = 11,
};

// Packs a client point into one value, x in the low 16 bits and y in the high 16, each cut to a
// WORD: (5, 300) becomes 0x012C0005. A negative coordinate wraps, so -3 packs as 0xFFFD;
// OnMouseMove clamps to zero before packing.
DWORD PackPoint(POINT p) {
    return static_cast<DWORD>(static_cast<WORD>(p.x)) | static_cast<DWORD>(static_cast<WORD>(p.y))
                                                            << 16;
}

// Both halves go through short, so a point left of or above the client area (reported while the
// mouse is captured) comes out negative rather than near 65535.
POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

} // namespace

bool IsOpenableWebAddress(const std::u16string& address) {
    auto scheme = [&](std::u16string_view prefix) {
        // An address no longer than the prefix fails, so a bare scheme is refused.
        if (address.size() <= prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char16_t c = address[i];
            // Only ASCII capitals are lowered, by adding 32; the prefixes are all lower case, so
            // the compare ignores case for the scheme alone.
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    if (!scheme(u"http://") && !scheme(u"https://"))
        return false;
    return std::none_of(address.begin(), address.end(), [](char16_t c) {
        return c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
    });
}

// The pane starts with no shown entry. The pop-up menu's copy and clear commands are routed to
// CopySelection and ClearSelection.
CMainTextView::CMainTextView() : CEntryTextScroll(0, 10) {
    KTEntryInfoSetNull(&m_ShownEntry);
    HandleCommand(ID_POPUP_COPY, [this] { CopySelection(); });
    HandleCommand(ID_POPUP_CLEAR, [this] { ClearSelection(); });
}

CMainTextView::~CMainTextView() {
    // The engine keeps the main text window's canvas: it must not outlive the pane.
    m_pProject->ForgetTextCanvas(&m_Canvas);
}

// Returns 0 if the base pane cannot be created, and 1 after the engine has the canvas and screen
// size.
BOOL CMainTextView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CCanvasPane::Create(style, rect, parent, id))
        return 0;
    // The first size message may match the canvas and change nothing: the engine gets the
    // canvas and the text screen's size now.
    SetScreenSize();
    // As in FontSwitch and OnSize, the engine's current text canvas is restored after
    // SetScreenSize has made this pane's canvas current.
    m_pProject->RestoreTextCanvas();
    return 1;
}

bool CMainTextView::AutoTest() const {
    return m_pProject->IsAutoTest() != 0;
}

// Every notice to the frame goes through here, and nothing is sent while there is no frame handle.
void CMainTextView::SendFrame(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hFrame)
        SendMessageW(m_hFrame, message, wParam, lParam);
}

// Custom colour 0 is the background and colour 1 the drawing colour. OnDraw fills the area beyond
// an empty canvas with colour 0 as well. Nothing happens on an empty canvas.
void CMainTextView::ClearCanvas() {
    if (m_Canvas.IsEmpty())
        return;
    m_Canvas.SetBkColor(m_pSetting->GetCustomColor(0));
    m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(1));
    m_Canvas.ClearScreen();
}

// ---- showing ----

void CMainTextView::ShowEntry(tagEntryInfo* entry, LPARAM lParam) {
    CDictionaryApp* app = GetApp();
    // Marks the active frame as ready to show. OnLButtonDown and OnLButtonDblClk act on clicks
    // only once this is set, or in the automatic test mode.
    if (auto* active = app ? dynamic_cast<CFrameKT*>(app->GetActiveFrame()) : nullptr)
        active->m_nDisplayReady = 1;
    // A wait cursor is shown while the entry is laid out, and the previous cursor is put back
    // before the final cursor shape is worked out.
    const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // An entry is drawn only when one is given and Soft() is false. The entry is copied into
    // m_ShownEntry, any playing sound is stopped, and the text model is chosen by the entry's
    // dictionary ID and the project's text type.
    if (entry && !Soft()) {
        std::memcpy(&m_ShownEntry, entry, sizeof m_ShownEntry);
        m_pProject->TerminatedMp3Player();
        m_nDictID = static_cast<short>(m_ShownEntry.wDictID);
        m_pModel = m_pProject->GetTextViewDataMng(m_ShownEntry.wDictID, m_pProject->GetTextType());
        ClearCanvas();
        if (m_pModel)
            m_pModel->DispText(&m_Canvas, &m_ShownEntry, m_ShownEntry.wDictID);
        UpdateView();
        RefreshStatus();
    } else {
        // Without an entry the pane drops its model and dictionary. Redraw then takes its no-model
        // path, where a non-zero lParam makes it quiet so the not-found notice is not drawn.
        m_nDictID = -1;
        m_pModel = nullptr;
        Redraw(lParam != 0 ? 1 : 0);
        if (app)
            app->SetActiveStatus(u"", 0);
    }
    // Resetting the flag lets a later double click start a new word search; OnLButtonDblClk
    // refuses one while it is set.
    m_bWordSearch = 0;
    // The engine is told the shown dictionary; the value -1 for no dictionary reaches it as
    // 0xFFFF.
    m_pProject->SetActivedTextDictID(static_cast<WORD>(m_nDictID));
    SetCursor(before);
    SetCursorShape();
    SendFrame(WM_DICT_UPDATEBUTTONS, 0, 0);
}

// While no entry is opened and the active dictionary's search type is 2, 3, 4 or 6, the status
// line shows the search's record count with its suffix. Otherwise it shows the shown dictionary's
// name, or is empty.
void CMainTextView::RefreshStatus() {
    CDictionaryApp* app = GetApp();
    if (!app)
        return;
    std::u16string text;
    CKTDictionary* active = m_pProject->GetActivedDict();
    const BYTE kind = active && !m_nEntryOpened ? active->GetSearchType() : 0;
    if (!m_nEntryOpened && (kind == 2 || kind == 3 || kind == 4 || kind == 6)) {
        // 24 bytes hold any int in decimal with its sign and terminator.
        char count[24];
        std::snprintf(count, sizeof count, "%d", m_pProject->GetRecordSearchCount());
        // The ASCII digits are widened unit by unit into the UTF-16 text.
        text.assign(count, count + std::strlen(count));
        text += u"件";
    } else if (m_nDictID != -1) {
        const WORD id = static_cast<WORD>(m_nDictID);
        if (CKTDictionary* dict = m_pProject->GetDictionaryByDictID(id))
            if (const WCHAR* name = dict->GetDictionaryName(id))
                text = name;
    }
    app->SetActiveStatus(text.c_str(), 0);
}

// With a model the text and its selection are drawn again. Without one, the not-found notice
// appears only when the engine is connected (state 1), the active list is empty and not coming
// back, text was typed, the call is not quiet and the list's data is undamaged.
void CMainTextView::Redraw(int quiet) {
    m_nNoticeShown = 0;
    ClearCanvas();
    if (m_pModel) {
        if (!Soft()) {
            m_pModel->UpdateText(&m_Canvas);
            m_pModel->DispInvert(&m_Canvas);
        }
        UpdateView();
        return;
    }
    CKTListViewDataMng* list = m_pProject->GetActivedListDataMng();
    // If the guarded item count cannot be read, the fallback -1 is not 0, so no notice is drawn.
    if (m_pProject->GetConnectedState() == 1 && !Soft() && list && !m_nListComingBack &&
        KTSoftGuard(m_pProject, -1, [&] { return static_cast<int>(list->GetItemCount()); }) == 0) {
        // The input box of the window the user typed into.
        CDictionaryApp* app = GetApp();
        CFrameKT* mini = app ? app->GetMiniFrame() : nullptr;
        const bool inMini =
            m_pProject->IsSimpleMode() && mini && mini->m_hWnd && IsWindowVisible(mini->m_hWnd);
        CFrameKT* from = inMini ? mini : (app ? app->GetMainFrame() : nullptr);
        CComboBox* box = from ? from->GetInputBox() : nullptr;
        const bool typed = box && box->m_hWnd && GetWindowTextLengthW(box->m_hWnd) > 0;
        // A dictionary whose data could not be read found nothing because of the damage: the
        // read error is told (the box, the status line), not that nothing matches.
        const bool damaged =
            list->IsReadFailed() || !m_pProject->GetDataFault(list->GetDictID()).empty();
        if (typed && !quiet && !damaged)
            DrawNotice(inMini ? 1 : 0);
    }
    UpdateView();
}

// Draws the two code runs glyph by glyph from (1, 1), wrapping to a new line when a glyph would
// pass the canvas width. The mini window uses size 2 with a 28-pixel line step; the main one uses
// the project's font size and line height.
void CMainTextView::DrawNotice(int mini) {
    if (m_Canvas.IsEmpty())
        return;
    const WORD fileNo = m_pProject->FileID2No(0x1000);
    const DWORD size = mini ? 2u : static_cast<DWORD>(m_pProject->GetFontSize());
    const int step = mini ? 28 : m_pProject->GetLineHeight();
    const int width = m_Canvas.GetCanvasWidth();
    CFontDisplay* font = CFontDisplay::GetDefaultObject(m_pProject);
    auto widthOf = [&](WORD code) {
        int w = 0, h = 0;
        font->GetFontInfo(fileNo, code, size, &w, &h);
        return w;
    };
    int x = 1, y = 1;
    auto put = [&](WORD code) {
        if (x + widthOf(code) > width) {
            x = 1;
            y += step;
        }
        m_Canvas.MoveCursorTo(static_cast<short>(x), static_cast<short>(y));
        // CharOutput returns the glyph's advance, which moves x for the next glyph.
        x += m_Canvas.CharOutput(code, size, fileNo, 1);
    };
    for (WORD code : kNoticeFirst)
        put(code);
    // The second run is measured as a whole and moved to a new line if it does not fit, so it is
    // never split. With width 300, x at 250 and the run 80 wide, it starts at (1, y + step).
    int second = 0;
    for (WORD code : kNoticeSecond)
        second += widthOf(code);
    if (x + second > width) {
        x = 1;
        y += step;
    }
    for (WORD code : kNoticeSecond)
        put(code);
    // Redraw resets this flag before drawing again.
    m_nNoticeShown = 1;
}

// The line counts come from the model, or are all zero when there is no model or Soft() is true.
// PaintWindow then shows the canvas.
void CMainTextView::UpdateView() {
    if (m_pModel && !Soft()) {
        m_pModel->GetCurrTextInfo(&m_nTotalLines, &m_nFirstLine, &m_nFixedLines);
    } else {
        m_nTotalLines = m_nFirstLine = m_nFixedLines = 0;
    }
    PaintWindow();
}

// The range is the total line count, or the pane's lines when there is none. The page is the
// pane's lines less the fixed lines, and the range grows so the first shown line plus a page fits.
// Total 40, pane 20, fixed 2 and first 30 give page 18 and range 48. Without a model the range is
// 1.
void CMainTextView::UpdateScrollBar() {
    if (!m_hWnd)
        return;
    int range = m_nTotalLines > 0 ? m_nTotalLines : m_nPaneLines;
    const int page = m_nPaneLines > m_nFixedLines ? m_nPaneLines - m_nFixedLines : range;
    if (m_nFirstLine > 0 && range < m_nFirstLine + page)
        range = m_nFirstLine + page;
    if (!m_pModel)
        range = 1;
    SetVerticalScroll(m_hWnd, range, page, m_nFirstLine);
}

// Mode 1 redraws, mode 2 lays the text out again for a new font or size, and mode 3 rewrites the
// text (or clears the canvas) without UpdateView, so nothing is repainted here. Other values do
// nothing.
void CMainTextView::RefreshView(int how) {
    if (Soft())
        return;
    switch (how) {
    case 1:
        Redraw(0);
        break;
    case 2:
        FontSwitch();
        break;
    case 3:
        if (m_pModel)
            m_pModel->UpdateText(&m_Canvas);
        else
            ClearCanvas();
        break;
    default:
        break;
    }
}

// The status line depends on whether an entry is opened (the count or the dictionary name), so it
// is refreshed when this changes.
void CMainTextView::SetEntryOpened(int opened) {
    m_nEntryOpened = opened;
    if (m_pModel && !Soft())
        RefreshStatus();
}

// Without a window the size sent is 0 by 0. Negative client sizes are clamped to 0 before being
// cut to WORD. The pane's line count is read back from the engine after the size is set.
void CMainTextView::SetScreenSize() {
    RECT r{};
    if (m_hWnd)
        GetClientRect(m_hWnd, &r);
    m_pProject->SetTextCanvas(&m_Canvas);
    m_pProject->SetTextScreenSize(static_cast<BYTE>(m_pProject->GetActivedWindow()),
                                  static_cast<WORD>(std::max<LONG>(0, r.right)),
                                  static_cast<WORD>(std::max<LONG>(0, r.bottom)));
    m_nPaneLines = m_pProject->GetTextLines();
}

// The screen size is set first so that TextFontSwitch lays the text out for the current size. The
// engine's current canvas is restored at the end, after this pane's canvas was made current.
void CMainTextView::FontSwitch() {
    SetScreenSize();
    if (m_pModel) {
        if (!Soft())
            m_pModel->TextFontSwitch(&m_Canvas);
    } else {
        Redraw(0);
    }
    SetCursorShape();
    UpdateView();
    m_pProject->RestoreTextCanvas();
    SendFrame(WM_DICT_UPDATEBUTTONS, 1003, 0);
}

void CMainTextView::ForgetText() {
    m_pModel = nullptr;
    ClearCanvas();
    UpdateView();
}

// Only in simple mode with a simple-mode font size of 0 and an existing window. Unlike
// SetScreenSize, this does not make this pane's canvas the engine's text canvas.
void CMainTextView::UpdateMiniLines() {
    if (!m_pProject->IsSimpleMode() || m_pSetting->GetSMFontSize() != 0 || !m_hWnd)
        return;
    RECT r{};
    GetClientRect(m_hWnd, &r);
    m_pProject->SetTextScreenSize(static_cast<BYTE>(m_pProject->GetActivedWindow()),
                                  static_cast<WORD>(std::max<LONG>(0, r.right)),
                                  static_cast<WORD>(std::max<LONG>(0, r.bottom)));
    m_nPaneLines = m_pProject->GetTextLines();
}

void CMainTextView::OnSize(int cx, int cy) {
    // A size equal to the canvas only asks for a repaint. This is the case Create handles by
    // itself, since the first size message may change nothing.
    if (cx == m_Canvas.GetCanvasWidth() && cy == m_Canvas.GetCanvasHeight()) {
        InvalidateRect(m_hWnd, nullptr, 0);
        return;
    }
    if (m_nSizing)
        return;
    // The canvas is kept at least 1 by 1 pixel, even when the pane shrinks to nothing.
    m_Canvas.OnSize(static_cast<WORD>(std::max(1, cx)), static_cast<WORD>(std::max(1, cy)));
    m_pProject->SetTextCanvas(&m_Canvas);
    m_pProject->SetTextScreenSize(static_cast<BYTE>(m_pProject->GetActivedWindow()),
                                  static_cast<WORD>(std::max(0, cx)),
                                  static_cast<WORD>(std::max(0, cy)));
    m_nPaneLines = m_pProject->GetTextLines();
    if (Soft()) {
        ClearCanvas();
        InvalidateRect(m_hWnd, nullptr, 0);
    } else if (m_pModel) {
        // Expanded text keeps its layout on resize; otherwise the shown text is laid out again for
        // the new size.
        if (!m_pProject->IsExpandText())
            FontSwitch();
    } else if (m_pProject->GetConnectedState() == 1) {
        Redraw(0);
    } else {
        ClearCanvas();
        InvalidateRect(m_hWnd, nullptr, 0);
    }
    // A pop-up level open meanwhile stays the current text window.
    m_pProject->RestoreTextCanvas();
}

// ---- scrolling ----

void CMainTextView::AfterTextStep() {
    // The lines under the pointer have moved, so the cursor shape is worked out again before the
    // repaint.
    SetCursorShape();
    UpdateView();
}

void CMainTextView::OnVScroll(int code, int pos) {
    TextScrollRequest(code, pos);
}

// ---- cursor, keys, characters ----

void CMainTextView::SetCursorShape() {
    // Does nothing while a search runs, while Soft() is true or before the window exists.
    if (m_pProject->SearchState() != 0 || Soft() || !m_hWnd)
        return;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(m_hWnd, &p);
    RECT r{};
    GetClientRect(m_hWnd, &r);
    HCURSOR cursor = LoadCursorW(nullptr, IDC_ARROW);
    const bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    // The model's IsReferArea picks the cursor: 1 gives the hand, 2 gives the picture cursor,
    // falling back to the hand when that cannot be loaded, and anything else leaves the arrow.
    if (inside && m_pModel) {
        const int k = m_pModel->IsReferArea(PackPoint(p));
        if (k == 1) {
            cursor = LoadCursorW(nullptr, IDC_HAND);
        } else if (k == 2) {
            HCURSOR picture = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_PICTURE_CURSOR));
            cursor = picture ? picture : LoadCursorW(nullptr, IDC_HAND);
        }
    }
    SetCursor(cursor);
}

// Returns true when the key was used. Ctrl+1 copies the panes to the clipboard; GetKeyState is
// negative only while Ctrl is held. An IME processing key moves focus to the active frame's input
// box so the composition goes there.
bool HandlePaneKey(UINT key) {
    CDictionaryApp* app = GetApp();
    switch (key) {
    case '1':
        if (GetKeyState(VK_CONTROL) >= 0)
            return false;
        if (app)
            app->CopyPanesToClipboard();
        return true;
    case VK_PROCESSKEY:
        if (auto* frame = app ? dynamic_cast<CFrameKT*>(app->GetActiveFrame()) : nullptr)
            if (CComboBox* box = frame->GetInputBox())
                SetFocus(box->m_hWnd);
        return true;
    default:
        return false;
    }
}

// Typed characters go to the input box except in the history and collection lists. Tab, other
// control codes below 0x20 and DEL are never forwarded. For example 'a' (0x61) in dictionary
// 0x0100 is forwarded.
bool IsTypedIntoInput(CKTProject* project, UINT ch) {
    // The pseudo dictionaries whose lists take no typed characters.
    constexpr WORD kHistoryDict = 0xF009, kCollectionDict = 0xF008;
    const WORD active = project->GetActivedDictID();
    if (active == kHistoryDict || active == kCollectionDict)
        return false;
    return ch != 9 && ch >= 0x20 && ch != 0x7F;
}

void CMainTextView::OnKeyDown(UINT key) {
    if (Soft())
        return;
    switch (key) {
    case VK_RETURN:
        // Return asks the frame to open the shown entry only while none is opened; Escape asks for
        // the previous state only while one is.
        if (m_nEntryOpened == 0 && m_pModel) {
            SetFocus(m_hWnd);
            SendFrame(WM_DICT_OPENENTRY, 0, 0);
        }
        break;
    case VK_ESCAPE:
        if (m_nEntryOpened == 1 && m_pModel)
            SendFrame(WM_DICT_RESTORESTATE, 0, 0);
        break;
    default:
        // Scrolling keys go to the text first, and only keys it does not take are tried as pane
        // keys.
        if (!TextMoves().Key(key, true))
            HandlePaneKey(key);
        break;
    }
}

void CMainTextView::OnChar(UINT ch) {
    if (Soft())
        return;
    if (!IsTypedIntoInput(m_pProject, ch))
        return;
    if (CDictionaryApp* app = GetApp())
        app->TypeIntoInput(static_cast<WCHAR>(ch));
}

// ---- mouse ----

void CMainTextView::OnLButtonDown(POINT p) {
    // Capture is taken first so the release and drag moves arrive even outside the pane.
    // PrepareModal and OnLButtonUp release it.
    SetCapture(m_hWnd);
    SetFocus(m_hWnd);
    CDictionaryApp* app = GetApp();
    auto* active = app ? dynamic_cast<CFrameKT*>(app->GetActiveFrame()) : nullptr;
    if (!((active && active->m_nDisplayReady) || AutoTest()) || Soft() || !m_pModel)
        return;
    const DWORD point = PackPoint(p);
    // A press inside the selection starts a drag of the selected text. Anywhere else, the model
    // reports what reference, if any, lies under the point.
    if (m_pModel->IsInvertArea(point)) {
        // The automatic test mode sets up no drag and drop (the drag would wait for the real
        // mouse, which the test filter keeps away): a click in the selection starts no drag.
        if (!AutoTest())
            DragSelection();
    } else {
        TKTReferInfo info{};
        const BYTE kind = m_pModel->GetReferInfo(point, &info);
        ActOnReference(kind, &info, point);
    }
    if (AutoTest())
        SetFocus(m_hWnd);
}

// Does nothing without a model or while Soft() is true. kind is the model's reference kind at the
// packed point, and info holds its target table.
void CMainTextView::ActOnReference(BYTE kind, TKTReferInfo* info, DWORD point) {
    if (!m_pModel || Soft())
        return;
    // A target in a menu dictionary does nothing.
    if (info->pEntry && (info->pEntry[0].wDictID & 0x300) == 0x300)
        return;
    // A press on no reference goes to the model's own press handling, which can start or clear a
    // selection. The view is updated only when that returns 0.
    if (kind == kReferNone) {
        if (m_pModel->TextLBDown(&m_Canvas, point) == 0) {
            UpdateView();
            SendFrame(WM_DICT_UPDATEBUTTONS, 0, 0);
        }
        return;
    }
    if (!info->pEntry)
        return;
    // The rectangle of the clicked reference's line anchors the boxes and lists opened below.
    m_rcReference = ReferenceLineRect(
        m_hWnd, m_pModel, POINT{static_cast<LONG>(point & 0xFFFF), static_cast<LONG>(point >> 16)});
    // The target table belongs to the text object and changes with its next call.
    tagEntryInfo target = info->pEntry[0];
    switch (kind) {
    case kReferExample:
    case kReferExplain:
    case kReferEnlarge:
        OpenTextBox(target, kind);
        break;
    case kReferJump:
        JumpTo(info);
        break;
    case kReferList:
        OpenReferenceList(info);
        break;
    case kReferSound:
        PlaySound(target);
        break;
    case kReferUrl:
        OpenWebAddress(&target);
        break;
    case kReferPicture:
        OpenPicture(target);
        break;
    default:
        break;
    }
}

// The selection is cleared before a modal box opens. The capture taken on the button press is
// released so the box gets the mouse.
void CMainTextView::PrepareModal() {
    if (m_pModel && !Soft()) {
        m_pModel->ClearInvert(&m_Canvas);
        UpdateView();
    }
    ReleaseCapture();
}

// Any sound is stopped first. The pop level made by CreatePopWindow is paired with
// DestroyPopWindow after the box closes. The box lives in its own block, so it is gone before
// ModalClosed and before the return parameter is read.
void CMainTextView::OpenTextBox(const tagEntryInfo& target, int kind) {
    m_pProject->TerminatedMp3Player();
    // At the engine's last pop-up level no further box opens.
    if (!m_pProject->CreatePopWindow(target.wDictID, static_cast<BYTE>(kind))) {
        ReleaseCapture();
        return;
    }
    // The shown entry is handed to the engine as the last text entry before the box shows the
    // target.
    m_pProject->SetLastTextEntry(&m_ShownEntry);
    tagEntryInfo entry = target;
    {
        CBasePopBox box(CWnd::FromHandlePermanent(m_hFrame));
        box.SetAnchor(m_rcReference);
        box.SetTitle(kind == kReferExample ? u"例文" : kind == kReferExplain ? u"解説" : u"拡大");
        box.SetEntry(&entry);
        int w = 0, h = 0;
        m_pProject->GetDefaultPopWindowSize(&w, &h);
        box.SetBoxSize(w, h);
        PrepareModal();
        box.DoModal();
    }
    if (CDictionaryApp* app = GetApp())
        app->ModalClosed(this);
    m_pProject->DestroyPopWindow();
    HandleReturnParameter(true);
}

// No pop level is created here, and the return parameter is handled with textBox false, so a word
// sent back from the list is not searched.
void CMainTextView::OpenReferenceList(TKTReferInfo* info) {
    m_pProject->TerminatedMp3Player();
    {
        CPopList list(CWnd::FromHandlePermanent(m_hFrame));
        list.SetAnchor(m_rcReference);
        list.SetTitle(u"参照");
        list.Fill(info);
        int w = 0, h = 0;
        m_pProject->GetDefaultPopWindowSize(&w, &h);
        list.SetBoxSize(w, h);
        PrepareModal();
        list.DoModal();
    }
    if (CDictionaryApp* app = GetApp())
        app->ModalClosed(this);
    HandleReturnParameter(false);
}

// The first target entry is saved as the engine's single pick-jump entry. The frame gets the
// engine's saved copy rather than info's table, which changes on the model's next call.
void CMainTextView::JumpTo(TKTReferInfo* info) {
    m_pProject->TerminatedMp3Player();
    TKTPopParam chosen{0, static_cast<WORD>(sizeof(tagEntryInfo)),
                       reinterpret_cast<BYTE*>(info->pEntry)};
    m_pProject->SavePickJumpEntry(1, &chosen);
    TKTReferInfo* pick = m_pProject->GetPickJumpEntry();
    if (pick->wCount && pick->pEntry)
        SendFrame(WM_DICT_JUMPENTRY, reinterpret_cast<WPARAM>(pick->pEntry), 0);
}

void CMainTextView::PlaySound(const tagEntryInfo& target) {
    m_pModel->SetNoPick();
    // An entry number of 0xFFFFFFFF means there is no sound data. The warning is shown with the
    // engine's message-box flag set around it.
    if (target.dwEntryNo == 0xFFFFFFFF) {
        m_pProject->SetPopMsgBoxFlag(1);
        MessageBoxW(m_hWnd, kNoSound, kWindowTitle, MB_ICONWARNING);
        m_pProject->SetPopMsgBoxFlag(0);
        return;
    }
    // For a sound the target's first field is the data file number, its entry number the sound.
    m_pProject->PlayMp3Data(target.wDictID, target.dwEntryNo);
}

// GetURLString fills at most 512 units. A negative result ends the action, and the length is taken
// over at most 511 units. In the automatic test mode the address is logged and not opened.
void CMainTextView::OpenWebAddress(tagEntryInfo* target) {
    WORD buffer[512] = {};
    if (m_pModel->GetURLString(target, buffer) < 0)
        return;
    const std::u16string address(reinterpret_cast<const char16_t*>(buffer),
                                 TextLength(buffer, 511));
    // Only a plain web address leaves the program; a file, script or other scheme is refused.
    if (!IsOpenableWebAddress(address))
        return;
    if (AutoTest()) {
        TestOptions().LogUrl(address);
        return;
    }
    const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ShellExecuteW(nullptr, u"open", address.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    SetCursor(before);
}

// The picture box opens without a pop level of its own and leaves no return parameter to handle.
void CMainTextView::OpenPicture(const tagEntryInfo& target) {
    m_pProject->TerminatedMp3Player();
    tagEntryInfo picture = target;
    {
        CImgPopBox box(CWnd::FromHandlePermanent(m_hFrame));
        box.SetAnchor(m_rcReference);
        box.SetEntry(&picture);
        PrepareModal();
        box.DoModal();
    }
    if (CDictionaryApp* app = GetApp())
        app->ModalClosed(this);
}

// Reads what the closed pop-up left with the engine. Each handled code cleans the parameter before
// the frame is told, so a later call does not act on it again. textBox is false for the reference
// list, whose search-word result is ignored.
void CMainTextView::HandleReturnParameter(bool textBox) {
    TKTPopParam* param = m_pProject->GetPopReturnParameter();
    if (!param || Soft())
        return;
    switch (param->wCode) {
    case WM_DICT_JUMPENTRY: {
        m_pProject->SavePickJumpEntry(0, nullptr);
        m_pProject->CleanPopReturnParameter();
        TKTReferInfo* pick = m_pProject->GetPickJumpEntry();
        if (pick->wCount && pick->pEntry)
            SendFrame(WM_DICT_JUMPENTRY, reinterpret_cast<WPARAM>(pick->pEntry), 0);
        break;
    }
    case WM_DICT_SEARCHWORD: {
        if (!textBox)
            break;
        // The word without line breaks, at most 250 units.
        WCHAR* word = m_pProject->GetPickJumpChar();
        const auto* in = reinterpret_cast<const WCHAR*>(param->pBuffer);
        // wSize counts bytes, so the number of UTF-16 units is half of it. CR and LF are dropped,
        // and copying stops at a zero unit or kWordUnits kept units: "ab\r\ncd" becomes "abcd".
        const std::size_t units = param->pBuffer ? param->wSize / 2 : 0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < units && in[i] && n < kWordUnits; ++i)
            if (in[i] != u'\r' && in[i] != u'\n')
                word[n++] = in[i];
        // The terminator lands at index n, at most kWordUnits, so the engine's pick buffer must
        // hold kWordUnits + 1 units.
        word[n] = 0;
        m_pProject->CleanPopReturnParameter();
        SendFrame(WM_DICT_SEARCHWORD, reinterpret_cast<WPARAM>(word), 0);
        break;
    }
    case WM_DICT_NOACTION:
        m_pProject->CleanPopReturnParameter();
        break;
    default:
        break;
    }
}

// Drags the selected text, as the model's TextGetPKStr gives it, from the pane's drag source.
void CMainTextView::DragSelection() {
    DragText(m_DragSource, m_pModel->TextGetPKStr());
}

void CMainTextView::OnLButtonUp(POINT p) {
    if (m_pModel && !Soft()) {
        TKTReferInfo info{};
        // A release over a reference ends no selection; such a press was handled as a reference in
        // OnLButtonDown.
        if (m_pModel->GetReferInfo(PackPoint(p), &info) == kReferNone) {
            m_pModel->TextLBUp(&m_Canvas, PackPoint(p));
            UpdateView();
        }
    }
    ReleaseCapture();
}

void CMainTextView::OnMouseMove(UINT flags, POINT p) {
    // Only drags with the left button held extend the selection.
    if (!(flags & MK_LBUTTON) || Soft() || !m_pModel)
        return;
    // Negative coordinates while captured are clamped to 0 so that packing does not wrap them into
    // large values; -3 would otherwise pack as 0xFFFD.
    p.x = std::max<LONG>(0, p.x);
    p.y = std::max<LONG>(0, p.y);
    m_pModel->TextLBDrag(&m_Canvas, PackPoint(p));
    UpdateView();
    SendFrame(WM_DICT_UPDATEBUTTONS, 0, 0);
}

void CMainTextView::OnLButtonDblClk(POINT p) {
    CDictionaryApp* app = GetApp();
    auto* active = app ? dynamic_cast<CFrameKT*>(app->GetActiveFrame()) : nullptr;
    // While the program is busy, a double click is ignored unless the frame's display is ready or
    // the automatic test mode is on. m_bWordSearch blocks a second search until ShowEntry resets
    // it.
    if (Busy() && !((active && active->m_nDisplayReady) || AutoTest()))
        return;
    if (!m_pModel || Soft() || m_bWordSearch)
        return;
    // The first press of the double click selected the one character under the pointer:
    // the selection grows to the whole word there, unless a longer one was dragged.
    if (m_pModel->TextSelectWord(&m_Canvas, PackPoint(p))) {
        UpdateView();
        SendFrame(WM_DICT_UPDATEBUTTONS, 0, 0);
    }
    // The search runs only when the pointer lies inside the resulting selection.
    if (!m_pModel->IsInvertArea(PackPoint(p)))
        return;
    m_pProject->TerminatedMp3Player();
    const WORD* text = m_pModel->TextGetPKStr();
    if (!text)
        return;
    // The part before the first line break, at most 250 units.
    std::size_t n = 0;
    // Stops at the first CR followed by LF, so a lone CR stays in the word. text[n + 1] is read
    // only while text[n] is not zero. "run\r\nup" yields "run".
    while (n < kWordUnits && text[n] && !(text[n] == u'\r' && text[n + 1] == u'\n'))
        ++n;
    WCHAR* word = m_pProject->GetPickJumpChar();
    std::copy(text, text + n, word);
    word[n] = 0;
    // An empty word, or one of spaces only, starts no search (all_of is true for zero units).
    if (std::all_of(word, word + n, [](WCHAR c) { return c == u' '; }))
        return;
    m_bWordSearch = 1;
    SendFrame(WM_DICT_SEARCHWORD, reinterpret_cast<WPARAM>(word), 0);
}

void CMainTextView::OnRButtonUp(POINT p) {
    ReleaseCapture();
    // The menu appears only over a selection, and never in the automatic test mode.
    if (!m_pModel || Soft() || !m_pModel->GetInvertFlag() || AutoTest())
        return;
    BCMenu menu;
    if (!menu.LoadMenu(kContextMenu))
        return;
    HMENU popup = GetSubMenu(menu.GetSafeHmenu(), 0);
    if (!popup)
        return;
    EnableMenuItem(popup, ID_POPUP_COPY, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(popup, ID_POPUP_CLEAR, MF_BYCOMMAND | MF_ENABLED);
    POINT screen = p;
    ClientToScreen(m_hWnd, &screen);
    // The menu pointer is set only while TrackPopupMenu runs, so WindowProc routes the owner-draw
    // and menu-character messages to BCMenu. It is cleared before the local menu is destroyed.
    m_pContextMenu = &menu;
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    m_pContextMenu = nullptr;
}

// ---- selection and clipboard ----

int CMainTextView::HasSelection() {
    // 1 only when the model reports a selection and Soft() is false.
    return !Soft() && m_pModel && m_pModel->GetInvertFlag() != 0 ? 1 : 0;
}

void CMainTextView::ClearSelection() {
    if (!m_pModel || Soft())
        return;
    m_pModel->ClearInvert(&m_Canvas);
    UpdateView();
    SendFrame(WM_DICT_UPDATEBUTTONS, 0, 0);
}

int CMainTextView::CopySelection() {
    if (!m_pModel || Soft())
        return 0;
    // Returns the clipboard call's result, or 0 when there is no model or Soft() is true.
    return CopyTextToClipboard(m_hWnd, m_pModel->TextGetPKStr());
}

void CMainTextView::AddMemo() {
    // Adding saves the word collection on the unit, which may be gone by now (-1).
    const int count =
        KTSoftGuard(m_pProject, -1, [&] { return m_pProject->AddMemo(&m_ShownEntry); });
    // A full folder refuses the entry and saves nothing: the user is told, once, here.
    if (count == 0 && m_pProject->MemoIsFull())
        MessageBoxW(m_hWnd, kMemoFull, kWindowTitle, MB_ICONWARNING);
}

// Dictionary IDs 0 and -1 never count as full-text entries. Otherwise the engine's full-text flag
// is returned.
int CMainTextView::IsFullTextEntry() {
    if (!m_pModel || m_nDictID == 0 || m_nDictID == -1 || Soft())
        return 0;
    return m_pProject->GetFullTextFlag();
}

int CMainTextView::IsFullTextShown() {
    return !Soft() && IsFullTextEntry() ? m_pProject->GetFullTextMode() : 0;
}

// Idioms are not offered in full-text display. The low byte of the model's answer is returned, and
// the entry it fills is discarded.
int CMainTextView::CanShowIdiom() {
    if (!m_pModel || m_nDictID == 0 || m_nDictID == -1 || Soft() ||
        (IsFullTextEntry() && IsFullTextShown()))
        return 0;
    tagEntryInfo entry{};
    return m_pModel->IsExistIdiom(&entry) & 0xFF;
}

// ---- full text, idioms, opening ----

void CMainTextView::OnFullText() {
    if (!m_pModel || Soft())
        return;
    // Toggles the engine's full-text mode and draws the shown entry again from its start in the
    // new mode.
    m_pProject->SetFullTextMode(!m_pProject->GetFullTextMode());
    ClearCanvas();
    m_pModel->DispFullText(&m_Canvas, &m_ShownEntry, static_cast<WORD>(m_nDictID));
    UpdateView();
    SendFrame(WM_DICT_UPDATEBUTTONS, 1003, 0);
    SendFrame(WM_DICT_UPDATEBUTTONS, 1005, 0);
}

void CMainTextView::OnIdiom() {
    if (!m_pModel || Soft())
        return;
    tagEntryInfo entry{};
    // The model fills in the idiom entry, which opens at pop kind 1. Nothing happens when there is
    // none, or when the engine makes no new pop level.
    if (m_pModel->IsExistIdiom(&entry) == 0)
        return;
    m_pProject->TerminatedMp3Player();
    if (!m_pProject->CreatePopWindow(entry.wDictID, 1))
        return;
    m_pProject->SetLastTextEntry(&m_ShownEntry);
    CDictionaryApp* app = GetApp();
    // The window holding focus is noted before the box opens, so focus can be handed back after it
    // closes.
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    {
        CBasePopBox box(CWnd::FromHandlePermanent(m_hFrame));
        CKTDictionary* dict = m_pProject->GetDictionaryByDictID(entry.wDictID);
        box.SetTitle(dict && dict->GetIdiomType() == 1 ? u"熟語" : u"成句");
        box.SetEntry(&entry);
        int w = 0, h = 0;
        m_pProject->GetDefaultPopWindowSize(&w, &h);
        box.SetBoxSize(w, h);
        PrepareModal();
        box.DoModal();
    }
    if (app) {
        // In normal use ModalClosed gets the earlier focus window, or this pane. In a test mode
        // this pane only becomes the modal window again, and test mode 1 also restores focus if
        // the saved window still exists.
        if (g_nTestMode == 0) {
            app->ModalClosed(focus ? focus : this);
        } else {
            app->SetModalWindow(this, 0);
            if (g_nTestMode == 1 && focus && IsWindow(focus->m_hWnd))
                SetFocus(focus->m_hWnd);
        }
    }
    m_pProject->DestroyPopWindow();
    HandleReturnParameter(true);
}

void CMainTextView::OnOpenEntry(tagEntryInfo* entry, LPARAM lParam) {
    // The opened state is set before the Soft() check, so it holds even when nothing is drawn.
    m_nEntryOpened = 1;
    if (Soft())
        return;
    // Saving the history writes to the unit, which may be gone by now.
    KTSoftGuard(m_pProject, 0,
                [&] { return m_pProject->AddHistoryItem(entry ? entry : &m_ShownEntry); });
    // With an entry, that entry is shown. Without one, the current entry is laid out again and the
    // status shows the dictionary name; the search count belongs only to the unopened state.
    if (entry) {
        SetFocus(m_hWnd);
        ShowEntry(entry, lParam);
    } else {
        FontSwitch();
        if (CDictionaryApp* app = GetApp()) {
            std::u16string name;
            if (m_nDictID != -1)
                if (CKTDictionary* dict =
                        m_pProject->GetDictionaryByDictID(static_cast<WORD>(m_nDictID)))
                    if (const WCHAR* n = dict->GetDictionaryName(static_cast<WORD>(m_nDictID)))
                        name = n;
            app->SetActiveStatus(name.c_str(), 0);
        }
    }
    SendFrame(WM_DICT_UPDATEBUTTONS, 0, 0);
}

// ---- jump steps ----

void CMainTextView::SaveState(TKTHistUnit* step) {
    // Stores the opened flag and the shown entry into the jump step; RestoreState reads them back.
    if (!step)
        return;
    step->TextEntryOpened = m_nEntryOpened;
    std::memcpy(&step->TextEntry, &m_ShownEntry, sizeof m_ShownEntry);
}

void CMainTextView::RestoreState(TKTHistUnit* step, LPARAM lParam) {
    if (!step || Soft())
        return;
    m_nEntryOpened = step->TextEntryOpened;
    // A step with no list lines restores an empty pane rather than its saved entry.
    if (step->ListLineCount != 0) {
        tagEntryInfo entry;
        std::memcpy(&entry, &step->TextEntry, sizeof entry);
        ShowEntry(&entry, lParam);
    } else {
        ShowEntry(nullptr, lParam);
    }
}

// ---- focus ----

void CMainTextView::OnKillFocus(HWND to) {
    // Acts only when the pane's frame is the active window and the program is not busy. The
    // selection is cleared when focus moves to the input box (a combo box, the frame's box or a
    // child of it, such as its edit field) or to a list view.
    if (Busy() || GetActiveWindow() != m_hFrame)
        return;
    CWnd* target = CWnd::FromHandlePermanent(to);
    CFrameKT* frame = Frame();
    const bool inputBox =
        dynamic_cast<CComboBox*>(target) ||
        (frame && frame->GetInputBox() && frame->GetInputBox()->m_hWnd == to) ||
        (frame && frame->GetInputBox() && IsChild(frame->GetInputBox()->m_hWnd, to));
    if (inputBox || dynamic_cast<CListerView*>(target))
        ClearSelection();
}

void CMainTextView::OnSetFocus() {
    if (Busy())
        return;
    if (CDictionaryApp* app = GetApp())
        app->SetModalWindow(this, 0);
    // The list pane stops drawing itself as focused once the text pane has focus.
    if (auto* list = dynamic_cast<CListerView*>(CWnd::FromHandlePermanent(m_hListPane)))
        list->SetFocusLook(0);
}

// ---- messages ----

LRESULT CMainTextView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DICT_SHOWENTRY:
        ShowEntry(reinterpret_cast<tagEntryInfo*>(wParam), lParam);
        return 0;
    case WM_DICT_FULLTEXT:
        OnFullText();
        return 0;
    case WM_DICT_IDIOM:
        OnIdiom();
        return 0;
    case WM_DICT_SAVESTATE:
        SaveState(reinterpret_cast<TKTHistUnit*>(wParam));
        // The state and open messages answer kStepDone once handled, as their senders expect.
        return kStepDone;
    case WM_DICT_RESTORESTATE:
        RestoreState(reinterpret_cast<TKTHistUnit*>(wParam), lParam);
        return kStepDone;
    case WM_DICT_OPENENTRY:
        OnOpenEntry(reinterpret_cast<tagEntryInfo*>(wParam), lParam);
        return kStepDone;
    case WM_SIZE: {
        // The base view handles the size first, then the canvas and engine follow the new size.
        const LRESULT r = CView::WindowProc(message, wParam, lParam);
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return r;
    }
    case WM_VSCROLL:
        // The thumb position comes in as a signed 16-bit value.
        OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        break;
    case WM_SETCURSOR:
        // Returning 1 keeps the default handling from replacing the cursor set for the text or its
        // references.
        if (LOWORD(lParam) == HTCLIENT && m_pModel && m_pProject->SearchState() == 0 && !Soft()) {
            SetCursorShape();
            return 1;
        }
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), PointOf(lParam));
        break;
    case WM_MOUSEWHEEL:
        // The wheel scrolls only when there are lines and Soft() is false.
        if (m_nTotalLines > 0 && !Soft())
            TextMoves().Wheel(wParam);
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(PointOf(lParam));
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(PointOf(lParam));
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(PointOf(lParam));
        break;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_MENUCHAR: {
        LRESULT answer = 0;
        // Owner-draw and menu-character messages go to BCMenu only while its context menu is open.
        if (m_pContextMenu && BCMenu::ContextMenuMessage(message, wParam, lParam, &answer))
            return answer;
        break;
    }
    default:
        break;
    }
    return CCanvasPane::WindowProc(message, wParam, lParam);
}

void CMainTextView::OnDraw(HDC dc) {
    // With a model, the scroll bar is left to the text's own updates; without one, it is set here
    // to a range of 1.
    if (!m_pModel)
        UpdateScrollBar();
    RECT r{};
    GetClientRect(m_hWnd, &r);
    const int w = m_Canvas.GetCanvasWidth(), h = m_Canvas.GetCanvasHeight();
    if (!m_Canvas.IsEmpty())
        m_Canvas.OnDraw(dc);
    // The client area beyond the canvas shows the canvas background.
    HBRUSH brush = CreateSolidBrush(m_Canvas.IsEmpty() ? m_pSetting->GetCustomColor(0)
                                                       : m_Canvas.GetBkColor());
    // The strips are filled in the canvas's background colour. A 500 by 400 client area over a 450
    // by 380 canvas fills {450, 0, 500, 400} on the right and {0, 380, 450, 400} below.
    if (r.right > w) {
        RECT right{w, 0, r.right, r.bottom};
        FillRect(dc, &right, brush);
    }
    if (r.bottom > h) {
        // The lower strip stops at the canvas width, so it does not paint over the right strip.
        RECT below{0, h, std::min<LONG>(w, r.right), r.bottom};
        FillRect(dc, &below, brush);
    }
    DeleteObject(brush);
}

} // namespace desk
