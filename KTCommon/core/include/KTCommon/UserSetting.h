// CUserSetting: the user's preferences, held in memory for the whole process:
// font sizes of the two window modes, example-search options, which dictionaries
// are searched first, nine custom colours, the input-history limit, the
// full-text mode and the clipboard-search switch. The desktop program loads and
// saves them in its settings file and reads some members directly, so the
// member order is fixed. Every setter returns the previous value.
#pragma once

#include "platform/types.h"

class CUserSetting {
public:
    /// The one object, built with the defaults on the first call.
    static CUserSetting* GetInstance();

    virtual ~CUserSetting() = default;

    /// Font size index (0-5) of the main window.
    int GetFontSize() const { return m_FontSize; }
    /// Font size index of the simple (mini-dictionary) window.
    int GetSMFontSize() const { return m_SMFontSize; }
    /// Word order of the example search.
    int GetIdxExamOrder() const { return m_IdxExamOrder; }
    /// Which dictionary list the multi-dictionary example search uses.
    int GetExamPrio() const { return m_ExamPrio; }
    /// 1: SD-card dictionaries come before the unit's in merged lists.
    int GetSearchFirst() const { return m_SearchFirst; }
    /// The connection state as last shown by the program.
    int GetUsbConectState() const { return m_UsbConectState; }
    /// Number of input-history entries the program keeps (0-4096).
    int GetInputHistoryLimit() const { return m_InputHistoryLimit; }
    /// Full-text display of entries.
    int GetFullTextMode() const { return m_FullTextMode; }
    /// Clipboard search switch (1 at first).
    int GetCBViewInvalid() const { return m_CBViewInvalid; }
    /// Colour number (n mod 65536) mod 9.
    COLORREF GetCustomColor(int n) const;
    /// Pixel height of the main window's font size: 12, 16, 24, 32, 48, 96 for 0-5; 0 otherwise.
    int GetFontHeight() const;
    /// The same for the simple window's font size.
    int GetSMFontHeight() const;

    /// Stores the main window's font size; the previous one.
    int SetFontSize(int value);
    /// Stores the simple window's font size; the previous one.
    int SetSMFontSize(int value);
    /// Stores the example word order; the previous one.
    int SetIdxExamOrder(int value);
    /// Stores the example priority; the previous one.
    int SetExamPrio(int value);
    /// Stores the search-first switch; the previous one.
    int SetSearchFirst(int value);
    /// Stores the connection state; the previous one.
    int SetUsbConectState(int value);
    /// Stores the full-text mode; the previous one.
    int SetFullTextMode(int value);
    /// Stores the clipboard search switch; the previous one.
    int SetCBViewInvalid(int value);
    /// Sets colour number (n mod 65536) mod 9; returns its previous value.
    COLORREF SetCustomColor(int n, COLORREF colour);
    /// Stores a limit from 0 to 4096 and returns 1; any other value returns 0 and keeps the limit.
    int SetInputHistoryLimit(int limit);
    /// Writes the nine default colours into out[0..8]; the object's own colours stay.
    static void ResetCustomColor(COLORREF* out);

    /// A fresh object with the defaults (for tests; the program uses GetInstance).
    CUserSetting();

private:
    static int HeightOf(int sizeIndex);
    static int ColourIndex(int n) { return static_cast<int>(static_cast<unsigned>(n) % 65536u % 9u); }

    int m_FontSize = 1;
    int m_SMFontSize = 0;
    int m_IdxExamOrder = 0;
    int m_ExamPrio = 0;
    int m_SearchFirst = 0;
    int m_UsbConectState = 0;
    COLORREF m_CustomColor[9];
    int m_InputHistoryLimit = 100;
    int m_FullTextMode = 0;
    int m_CBViewInvalid = 1;
};
