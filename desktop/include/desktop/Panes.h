// The list pane and the text pane of a frame, as far as the frames, the bars
// and the session use them. Until the panes are built they show nothing: the
// list pane starts searches through the engine and keeps the state the frame
// reads (search text, row count, the entry-opened flag); the text pane keeps
// its flags and answers "no selection, empty".
#pragma once

#include "desktop/Resource.h"
#include "platform/framebase.h"

#include <string>

class CKTProject;
class CKTListViewDataMng;

namespace desk {

class CListerView : public plat::CView {
public:
    CListerView();
    /// Stores the engine's list model (after a connect).
    void SetListModel(CKTListViewDataMng* model) { m_pListModel = model; }
    /// Starts a search: 1 when the pane is up to date at return, 0 when a
    /// search runs and its end will come as WM_DICT_SEARCHDONE.
    int SearchDict(WORD dictID, const WCHAR* text, WORD inputKind);
    /// The results of the ended search; 0.
    int OnSearchDone();
    void RefreshView(int how) { (void)how; }
    void SetFocusLook(int focused) { m_nFocusLook = focused; }
    void SetSizing(int sizing) { m_nSizing = sizing; }
    /// Number of result lines known (none until the pane draws the list model's lines).
    int GetLineCount() const { return m_nLineCount; }
    void SetLineCount(int count) { m_nLineCount = count; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDraw(HDC dc) override;

    CKTListViewDataMng* m_pListModel = nullptr;
    int m_nLineCount = 0;
    WORD m_wDictID = 0;
    std::u16string m_strSearchText;
    int m_nEntryOpened = 0;
    int m_nSizing = 0;
    int m_nFocusLook = 0;
    HWND m_hFrame = nullptr;
    HWND m_hTextPane = nullptr;
    CKTProject* m_pProject = nullptr;
};

class CMainTextView : public plat::CView {
public:
    CMainTextView();
    int HasSelection() const { return 0; }
    int CanShowIdiom() const { return 0; }
    int IsEmpty() const { return 1; }
    int IsFullTextEntry() const { return 0; }
    int IsFullTextShown() const { return 0; }
    void SetEntryOpened(int opened) { m_nEntryOpened = opened; }
    void RefreshView(int how) { (void)how; }
    void SetSizing(int sizing) { m_nSizing = sizing; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDraw(HDC dc) override;

    int m_nEntryOpened = 0;
    int m_nListComingBack = 0;
    int m_nSizing = 0;
    HWND m_hFrame = nullptr;
    HWND m_hListPane = nullptr;
};

} // namespace desk
