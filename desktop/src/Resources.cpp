// The program's resources declared in code: the string table (frame texts and
// the bars' tool tips), menu 128 with its accelerator table, the dialog
// templates of the about box and the main bar, and the bars' pictures
// (drawn at start-up, ButtonArt.cpp).
#include "desktop/Resource.h"

#include "desktop/ButtonArt.h"
#include "platform/dialog.h"
#include "platform/resource.h"

#include <mutex>

namespace desk {

using namespace plat;

namespace {

// The tool tips are keyed by their control's number, so each control finds its tip under its own
// ID.
void RegisterStrings() {
    static const std::pair<UINT, const char16_t*> kStrings[] = {
        {IDS_JUMP_FULL, u"これ以上ジャンプできません。"},
        {IDS_INDICATOR_0, u"一括検索"},
        {IDS_NOT_CONNECTED, u"本体をVARDELINモードにして接続して下さい。　　　"},
        {IDS_UNIT_LOST, u"USBケーブルが取り外されたか、本体のVARDELINモードが終了されました。"},
        {IDS_CONNECT_FAILED, u"本体をVARDELINモードにしてから\n再度、接続して下さい。"},
        {IDS_UPDATE_OFFERED, u"本体に新しいプログラムがあります。更新しますか？"},
        // Tool tips: the string with the control's number.
        {IDC_BTN_COPY, u"コピー"},
        {IDC_BTN_PASTE, u"入力フィールドへの貼り付け"},
        {IDC_BTN_IDIOM, u"成句・熟語"},
        {IDC_BTN_SPELL, u"スペルチェック"},
        {IDC_BTN_MINI, u"ミニ辞書モード切り替え"},
        {IDC_BTN_FULLTEXT, u"全文／標準　表示切替"},
        {IDC_BTN_CBSEARCH, u"クリップボード検索"},
        {IDC_BTN_LARGER, u"文字サイズ拡大"},
        {IDC_BTN_SMALLER, u"文字サイズ縮小"},
        {IDC_BTN_BACK, u"戻る"},
        {IDC_BTN_WEB, u"インターネット検索"},
        {IDC_BTN_TRANSLATE, u"翻訳サイト"},
        {IDC_BTN_ADDMEMO, u"単語登録"},
        {IDC_MODE_DROP, u"選択した辞書で検索"},
        {IDC_MODE_MULTI, u"複数辞書一括検索"},
        {IDC_MODE_EXAMPLE, u"例文検索"},
        {IDC_MODE_IDIOM, u"成句検索"},
        {IDC_MODE_JEXAMPLE, u"日本語キーワード例文検索"},
        {IDC_MODE_HISTORY, u"履歴"},
        {IDC_MODE_MEMO, u"単語帳"},
        {1084, u"標準モード切り替え"},
        {1085, u"スペルチェック"},
        {1086, u"ミニ辞書モード設定"},
        {1087, u"戻る"},
    };
    // Each pair goes into the string resources with its own ID; LoadString reads them back.
    for (const auto& [id, text] : kStrings)
        RegisterStringResource(id, text);
}

// A plain command item: it has an ID, no flags and no children.
TMenuTemplateItem Item(const char16_t* text, UINT id) {
    return TMenuTemplateItem{text, id, 0, {}};
}
// A submenu has ID 0 and the MF_POPUP flag, and carries its items as children.
TMenuTemplateItem Popup(const char16_t* text, std::vector<TMenuTemplateItem> items) {
    return TMenuTemplateItem{text, 0, MF_POPUP, std::move(items)};
}
// A separator has empty text, ID 0 and only the MF_SEPARATOR flag.
TMenuTemplateItem Separator() {
    return TMenuTemplateItem{u"", 0, MF_SEPARATOR, {}};
}

void RegisterMenus() {
    // The four top-level menus of IDR_MAINFRAME come in the order their mnemonic letters F, E, R
    // and O are bound below, to ID_OPEN_MENU_0 through ID_OPEN_MENU_0 + 3.
    RegisterMenuResource(
        IDR_MAINFRAME,
        {Popup(u"接続(&F)", {Item(u"接続(&C)", ID_CONNECT), Item(u"切断(&R)", ID_DISCONNECT),
                             Separator(), Item(u"終了(&X)", ID_APP_EXIT)}),
         Popup(u"編集(&E)", {Item(u"コピー(&C)", ID_EDIT_COPY),
                             Item(u"入力フィールドヘ貼り付け(&P)", ID_EDIT_PASTE)}),
         Popup(
             u"設定(&R)",
             {Popup(u"文字サイズ(&X)",
                    {Item(u"最大(&G)", ID_FONT_LARGEST), Item(u"大(&L)", ID_FONT_LARGE),
                     Item(u"中(&M)", ID_FONT_MIDDLE), Item(u"小(&S)", ID_FONT_SMALL)}),
              Item(u"配色(&C)...", ID_COLOR_SETTING),
              Popup(u"例文検索(&E)", {Popup(u"語順指定(&O)", {Item(u"なし(&D)", ID_EXAM_ORDER_NONE),
                                                              Item(u"あり(&E)", ID_EXAM_ORDER_ON)}),
                                      Popup(u"優先(&P)", {Item(u"英和(&A)", ID_EXAM_PRIO_EJ),
                                                          Item(u"英英(&B)", ID_EXAM_PRIO_EE),
                                                          Item(u"和英(&C)", ID_EXAM_PRIO_JE)})}),
              Popup(u"ミニ辞書(&M)",
                    {Popup(u"ｱﾙﾌｧﾍﾞｯﾄ用(&A)", {Item(u" ", ID_MINI_PLACEHOLDER)}),
                     Popup(u"日本語用(&J)", {Item(u" ", ID_MINI_PLACEHOLDER)}),
                     Popup(u"文字サイズ(&X)", {Item(u"最大(&G)", ID_MINI_FONT_LARGEST),
                                               Item(u"大(&L)", ID_MINI_FONT_LARGE),
                                               Item(u"中(&M)", ID_MINI_FONT_MIDDLE),
                                               Item(u"小(&S)", ID_MINI_FONT_SMALL),
                                               Item(u"最小(&A)", ID_MINI_FONT_SMALLEST)})}),
              Popup(u"訳表示切替(&D)",
                    {Item(u"標準表示(&N)", ID_VIEW_STANDARD), Item(u"全文表示(&A)", ID_VIEW_FULL)}),
              Popup(u"クリップボード検索(&W)",
                    {Item(u"無効(&D)", ID_CBSEARCH_OFF), Item(u"有効(&E)", ID_CBSEARCH_ON)}),
              Item(u"入力履歴の消去(&H)", ID_CLEAR_HISTORY),
              Item(u"インターネット検索(&I)", ID_WEB_SETTING)}),
         Popup(u"その他(&O)", {Item(u"著作権表示(本体)(&C)", ID_RIGHTS_UNIT),
                               Item(u"バージョン情報(&A)", ID_APP_ABOUT)})});
    // A separate menu resource with a single popup holding copy and clear.
    RegisterMenuResource(139, {Popup(u"&Popup", {Item(u"コピー(&C)\tCtrl+C", ID_POPUP_COPY),
                                                 Item(u"クリア(&U)", ID_POPUP_CLEAR)})});
    // Flag shorthands for the table below: v is a bare virtual key; c, s and a add Ctrl, Shift and
    // Alt.
    const BYTE v = FVIRTKEY, c = FVIRTKEY | FCONTROL, s = FVIRTKEY | FSHIFT, a = FVIRTKEY | FALT;
    // Ctrl+C and Ctrl+Insert each appear twice, once for ID_EDIT_COPY and once for ID_POPUP_COPY.
    // VK_F1 + 5 is F6, bound alone to the next pane and with Shift to the previous one.
    RegisterAcceleratorResource(IDR_MAINFRAME, {{c, 'C', static_cast<WORD>(ID_EDIT_COPY)},
                                                {c, 'C', static_cast<WORD>(ID_POPUP_COPY)},
                                                {c, VK_INSERT, static_cast<WORD>(ID_EDIT_COPY)},
                                                {c, VK_INSERT, static_cast<WORD>(ID_POPUP_COPY)},
                                                {a, 'F', static_cast<WORD>(ID_OPEN_MENU_0)},
                                                {a, 'E', static_cast<WORD>(ID_OPEN_MENU_0 + 1)},
                                                {a, 'R', static_cast<WORD>(ID_OPEN_MENU_0 + 2)},
                                                {a, 'O', static_cast<WORD>(ID_OPEN_MENU_0 + 3)},
                                                {c, 'V', static_cast<WORD>(ID_EDIT_PASTE)},
                                                {s, VK_INSERT, static_cast<WORD>(ID_EDIT_PASTE)},
                                                {c, 'X', static_cast<WORD>(ID_EDIT_CUT)},
                                                {s, VK_DELETE, static_cast<WORD>(ID_EDIT_CUT)},
                                                {c, 'Z', static_cast<WORD>(ID_EDIT_UNDO)},
                                                {a, VK_BACK, static_cast<WORD>(ID_EDIT_UNDO)},
                                                {c, 'N', static_cast<WORD>(ID_FILE_NEW)},
                                                {c, 'O', static_cast<WORD>(ID_FILE_OPEN)},
                                                {c, 'S', static_cast<WORD>(ID_FILE_SAVE)},
                                                {v, (VK_F1 + 5), static_cast<WORD>(ID_NEXT_PANE)},
                                                {s, (VK_F1 + 5), static_cast<WORD>(ID_PREV_PANE)}});
}

// All sizes and positions in these templates are in dialog units.
void RegisterDialogs() {
    TDialogTemplate about;
    about.m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    about.m_cx = 235;
    about.m_cy = 70;
    about.m_caption = u"バージョン情報";
    about.m_pointSize = 9;
    about.m_face = u"ＭＳ Ｐゴシック";
    // The two static labels are left empty here. Each item gives class, text, ID, style, extended
    // style, then x, y, width and height.
    about.m_items = {
        {u"Static", u"", static_cast<int>(IDC_ABOUT_NAME), SS_LEFT | WS_VISIBLE, 0, 14, 10, 150, 8},
        {u"Static", u"", static_cast<int>(IDC_ABOUT_RIGHTS), SS_LEFT | WS_VISIBLE, 0, 14, 26, 150,
         8},
        {u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 178, 7, 50, 14},
    };
    RegisterDialogResource(IDD_ABOUTBOX, about);
    // The main bar: a child dialog without controls of its own (the bar makes them).
    TDialogTemplate bar;
    bar.m_style = WS_CHILD | WS_CLIPCHILDREN | DS_CONTROL | DS_SETFONT;
    bar.m_cx = 400;
    bar.m_cy = 40;
    bar.m_pointSize = 9;
    bar.m_face = u"ＭＳ Ｐゴシック";
    RegisterDialogResource(IDD_MAINBAR, bar);
    // The mini bar: its four buttons and the input box are made by the bar.
    bar.m_cx = 200;
    bar.m_cy = 20;
    RegisterDialogResource(IDD_SIMPLEBAR, bar);
}

} // namespace

// call_once makes repeated calls, even from several threads, register everything exactly once. It
// goes in a fixed order: strings, menus, dialogs, then the bars' pictures.
void RegisterResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterStrings();
        RegisterMenus();
        RegisterDialogs();
        RegisterButtonArt();
    });
}

std::u16string LoadString(UINT id) {
    const std::u16string* text = FindStringResource(id);
    // An unknown ID gives an empty string, the same as a string registered empty.
    return text ? *text : std::u16string();
}

} // namespace desk
