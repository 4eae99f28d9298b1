// CUserSetting: the user's preferences; defaults, font heights and colours.
#include "KTCommon/UserSetting.h"

namespace {

// ResetCustomColor restores these nine colours, and the constructor uses them as the start values.
constexpr COLORREF kDefaultColours[9] = {0xFFFFFF, 0x000000, 0xFF0000, 0x008000, 0x800080,
                                         0x0000FF, 0x000000, 0xFFFFFF, 0x000080};
// Font heights by size index 0 to 5.
constexpr int kFontHeights[6] = {12, 16, 24, 32, 48, 96};

// Returns the replaced value, which is how each setter below reports the old setting.
template <typename T>
T Exchange(T& member, T value) {
    const T previous = member;
    member = value;
    return previous;
}

} // namespace

// A function-local static, built on its first call and shared by every caller after it.
CUserSetting* CUserSetting::GetInstance() {
    static CUserSetting setting;
    return &setting;
}

CUserSetting::CUserSetting() { ResetCustomColor(m_CustomColor); }

void CUserSetting::ResetCustomColor(COLORREF* out) {
    // A null buffer is ignored; otherwise it must hold nine entries.
    if (out == nullptr) return;
    for (int i = 0; i < 9; ++i) out[i] = kDefaultColours[i];
}

// For example, HeightOf(2) gives 24, while -1 or 6 gives 0 instead of reading outside the table.
int CUserSetting::HeightOf(int sizeIndex) {
    return (sizeIndex >= 0 && sizeIndex < 6) ? kFontHeights[sizeIndex] : 0;
}

int CUserSetting::GetFontHeight() const { return HeightOf(m_FontSize); }
int CUserSetting::GetSMFontHeight() const { return HeightOf(m_SMFontSize); }

COLORREF CUserSetting::GetCustomColor(int n) const { return m_CustomColor[ColourIndex(n)]; }
COLORREF CUserSetting::SetCustomColor(int n, COLORREF colour) { return Exchange(m_CustomColor[ColourIndex(n)], colour); }

// These setters store any value; an out-of-range size index only shows up as height 0 from the
// getters.
int CUserSetting::SetFontSize(int value) { return Exchange(m_FontSize, value); }
int CUserSetting::SetSMFontSize(int value) { return Exchange(m_SMFontSize, value); }
int CUserSetting::SetIdxExamOrder(int value) { return Exchange(m_IdxExamOrder, value); }
int CUserSetting::SetExamPrio(int value) { return Exchange(m_ExamPrio, value); }
int CUserSetting::SetSearchFirst(int value) { return Exchange(m_SearchFirst, value); }
int CUserSetting::SetUsbConectState(int value) { return Exchange(m_UsbConectState, value); }
int CUserSetting::SetFullTextMode(int value) { return Exchange(m_FullTextMode, value); }
int CUserSetting::SetCBViewInvalid(int value) { return Exchange(m_CBViewInvalid, value); }

// Accepts 0 to 4096 inclusive and returns 1; any other limit leaves the stored one unchanged and
// returns 0.
int CUserSetting::SetInputHistoryLimit(int limit) {
    if (limit < 0 || limit > 4096) return 0;
    m_InputHistoryLimit = limit;
    return 1;
}
