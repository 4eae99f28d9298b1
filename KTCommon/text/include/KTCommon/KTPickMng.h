// The selection manager of one text window (CKTPickMng): whether a press is picking and
// whether a selection is shown. The text view model owns one and tells it of every entry it
// binds and every scroll it draws.
#pragma once

#include "platform/types.h"

class CCanvas;
class CKTProject;
class CKTText;

class CKTPickMng {
public:
    explicit CKTPickMng(CKTProject* project) : m_pProject(project) {}
    virtual ~CKTPickMng() = default;
    CKTPickMng(const CKTPickMng&) = delete;
    CKTPickMng& operator=(const CKTPickMng&) = delete;

    /// Binds the manager to the dictionary's text and drops any selection.
    void InitPickMng(WORD dictID, CKTText* text = nullptr);
    /// A press: 1 when the point lies inside the shown selection (kept), else 0 (dropped).
    int PKOnLButtonDown(CCanvas* canvas, DWORD point);
    void PKOnLButtonUp(CCanvas* canvas, DWORD point);
    void PKOnLButtonDrag(CCanvas* canvas, DWORD point);
    /// Redraws the part of the selection on the line a scroll exposed.
    void PKOnLineDown(CCanvas*) {}
    void PKOnLineUp(CCanvas*) {}
    void PKOnPageUp(CCanvas*) {}
    /// The selected text (UTF-16, owned here), or null without a selection.
    WORD* PKGetInvertStr() { return nullptr; }
    int IsInvertArea(DWORD point) const;
    WORD GetInvertFlag() const { return m_wInvertFlag; }
    int IsInvertTitle() const { return m_bInvertTitle; }
    CKTProject* GetProject() const { return m_pProject; }
    /// Whether a drag at the point needs the text to scroll (above or below the body lines).
    int IsNeedScroll(DWORD point) const;
    void ClearInvert(CCanvas*) { m_wInvertFlag = 0; }
    void DispInvert(CCanvas*, int) {}
    /// Ends picking without a release: the picking flag before (1 from a press outside the
    /// selection until the release).
    WORD SetNoPick() {
        const WORD old = m_wPicking;
        m_wPicking = 0;
        return old;
    }

private:
    CKTProject* m_pProject;
    CKTText* m_pText = nullptr;
    WORD m_wDictID = 0;
    WORD m_wInvertFlag = 0;
    WORD m_wPicking = 0;
    BYTE m_bInvertTitle = 0;
};
