// CColorSettingDlg: the nine colours of entry texts (background, text,
// references, the example, explanation and pronunciation marks, selected
// area and text, the enlargement mark). It works on a copy, shows a preview
// drawn with the unit's fonts and a swatch beside each colour's button, picks
// colours with the colour chooser (button or a click on the swatch), can go
// back to the defaults, and stores the copy only on OK.
#pragma once

#include "KTCommon/Canvas.h"
#include "platform/dialog.h"

class CUserSetting;

namespace desk {

inline constexpr UINT IDD_COLOR_SETTING = 136;
inline constexpr int IDC_COLOR_PREVIEW = 1008, IDC_COLOR_RESET = 1025;
/// Buttons of colours 0 to 8.
inline constexpr int kColorButtons[9] = {1026, 1027, 1029, 1031, 1032, 1033, 1034, 1035, 1038};
/// Swatch controls of colours 0 to 8.
inline constexpr int kColorSwatches[9] = {1015, 1017, 1019, 1020, 1021, 1022, 1023, 1024, 1037};

class CColorSettingDlg : public plat::CDialog {
public:
    explicit CColorSettingDlg(plat::CWnd* parent = nullptr);
    ~CColorSettingDlg() override;
    BOOL OnInitDialog() override;
    /// Ends with IDOK and stores all nine colours in the user settings.
    void OnOK() override;
    /// A press on a colour's swatch picks that colour, as its button does.
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    /// The working copy of colour i (0..8).
    COLORREF GetWorkingColor(int i) const { return m_Colors[i]; }

private:
    void OnReset();
    void PickColor(int index);
    void OnPaint();
    void DrawPreview();
    void DrawCodes(const WORD* codes, short x, short y);
    void DrawMark(WORD code, short x, short y);
    RECT ControlRect(int id) const;

    CCanvas m_Canvas;
    int m_nDrawing = 0;
    CUserSetting* m_pSetting;
    COLORREF m_Colors[9];
};

} // namespace desk
