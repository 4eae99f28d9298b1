// Drag and drop of the window layer: files and text dropped from the desktop
// (the sdl back-end reports them; WM_DROPFILES for windows that accept files,
// the drop target of the window under the pointer for text), and the class
// library's OLE drag and drop of data between the program's own windows
// (COleDataSource::DoDragDrop, COleDropTarget, COleDataObject).
#pragma once

#include "platform/clipboard.h"
#include "platform/framework.h"

#include <map>
#include <string>
#include <vector>

namespace plat {

struct HDROP__;
using HDROP = HDROP__*;
using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2,
                            DROPEFFECT_LINK = 4;

/// Lets a window take files dropped from the desktop as WM_DROPFILES (HDROP in wParam).
void DragAcceptFiles(HWND hwnd, BOOL accept);
/// With index 0xFFFFFFFF the number of files; else copies file `index` (cut,
/// zero-ended) and returns its length (the length needed with a null buffer).
UINT DragQueryFileW(HDROP drop, UINT index, WCHAR* file, UINT count);
/// The drop point in the window's client coordinates; FALSE when it fell outside the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

/// Data offered in a drag: formats (CF_UNICODETEXT, CF_TEXT, CF_HDROP, ...) with their bytes.
class COleDataObject {
public:
    BOOL IsDataAvailable(UINT format) const { return m_data.count(format) ? 1 : 0; }
    /// A new movable block with a copy of the data (the caller frees it); null when absent.
    HGLOBAL GetGlobalData(UINT format) const;
    /// The data of a text format as UTF-16 (CF_UNICODETEXT as it is; CF_TEXT as ASCII).
    std::u16string Text() const;
    void SetData(UINT format, std::vector<BYTE> bytes) { m_data[format] = std::move(bytes); }
    void Clear() { m_data.clear(); }

private:
    std::map<UINT, std::vector<BYTE>> m_data;
};

/// A window's drop target: the class library calls these while a drag passes over it.
class COleDropTarget {
public:
    virtual ~COleDropTarget();
    /// Registers for the window; FALSE when it has one already or is no window.
    BOOL Register(CWnd* wnd);
    void Revoke();
    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, POINT point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, POINT point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, POINT point);

    CWnd* m_pWnd = nullptr;
};

/// The source side: data cached by format, then DoDragDrop follows the mouse
/// until the left button is released (dropping on the target under it) or
/// Escape is pressed; returns the effect the target took, DROPEFFECT_NONE when cancelled.
class COleDataSource {
public:
    /// Takes a global block (the source owns it from then on).
    void CacheGlobalData(UINT format, HGLOBAL block);
    void Empty() { m_data.Clear(); }
    DROPEFFECT DoDragDrop(DROPEFFECT allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);

private:
    COleDataObject m_data;
};

namespace input {
/// Files dropped from the desktop at a screen point.
void DropFiles(const std::vector<std::u16string>& files, POINT screen);
/// Text dropped from the desktop at a screen point (given to the drop target under it).
void DropText(const std::u16string& text, POINT screen);
} // namespace input

} // namespace plat
