// The program's private window messages, command identifiers, control IDs and
// resource numbers: the one place where they are defined. The engine sends two
// of these messages (WM_DICT_DISCONNECT, WM_DICT_SEARCHDONE) and the command
// ID_DISCONNECT, so those numbers are shared with it.
#pragma once

#include "KTCommon/KTProject.h"
#include "platform/window.h"

namespace desk {

// ---- private messages (WM_USER + 769 to WM_USER + 805) ----
inline constexpr UINT WM_DICT_INPUTCHANGED = 1793;
inline constexpr UINT WM_DICT_MODECHANGED = 1794;
inline constexpr UINT WM_DICT_SEARCHDONE = 1795;
inline constexpr UINT WM_DICT_SHOWENTRY = 1799;
inline constexpr UINT WM_DICT_FULLTEXT = 1800;
inline constexpr UINT WM_DICT_IDIOM = 1808;
inline constexpr UINT WM_DICT_SAVESTATE = 1809;
inline constexpr UINT WM_DICT_RESTORESTATE = 1810;
inline constexpr UINT WM_DICT_OPENENTRY = 1811;
inline constexpr UINT WM_DICT_SEARCHWORD = 1812;
inline constexpr UINT WM_DICT_JUMPENTRY = 1813;
inline constexpr UINT WM_DICT_SELECTDICT = 1816;
inline constexpr UINT WM_DICT_SETINPUT = 1817;
inline constexpr UINT WM_DICT_TESTCAPTURE = 1818;
inline constexpr UINT WM_DICT_CLOSEPOPUP = 1819;
static_assert(::WM_DICT_DISCONNECT == 1820);
inline constexpr UINT WM_DICT_DISCONNECT = ::WM_DICT_DISCONNECT;
inline constexpr UINT WM_DICT_NOACTION = 1821;
inline constexpr UINT WM_DICT_SPELLCHECK = 1822;
inline constexpr UINT WM_DICT_MINIMODE = 1823;
inline constexpr UINT WM_DICT_NORMALMODE = 1824;
inline constexpr UINT WM_DICT_UPDATEBUTTONS = 1825;
inline constexpr UINT WM_DICT_LISTRESIZED = 1826;
inline constexpr UINT WM_DICT_VIEWHISTORY = 1827;
inline constexpr UINT WM_DICT_VIEWMEMO = 1828;
inline constexpr UINT WM_DICT_ADDMEMO = 1829;

/// Handlers of jump-step messages answer these.
inline constexpr LRESULT kStepDone = -1, kStepRefused = -2;

// ---- timers ----
inline constexpr UINT kTimerClosePopups = 100; // main window, during a disconnect
inline constexpr UINT kTimerDropCapture = 119; // dictionary drop-down button
inline constexpr UINT kTimerMenuButtons = 512; // main bar's menu button group

// ---- commands (menu 128, accelerator table 128, the bars) ----
inline constexpr UINT ID_CONNECT = 32813;
static_assert(::ID_DISCONNECT == 32814);
inline constexpr UINT ID_DISCONNECT = ::ID_DISCONNECT;
inline constexpr UINT ID_APP_EXIT = 57665, ID_APP_ABOUT = 57664;
inline constexpr UINT ID_EDIT_COPY = 57634, ID_EDIT_PASTE = 57637, ID_EDIT_CUT = 57635,
                      ID_EDIT_UNDO = 57643;
inline constexpr UINT ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_SAVE = 57603,
                      ID_FILE_SAVE_AS = 57604, ID_FILE_PRINT = 57607;
inline constexpr UINT ID_NEXT_PANE = 57680, ID_PREV_PANE = 57681;
inline constexpr UINT ID_FONT_LARGEST = 32790, ID_FONT_LARGE = 32791, ID_FONT_MIDDLE = 32792,
                      ID_FONT_SMALL = 32793;
inline constexpr UINT ID_EXAM_ORDER_NONE = 32803, ID_EXAM_ORDER_ON = 32804;
inline constexpr UINT ID_EXAM_PRIO_EJ = 32805, ID_EXAM_PRIO_EE = 32806, ID_EXAM_PRIO_JE = 32807;
inline constexpr UINT ID_UNIT_FIRST = 32808, ID_CARD_FIRST = 32809;
inline constexpr UINT ID_COLOR_SETTING = 32816, ID_BACK = 32817, ID_FONT_LARGER = 32818,
                      ID_FONT_SMALLER = 32819, ID_FULLTEXT = 32820, ID_IDIOM = 32821;
inline constexpr UINT ID_VIEW_STANDARD = 32824, ID_VIEW_FULL = 32825, ID_CLEAR_HISTORY = 32826;
inline constexpr UINT ID_POPUP_COPY = 32827, ID_POPUP_CLEAR = 32828;
inline constexpr UINT ID_RIGHTS_UNIT = 32830, ID_RIGHTS_CARD = 32831;
inline constexpr UINT ID_CBSEARCH_OFF = 32832, ID_CBSEARCH_ON = 32833;
inline constexpr UINT ID_MINI_FONT_LARGEST = 32839, ID_MINI_FONT_LARGE = 32840,
                      ID_MINI_FONT_MIDDLE = 32841, ID_MINI_FONT_SMALL = 32842,
                      ID_MINI_FONT_SMALLEST = 32843;
inline constexpr UINT ID_WEB_SETTING = 32844;
inline constexpr UINT ID_MINI_PLACEHOLDER = 32850;
inline constexpr UINT ID_OPEN_MENU_0 = 32851; // 32851 to 32854: menu buttons 0 to 3
inline constexpr UINT ID_ADD_MEMO = 32857;

// ---- controls of the bars ----
inline constexpr UINT IDC_INPUT = 1001;
inline constexpr UINT IDC_BTN_COPY = 1003, IDC_BTN_PASTE = 1004, IDC_BTN_IDIOM = 1005,
                      IDC_BTN_SPELL = 1006, IDC_BTN_MINI = 1007, IDC_BTN_FULLTEXT = 1010,
                      IDC_BTN_CBSEARCH = 1011, IDC_BTN_LARGER = 1012, IDC_BTN_SMALLER = 1013;
inline constexpr UINT IDC_DICT_LABEL = 1054;
inline constexpr UINT IDC_BTN_BACK = 1065, IDC_BTN_WEB = 1066, IDC_BTN_TRANSLATE = 1067,
                      IDC_BTN_ADDMEMO = 1068;
inline constexpr UINT IDC_MODE_DROP = 1083;
inline constexpr UINT IDC_MODE_MULTI = 1088, IDC_MODE_EXAMPLE = 1089, IDC_MODE_IDIOM = 1090,
                      IDC_MODE_JEXAMPLE = 1091, IDC_MODE_HISTORY = 1105, IDC_MODE_MEMO = 1106;
inline constexpr UINT IDC_MINI_NORMAL = 1084, IDC_MINI_SPELL = 1085, IDC_MINI_MENU = 1086,
                      IDC_MINI_BACK = 1087;
inline constexpr UINT IDC_MENU_CONNECT = 1092, IDC_MENU_EDIT = 1093, IDC_MENU_SETTING = 1094,
                      IDC_MENU_OTHER = 1095;

// ---- resources ----
inline constexpr UINT IDR_MAINFRAME = 128; // menu, accelerator table, icon
inline constexpr UINT IDD_ABOUTBOX = 100, IDD_MAINBAR = 164;
inline constexpr UINT IDC_ABOUT_NAME = 1105, IDC_ABOUT_RIGHTS = 1036;
inline constexpr UINT IDD_SIMPLEBAR = 207;
/// The text pane's cursor over an in-line picture.
inline constexpr UINT IDC_PICTURE_CURSOR = 142;
inline constexpr UINT IDB_SDMARK = 140, IDB_BAR_BACKGROUND = 206, IDB_MINIBAR_BACKGROUND = 209;

// ---- strings ----
inline constexpr UINT IDS_JUMP_FULL = 61205, IDS_INDICATOR_0 = 61206, IDS_NOT_CONNECTED = 61207,
                      IDS_UNIT_LOST = 61208, IDS_CONNECT_FAILED = 61209, IDS_UPDATE_OFFERED = 61210;

/// The caption of the main window and of the mini-dictionary window.
inline constexpr const char16_t* kWindowTitle = u"VARDELIN";
/// The message when the shell refuses a web search's address (the address follows it).
inline constexpr const char16_t* kWebAddressRefused = u"このアドレスは開けません。\n";
/// The longest text an input box takes and a search is given.
inline constexpr int kInputLimit = 250;

/// The programs's resources (strings, menu 128, accelerators 128, dialog
/// templates, the bars' pictures), registered once; later calls do nothing.
void RegisterResources();
/// A string resource's text (empty when there is none).
std::u16string LoadString(UINT id);

} // namespace desk
