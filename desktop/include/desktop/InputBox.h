// What the two bars' input boxes share: the drop target (text only; Ctrl
// copies, otherwise it moves; a dropped text is cut at its first line end and
// at the input limit and handed to the bar), the input history and the
// handling of the box's notifications, and the bars' routing of the keys and
// the button releases their dialog handling would otherwise keep.
#pragma once

#include "desktop/Resource.h"
#include "platform/clipboard.h"
#include "platform/framebase.h"
#include "platform/dragdrop.h"

#include <functional>
#include <string>

namespace desk {

class CFrameKT;
class CListerView;

/// Puts the box's text first in its list (once, the list kept within the history limit).
void AddInputToHistory(plat::CComboBox& box);
/// An input box notification: edit changes and list choices store the text in `text` and post
/// WM_DICT_INPUTCHANGED; the focus makes the box the focus window and `list` unfocused; leaving
/// the box adds its text to the history.
void OnInputBoxNotify(plat::CComboBox& box, std::u16string& text, WORD code, CListerView* list);
/// Escape: when the box (enabled) has the focus, it and `text` are emptied and
/// WM_DICT_INPUTCHANGED is posted.
void CancelInput(plat::CComboBox& box, std::u16string& text);
/// Enter: the frame's text pane gets it, except while a search runs.
void PassEnterToTextPane(CFrameKT* frame);
/// A page or arrow key pressed in the closed input box goes to the list pane (the text pane
/// while the list is set aside), which takes the focus; TRUE when it went.
BOOL ForwardPageKey(CFrameKT* frame, plat::CComboBox& box, const plat::MSG* msg, bool inInput);
/// Enter, Escape, a page or arrow key, the IME key or the mouse wheel goes to the pane that
/// is the focus window; TRUE when it went.
BOOL ForwardToFocusPane(CFrameKT* frame, const plat::MSG* msg);
/// The frame's accelerators that the bar's dialog handling would swallow: those with Alt and
/// the pane keys F6 and Shift+F6; TRUE when one was carried out.
BOOL TranslateFrameAccelerator(CFrameKT* frame, const plat::MSG* msg);
/// Ctrl+C or Ctrl+Insert while the cue edit has no focus, clipboard search is on and the text
/// pane has a selection: the frame's copy command; TRUE when it was sent (the key is used up).
BOOL CopyTextPaneSelection(CFrameKT* frame, HWND cueEdit, const plat::MSG* msg);
/// A left-button release in a bar: the button that holds the mouse gets it and `released`
/// runs; then the application's focus window takes the keyboard back unless the cue edit has
/// it. TRUE when the release was addressed to that button (it is used up).
BOOL ReleaseToHeldButton(const plat::MSG* msg, HWND cueEdit,
                         const std::function<void()>& released = {});

class CInputDropTarget : public plat::COleDropTarget {
public:
    explicit CInputDropTarget(std::function<void(const std::u16string&)> dropped)
        : m_dropped(std::move(dropped)) {}
    plat::DROPEFFECT OnDragEnter(plat::CWnd* wnd, plat::COleDataObject* data, DWORD keyState,
                                 POINT point) override {
        return OnDragOver(wnd, data, keyState, point);
    }
    plat::DROPEFFECT OnDragOver(plat::CWnd*, plat::COleDataObject* data, DWORD keyState,
                                POINT) override {
        if (!data->IsDataAvailable(plat::CF_TEXT) && !data->IsDataAvailable(plat::CF_UNICODETEXT))
            return plat::DROPEFFECT_NONE;
        const bool ctrl = (keyState & plat::MK_CONTROL) != 0,
                   shift = (keyState & plat::MK_SHIFT) != 0;
        if (ctrl && shift)
            return plat::DROPEFFECT_NONE;
        return ctrl ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_MOVE;
    }
    BOOL OnDrop(plat::CWnd*, plat::COleDataObject* data, plat::DROPEFFECT, POINT) override {
        std::u16string text = data->Text();
        if (const auto end = text.find(u"\r\n"); end != std::u16string::npos)
            text.resize(end);
        if (text.size() > static_cast<std::size_t>(kInputLimit))
            text.resize(kInputLimit);
        m_dropped(text);
        return 1;
    }

private:
    std::function<void(const std::u16string&)> m_dropped;
};

} // namespace desk
