// The selection manager's state: the bound text, the picking flag and whether a selection is
// shown. Hit test, dragging, the highlight and the copied text are not built yet.
#include "KTCommon/KTPickMng.h"

#include "KTCommon/KTText.h"

void CKTPickMng::InitPickMng(WORD dictID, CKTText* text) {
    m_wDictID = dictID;
    m_pText = text;
    m_wInvertFlag = 0;
    m_bInvertTitle = 0;
    m_wPicking = 0;
}

int CKTPickMng::PKOnLButtonDown(CCanvas*, DWORD point) {
    if (IsInvertArea(point))
        return 1;
    m_wPicking = 1;
    m_wInvertFlag = 0;
    return 0;
}

void CKTPickMng::PKOnLButtonUp(CCanvas*, DWORD) {
    m_wPicking = 0;
}

void CKTPickMng::PKOnLButtonDrag(CCanvas*, DWORD) {}

int CKTPickMng::IsInvertArea(DWORD) const {
    return 0;
}

int CKTPickMng::IsNeedScroll(DWORD point) const {
    if (!m_pText || !m_wInvertFlag)
        return 0;
    const int y = static_cast<int>(point >> 16);
    const int L = m_pText->GetLineHeightPx();
    const int top = m_pText->GetTitleLines() * L + 1;
    const int bottom = (m_pText->GetTitleLines() + m_pText->GetBodyLines()) * L;
    return y <= top || y >= bottom ? 1 : 0;
}
