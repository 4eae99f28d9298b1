// The main window's commands and their update handlers: font sizes (main and
// mini), larger and smaller text, example word order and priority, unit or
// card first, clipboard search on and off, clearing the input history, the
// colour and web-search settings dialogs and the rights notices; and the
// commands that act on the panes: copy, paste, back, full or standard text,
// idioms and adding the shown entry to the word collection. A command whose
// update handler leaves it disabled is dropped by the command routing.
#include "desktop/ColorSettingDlg.h"
#include "desktop/DictionaryApp.h"
#include "desktop/MainFrame.h"
#include "desktop/PopBoxes.h"
#include "desktop/Panes.h"
#include "desktop/SimpleFrm.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"

namespace desk {

using namespace plat;

namespace {

// Indexed by font size minus one: sizes 1 to 4 map to these four commands. For example, size 3
// maps to ID_FONT_LARGE.
constexpr UINT kFontCommands[4] = {ID_FONT_SMALL, ID_FONT_MIDDLE, ID_FONT_LARGE, ID_FONT_LARGEST};
// Indexed by the mini font size itself, 0 to 4. For example, 0 maps to ID_MINI_FONT_SMALLEST.
constexpr UINT kMiniFontCommands[5] = {ID_MINI_FONT_SMALLEST, ID_MINI_FONT_SMALL,
                                       ID_MINI_FONT_MIDDLE, ID_MINI_FONT_LARGE,
                                       ID_MINI_FONT_LARGEST};

} // namespace

// Every main-font command ends here: the setting is stored, the panes are refreshed with
// RefreshPanes(2) and the bar's buttons are updated, so all three stay in step.
void CMainFrame::SetMainFontSize(int size) {
    m_pSetting->SetFontSize(size);
    RefreshPanes(2);
    m_wndMainBar.UpdateButtons(0);
}

// The shared update lambdas: usbOn enables an item while the USB state is nonzero, and connected
// enables it only while the connected state is exactly 1.
void CMainFrame::RegisterSettingsCommands() {
    auto usbOn = [this](CCmdUI* ui) { ui->Enable(m_pSetting->GetUsbConectState() != 0); };
    auto connected = [this](CCmdUI* ui) { ui->Enable(m_pProject->GetConnectedState() == 1); };

    for (int size = 1; size <= 4; ++size) {
        const UINT id = kFontCommands[size - 1];
        HandleCommand(id, [this, size] { SetMainFontSize(size); });
        // Each of the four items is enabled by the USB state and checked when its size equals the
        // stored size, so only one is checked while the size is between 1 and 4.
        HandleUpdate(id, [this, size, usbOn](CCmdUI* ui) {
            usbOn(ui);
            ui->SetCheck(m_pSetting->GetFontSize() == size);
        });
    }
    HandleCommand(ID_FONT_LARGER, [this] {
        const int size = m_pSetting->GetFontSize();
        // Refused while a search runs. Sizes 1 to 3 step up by one (for example 2 becomes 3), so
        // the size never passes 4.
        if (m_pProject->SearchState() == 0 && size >= 1 && size <= 3)
            SetMainFontSize(size + 1);
    });
    HandleUpdate(ID_FONT_LARGER, [this](CCmdUI* ui) {
        CMainTextView* text = GetTextPane();
        // The update does not look at the search state, so the command checks it again itself.
        ui->Enable(text && !text->IsEmpty() && m_pSetting->GetFontSize() != 4);
    });
    HandleCommand(ID_FONT_SMALLER, [this] {
        const int size = m_pSetting->GetFontSize();
        // Sizes 2 to 4 step down by one (for example 4 becomes 3); size 1 stays as it is.
        if (m_pProject->SearchState() == 0 && size >= 2 && size <= 4)
            SetMainFontSize(size - 1);
    });
    HandleUpdate(ID_FONT_SMALLER, [this](CCmdUI* ui) {
        CMainTextView* text = GetTextPane();
        ui->Enable(text && !text->IsEmpty() && m_pSetting->GetFontSize() != 1);
    });
    for (int size = 0; size <= 4; ++size) {
        const UINT id = kMiniFontCommands[size];
        // Stores the mini font size only; nothing is refreshed here.
        HandleCommand(id, [this, size] { m_pSetting->SetSMFontSize(size); });
        HandleUpdate(id, [this, size, usbOn](CCmdUI* ui) {
            usbOn(ui);
            ui->SetCheck(m_pSetting->GetSMFontSize() == size);
        });
    }

    // Example word order and priority: a change searches the input again.
    auto searchAgain = [this] { SendMessageW(m_hWnd, WM_DICT_INPUTCHANGED, 0, 0); };
    for (int value = 0; value <= 1; ++value) {
        const UINT id = value ? ID_EXAM_ORDER_ON : ID_EXAM_ORDER_NONE;
        // Choosing the value already stored does nothing. A different value is stored, and then
        // the input is searched again.
        HandleCommand(id, [this, value, searchAgain] {
            if (m_pSetting->GetIdxExamOrder() != value) {
                m_pSetting->SetIdxExamOrder(value);
                searchAgain();
            }
        });
        HandleUpdate(id, [this, value](CCmdUI* ui) {
            // Both order items are usable only during a multi-example search.
            ui->Enable(m_pProject->IsMultiExampleSearch() != 0);
            ui->SetCheck(m_pSetting->GetIdxExamOrder() == value);
        });
    }
    // The index into prioIds is the stored priority value: 0 is EJ, 1 is EE and 2 is JE.
    const UINT prioIds[3] = {ID_EXAM_PRIO_EJ, ID_EXAM_PRIO_EE, ID_EXAM_PRIO_JE};
    for (int value = 0; value <= 2; ++value) {
        HandleCommand(prioIds[value], [this, value, searchAgain] {
            if (m_pSetting->GetExamPrio() != value) {
                m_pSetting->SetExamPrio(value);
                searchAgain();
            }
        });
        HandleUpdate(prioIds[value], [this, value](CCmdUI* ui) {
            ui->Enable(m_pProject->IsMultiExampleSearch() != 0);
            ui->SetCheck(m_pSetting->GetExamPrio() == value);
        });
    }

    // Unit first searches again every time; card first only when it changed the setting.
    HandleCommand(ID_UNIT_FIRST, [this, searchAgain] {
        // Stores 0 even when 0 is already stored, and searches again whenever the search is a
        // multi-card one.
        m_pSetting->SetSearchFirst(0);
        if (m_pProject->IsMultiCardSearch())
            searchAgain();
    });
    HandleCommand(ID_CARD_FIRST, [this, searchAgain] {
        // Returns at once when SetSearchFirst(1) returns 1; any other return value goes on to the
        // search below.
        if (m_pSetting->SetSearchFirst(1) == 1)
            return;
        if (m_pProject->IsMultiCardSearch())
            searchAgain();
    });
    // Value 0 registers the update for ID_UNIT_FIRST and value 1 for ID_CARD_FIRST; the item whose
    // value equals GetSearchFirst is checked.
    for (int value = 0; value <= 1; ++value)
        HandleUpdate(value ? ID_CARD_FIRST : ID_UNIT_FIRST, [this, value](CCmdUI* ui) {
            ui->Enable(m_pProject->IsMultiCardSearch() != 0);
            ui->SetCheck(m_pSetting->GetSearchFirst() == value);
        });

    for (int on = 0; on <= 1; ++on) {
        const UINT id = on ? ID_CBSEARCH_ON : ID_CBSEARCH_OFF;
        HandleCommand(id, [this, on] {
            // The stored flag is the inverse of the command: ON writes 0 to CBViewInvalid and OFF
            // writes 1. The bar's button is then checked to match.
            m_pSetting->SetCBViewInvalid(on ? 0 : 1);
            if (CButtonST* button = m_wndMainBar.FindButton(IDC_BTN_CBSEARCH))
                button->SetCheck(on, 1);
        });
        HandleUpdate(id, [this, on, usbOn](CCmdUI* ui) {
            usbOn(ui);
            // For example, a stored 0 checks ON and unchecks OFF.
            ui->SetCheck((m_pSetting->GetCBViewInvalid() == 0) == (on == 1));
        });
    }

    HandleCommand(ID_CLEAR_HISTORY, [this] { OnClearHistory(); });
    HandleUpdate(ID_CLEAR_HISTORY, [this](CCmdUI* ui) {
        // Stays disabled in history or word-collection mode. The main box's entries are checked
        // first. If it has none and a mini frame exists, only the mini frame's box decides. With
        // no mini frame, the saved list m_MiniHistory decides.
        bool any = false;
        if (!IsHistoryOrMemo()) {
            CComboBox* box = GetInputBox();
            CDictionaryApp* app = GetApp();
            CFrameKT* mini = app ? app->GetMiniFrame() : nullptr;
            if (box && box->m_hWnd && box->GetCount() > 0)
                any = true;
            else if (mini)
                any = mini->GetInputBox() && mini->GetInputBox()->m_hWnd &&
                      mini->GetInputBox()->GetCount() > 0;
            else
                any = !m_MiniHistory.empty();
        }
        ui->Enable(any);
    });

    // The mini-dictionary choices: the mini window takes the new dictionary as seen.
    for (DWORD type = 0; type < 2; ++type) {
        const UINT first = type == 0 ? ID_MINI_ALPHA_FIRST : ID_MINI_JAPAN_FIRST;
        const UINT last = type == 0 ? ID_MINI_ALPHA_LAST : ID_MINI_JAPAN_LAST;
        // The command's offset from the first ID of its range is the menu index. For example,
        // first + 2 selects index 2 for that type.
        HandleCommandRange(first, last, [this, type, first](UINT id) {
            m_pProject->SetSMMenuSel(type, id - first);
            CDictionaryApp* app = GetApp();
            // An open simple frame takes the project's dictionary ID for that type, read after the
            // new selection is set.
            if (CSimpleFrm* mini = app ? app->GetSimpleFrame() : nullptr)
                (type == 0 ? mini->m_nAlphaDict : mini->m_nJapanDict) =
                    static_cast<int>(m_pProject->GetSMDictID(type));
        });
        HandleUpdateRange(first, last, [this, type, first](CCmdUI* ui) {
            ui->SetCheck(m_pProject->GetSMMenuSel(type) == ui->m_nID - first);
        });
    }

    HandleCommand(ID_RIGHTS_UNIT, [this] { OnRightsNotice(kUnitNoticesID); });
    // The unit notice needs the connected state to be exactly 1; the card notice below needs any
    // nonzero state and an SD card that reports 1.
    HandleUpdate(ID_RIGHTS_UNIT, connected);
    HandleCommand(ID_RIGHTS_CARD, [this] { OnRightsNotice(kCardNoticesID); });
    HandleUpdate(ID_RIGHTS_CARD, [this](CCmdUI* ui) {
        ui->Enable(m_pProject->GetConnectedState() != 0 && m_pProject->ExistSDCard() == 1);
    });

    HandleCommand(ID_COLOR_SETTING, [this] { OnColorSetting(); });
    HandleUpdate(ID_COLOR_SETTING, connected);
    HandleCommand(ID_WEB_SETTING, [this] { OnWebSetting(); });
    HandleUpdate(ID_WEB_SETTING, connected);
}

void CMainFrame::RegisterPaneCommands() {
    HandleCommand(ID_EDIT_COPY, [this] {
        if (CMainTextView* text = GetTextPane())
            text->CopySelection();
    });
    HandleUpdate(ID_EDIT_COPY, [this](CCmdUI* ui) {
        CMainTextView* text = GetTextPane();
        // Copy is enabled only while the text pane holds a selection.
        ui->Enable(text && text->HasSelection());
    });

    // Paste goes to the input box, and only while its edit field has the focus.
    HandleCommand(ID_EDIT_PASTE, [this] {
        CComboBox* box = GetInputBox();
        // The command needs CF_TEXT on the clipboard, while the update accepts any clipboard
        // format. The focus test in the update is on the focus window's parent being the combo
        // box.
        if (box && box->m_hWnd && IsClipboardFormatAvailable(CF_TEXT))
            SendMessageW(box->m_hWnd, WM_PASTE, 0, 0);
    });
    HandleUpdate(ID_EDIT_PASTE, [this](CCmdUI* ui) {
        CComboBox* box = GetInputBox();
        const HWND focus = GetFocus();
        ui->Enable(m_pSetting->GetUsbConectState() != 0 && box && box->m_hWnd && focus &&
                   plat::GetParent(focus) == box->m_hWnd && CountClipboardFormats() > 0);
    });

    HandleCommand(ID_BACK, [this] {
        // The saved state is restored first and the buttons are updated afterwards, so they show
        // the restored state. Back is enabled while the jump history is not empty.
        OnRestoreState();
        OnUpdateButtons(0);
    });
    HandleUpdate(ID_BACK,
                 [this](CCmdUI* ui) { ui->Enable(m_pProject->JumpHistoryIsEmpty() == 0); });

    // Full text switches between the two; standard and full display only switch towards
    // themselves.
    auto switchText = [this] {
        if (CMainTextView* text = GetTextPane())
            SendMessageW(text->m_hWnd, WM_DICT_FULLTEXT, 0, 0);
    };
    // Nothing happens when the pane already shows the requested form. For example, asking for full
    // text while IsFullTextShown is nonzero returns at once.
    auto showText = [this, switchText](bool full) {
        CMainTextView* text = GetTextPane();
        if (!text || (text->IsFullTextShown() != 0) == full)
            return;
        switchText();
        OnUpdateButtons(0);
    };
    // ID_FULLTEXT toggles every time, with no state check and no button update.
    HandleCommand(ID_FULLTEXT, switchText);
    HandleCommand(ID_VIEW_FULL, [showText] { showText(true); });
    HandleCommand(ID_VIEW_STANDARD, [showText] { showText(false); });
    // Both items are enabled when the entry has a full text and are checked while it is shown.
    // ID_VIEW_STANDARD also needs a non-empty pane.
    for (UINT id : {ID_FULLTEXT, ID_VIEW_FULL})
        HandleUpdate(id, [this](CCmdUI* ui) {
            CMainTextView* text = GetTextPane();
            ui->Enable(text && text->IsFullTextEntry());
            ui->SetCheck(text && text->IsFullTextShown());
        });
    HandleUpdate(ID_VIEW_STANDARD, [this](CCmdUI* ui) {
        CMainTextView* text = GetTextPane();
        ui->Enable(text && !text->IsEmpty() && text->IsFullTextEntry());
        ui->SetCheck(text && !text->IsFullTextShown());
    });

    HandleCommand(ID_IDIOM, [this] {
        if (CMainTextView* text = GetTextPane())
            SendMessageW(text->m_hWnd, WM_DICT_IDIOM, 0, 0);
    });
    // The update takes the input box's text as the last input, even when the command is not
    // chosen afterwards.
    HandleUpdate(ID_IDIOM, [this](CCmdUI* ui) {
        // Up to kInputLimit characters, plus the terminator, are copied into m_szInput. An empty
        // first character then disables the item.
        if (CComboBox* box = GetInputBox(); box && box->m_hWnd)
            GetWindowTextW(box->m_hWnd, m_szInput, kInputLimit + 1);
        CMainTextView* text = GetTextPane();
        ui->Enable(m_szInput[0] != 0 && text && text->CanShowIdiom());
    });

    HandleCommand(ID_ADD_MEMO, [this] {
        if (CMainTextView* text = GetTextPane())
            text->AddMemo();
    });
    HandleUpdate(ID_ADD_MEMO, [this](CCmdUI* ui) {
        // Enabled only while IsListAside holds and the project allows adding to the word
        // collection.
        ui->Enable(IsListAside() && m_pProject->IsCanAddMemo() != 0);
    });
}

// The main box is emptied and its text is rewritten, with the selection starting at the text's
// end. When a mini frame exists, only its box is emptied and both saved history lists are kept.
// Otherwise both lists are cleared.
void CMainFrame::OnClearHistory() {
    if (IsHistoryOrMemo())
        return;
    // The last input searched stays in the box; the single space a history
    // or word-collection choice leaves there counts as no text.
    std::u16string text = m_szInput;
    if (text == u" ")
        text.clear();
    m_wndMainBar.SetBoxText(text);
    if (CComboBox* box = GetInputBox(); box && box->m_hWnd) {
        SendMessageW(box->m_hWnd, CB_RESETCONTENT, 0, 0);
        SetWindowTextW(box->m_hWnd, text.c_str());
        box->SetEditSel(static_cast<int>(text.size()), -1);
    }
    CDictionaryApp* app = GetApp();
    if (CFrameKT* mini = app ? app->GetMiniFrame() : nullptr) {
        if (mini->GetInputBox() && mini->GetInputBox()->m_hWnd)
            SendMessageW(mini->GetInputBox()->m_hWnd, CB_RESETCONTENT, 0, 0);
        return;
    }
    m_MiniHistory.clear();
    m_MiniHistoryToSave.clear();
}

void CMainFrame::OnRightsNotice(WORD dictID) {
    tagEntryInfo entry{};
    entry.wDictID = dictID;
    // The pop window is created before the box opens and destroyed only after the focus has been
    // restored. The entry given to the box carries nothing but the dictionary ID.
    m_pProject->CreatePopWindow(dictID, 9);
    CBasePopBox box(this);
    // Any ID other than kUnitNoticesID gets the card title.
    box.SetTitle(dictID == kUnitNoticesID ? u"著作権表示（本体）" : u"著作権表示（カード）");
    box.SetEntry(&entry);
    int width = 0, height = 0;
    m_pProject->GetDefaultPopWindowSize(&width, &height);
    box.SetBoxSize(width, height);
    CDictionaryApp* app = GetApp();
    // The focus window is read before the box opens, so ModalClosed can give the keyboard back to
    // it afterwards.
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    // The box counts the modal depth up as it opens; the opener counts it down.
    box.DoModal();
    if (app)
        app->ModalClosed(focus);
    m_pProject->DestroyPopWindow();
}

void CMainFrame::OnWebSetting() {
    CDictionaryApp* app = GetApp();
    // The keyboard goes back to the control that had it, not to the frame, which types nothing.
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    // The dialog works on the frame's m_WebSearchList through a pointer.
    CWebSearchDlg dialog(&m_WebSearchList, this);
    dialog.DoModal();
    if (app)
        app->ModalClosed(focus);
}

void CMainFrame::OnColorSetting() {
    // The colour dialog is not opened while a search runs.
    if (m_pProject->SearchState() != 0)
        return;
    CDictionaryApp* app = GetApp();
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    CColorSettingDlg dialog(this);
    // The MP3 player is stopped before the dialog opens.
    m_pProject->TerminatedMp3Player();
    const INT_PTR result = dialog.DoModal();
    // The panes are refreshed with RefreshPanes(1) only when the dialog returns IDOK; any other
    // result leaves them as they are.
    if (result == IDOK)
        RefreshPanes(1);
    if (app)
        app->ModalClosed(focus);
}

} // namespace desk
