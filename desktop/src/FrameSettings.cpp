// The main window's side of the settings file: collecting what is stored
// from the user settings, the engine and the window, and applying what was read.
#include "desktop/DictionaryApp.h"
#include "desktop/MainFrame.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/utf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace desk {

using namespace plat;

TSettingsData CMainFrame::CollectSettings() {
    TSettingsData d;
    CUserSetting* s = CUserSetting::GetInstance();
    d.fontSize = s->GetFontSize();
    d.miniFontSize = s->GetSMFontSize();
    d.examOrder = s->GetIdxExamOrder();
    d.examPrio = s->GetExamPrio();
    d.searchFirst = s->GetSearchFirst();
    d.fullTextMode = s->GetFullTextMode();
    d.cbViewInvalid = s->GetCBViewInvalid();
    for (int i = 0; i < 9; ++i)
        d.colours[i] = s->GetCustomColor(i);
    d.miniChoices[0] = m_pProject->GetSMMenuSel(SMMENU_ALPHA);
    d.miniChoices[1] = m_pProject->GetSMMenuSel(SMMENU_JAPAN);
    // Hidden in the mini mode, the main window stands docked: the placement kept at the switch
    // is the user's.
    if (m_hWnd && !m_pProject->IsSimpleMode()) {
        WINDOWPLACEMENT p{};
        p.length = sizeof p;
        if (GetWindowPlacement(m_hWnd, &p))
            m_MainPlacement = p;
    }
    d.mainPlacement = m_MainPlacement;
    d.miniPlacement = m_MiniPlacement;
    d.mainListWidth = m_nListWidth;
    if (m_wndSplitter.m_hWnd) {
        int current = 0, min = 0;
        m_wndSplitter.GetColumnInfo(0, current, min);
        d.mainListWidth = IsListAside() ? m_wndSplitter.GetSavedWidth() : current;
    }
    d.miniListWidth = m_nMiniListWidth;
    m_pProject->GetDefaultPopWindowSize(&d.popWidth, &d.popHeight);
    if (GetInputBox() && GetInputBox()->m_hWnd)
        CopyInputHistory(d.mainHistory);
    else
        d.mainHistory.assign(m_InputHistory.begin(), m_InputHistory.end());
    d.miniHistory = m_MiniHistoryToSave;
    d.sites = m_WebSearchList;
    return d;
}

void CMainFrame::ApplySettings(const TSettingsData& d) {
    CUserSetting* s = CUserSetting::GetInstance();
    s->SetFontSize(d.fontSize);
    s->SetSMFontSize(d.miniFontSize);
    s->SetIdxExamOrder(d.examOrder);
    s->SetExamPrio(d.examPrio);
    s->SetSearchFirst(d.searchFirst);
    s->SetFullTextMode(d.fullTextMode);
    s->SetCBViewInvalid(d.cbViewInvalid);
    for (int i = 0; i < 9; ++i)
        s->SetCustomColor(i, d.colours[i]);
    m_pProject->SetSMMenuSel(SMMENU_ALPHA, d.miniChoices[0]);
    m_pProject->SetSMMenuSel(SMMENU_JAPAN, d.miniChoices[1]);
    m_MainPlacement = d.mainPlacement;
    m_MiniPlacement = d.miniPlacement;
    m_nListWidth = d.mainListWidth;
    m_nMiniListWidth = d.miniListWidth;
    m_pProject->SetDefaultPopWindowSize(d.popWidth, d.popHeight);
    m_InputHistory.assign(d.mainHistory.begin(), d.mainHistory.end());
    m_MiniHistory.assign(d.miniHistory.begin(), d.miniHistory.end());
    // Kept as read until a mini window hands its own list: a session without one loses none.
    m_MiniHistoryToSave = d.miniHistory;
    m_WebSearchList = d.sites;
}

bool CMainFrame::WriteSettings() {
    // A refused file that could not be set aside is not overwritten (said at the start).
    if (m_nKeepSettingsFile)
        return true;
    const std::string path = SettingsFilePath();
    if (!path.empty() && MakeSettingsFolder(SettingsFolder()) &&
        WriteSettingsFile(path, CollectSettings()))
        return true;
    // The session's settings are lost (the previous file stays whole): the log says why.
    const int error = errno;
    std::fprintf(stderr, "vardelin: the settings could not be saved to %s: %s\n",
                 path.empty() ? kSettingsFileName : path.c_str(), std::strerror(error));
    return false;
}

void CMainFrame::SaveSettings() {
    if (WriteSettings())
        return;
    // The user is told too, with the box the program shows for a file it could not create.
    const std::u16string text =
        Utf8ToUtf16(kSettingsFileName) + u"ファイルを生成できませんでした。";
    MessageBoxW(m_hWnd, text.c_str(), kWindowTitle, MB_OK | MB_ICONERROR);
}

void CMainFrame::LoadSettings() {
    const std::string path = SettingsFilePath();
    if (path.empty())
        return;
    TSettingsData d;
    std::string why;
    switch (ReadSettingsFile(path, CUserSetting::GetInstance()->GetInputHistoryLimit(), d, why)) {
    case ESettingsRead::kRead:
        ApplySettings(d);
        return;
    case ESettingsRead::kMissing:
        return;
    case ESettingsRead::kNotAFile:
        std::fprintf(stderr, "vardelin: the settings file %s %s; the default settings are used\n",
                     path.c_str(), why.c_str());
        return;
    case ESettingsRead::kBad:
        break;
    }
    // The defaults are used, and the close writes its own file: the user's file (colours, sites,
    // histories, places) goes aside first, whole, under a name that says why.
    // A file kept as a link goes aside beside its target, and the link stays for the close.
    std::string error;
    const std::string target = SettingsFileTarget(path);
    const std::string aside = SetSettingsFileAside(target.empty() ? path : target, error);
    if (!aside.empty()) {
        std::fprintf(stderr,
                     "vardelin: the settings file %s was set aside as %s: %s; the default "
                     "settings are used\n",
                     path.c_str(), aside.c_str(), why.c_str());
        return;
    }
    m_nKeepSettingsFile = 1;
    std::fprintf(stderr,
                 "vardelin: the settings file %s is refused (%s) and could not be set aside "
                 "(%s): it is kept as it is, and this run's settings will not be saved\n",
                 path.c_str(), why.c_str(), error.c_str());
}

void CMainFrame::LoadTestSettings() {
    TSettingsData d = CollectSettings();
    ApplyTestSettings(kTestSettingsFileName, d);
    CUserSetting* s = CUserSetting::GetInstance();
    for (int i = 0; i < 9; ++i)
        s->SetCustomColor(i, d.colours[i]);
    m_MainPlacement = d.mainPlacement;
    m_MiniPlacement = d.miniPlacement;
    m_nListWidth = d.mainListWidth;
    m_pProject->SetDefaultPopWindowSize(d.popWidth, d.popHeight);
}

} // namespace desk
