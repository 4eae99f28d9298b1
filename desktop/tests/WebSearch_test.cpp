// Web search: the site list's rules (duplicates, the site at the index),
// its record, the address built within its room against an independent
// escaper, only web addresses opened (the shell's log, or the address list
// in the automatic test mode), a refused address shown to the user, and the
// dialogs as a user drives them (the button, the add dialog's refusal of a
// duplicate).
#include "DesktopFixture.h"

#include "desktop/AutoTest.h"
#include "desktop/WebSearch.h"
#include "platform/dialog.h"
#include "platform/utf.h"

#include <cctype>
#include <cstring>

using namespace plat;

using desk::CWebSearchList;
using desk::TWebSearchSite;

namespace {

/// Percent escapes of the UTF-8 form of a text (upper-case digits; ASCII letters, digits
/// and "-._~" kept).
std::u16string Utf8Escaped(const std::u16string& text) {
    std::u16string out;
    const std::string utf8 = plat::Utf16ToUtf8(text);
    for (unsigned char c : utf8) {
        if (std::isalnum(c) || std::strchr("-._~", c)) {
            out.push_back(c);
        } else {
            static const char16_t hex[] = u"0123456789ABCDEF";
            out += u'%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

TEST(WebSearchList, DuplicatesAreRefusedAndTheSiteAtTheIndexIsTheOneChanged) {
    CWebSearchList list;
    EXPECT_EQ(list.Add(u"Site", u"https://a.example/?q=", u"", 2), 0);
    EXPECT_EQ(list.Add(u"Site", u"HTTPS://A.example/?q=", u"", 2), -1) << "prefix case ignored";
    EXPECT_EQ(list.Add(u"site", u"https://a.example/?q=", u"", 2), 1) << "name case counts";
    EXPECT_EQ(list.Add(u"Site", u"https://a.example/?q=", u"", 1), 2) << "encoding counts";
    // Two equal sites (only an edit makes them): deleting the second deletes that one.
    ASSERT_EQ(list.ReplaceAt(1, TWebSearchSite{u"Site", u"https://A.EXAMPLE/?q=", u"", 2}), 1);
    EXPECT_EQ(list.DeleteAt(1), 1);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->prefix, u"https://a.example/?q=");
    EXPECT_EQ(list.GetAt(1)->encoding, 1);
    EXPECT_EQ(list.DeleteAt(2), -1);
    EXPECT_EQ(list.ReplaceAt(-1, TWebSearchSite{}), -1);
    EXPECT_EQ(list.SetCurrent(5), -1);
    EXPECT_EQ(list.GetCurrent(), nullptr);
    list.SetDefaults();
    EXPECT_EQ(list.GetCount(), 12) << "no current site: the ten defaults are appended";
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    for (int i = 2; i < 12; ++i)
        EXPECT_TRUE(desk::IsWebAddress(list.GetAt(i)->prefix)) << i;
    list.SetDefaults();
    EXPECT_EQ(list.GetCount(), 12) << "with a current site nothing is added";
}

TEST(WebSearchList, TheRecordIsLaidOutAsDocumentedAndReturnsItsSum) {
    CWebSearchList list;
    list.Add(u"ab", u"http://x/", u"", 1);
    list.SetCurrent(0);
    desk::CByteWriter w;
    const DWORD sum = list.Save(w);
    const std::vector<BYTE> expected = {1,   0, 0,   0, 0,   0, 0,   0,         // count, current
                                        2,   0, 0,   0, 'a', 0, 'b', 0, 0,   0, // name
                                        9,   0, 0,   0, 'h', 0, 't', 0, 't', 0, 'p', 0,
                                        ':', 0, '/', 0, '/', 0, 'x', 0, '/', 0, 0,   0, // prefix
                                        0,   0, 0,   0, 0,   0,                         // suffix
                                        1,   0};                                        // encoding
    EXPECT_EQ(w.Bytes(), expected);
    DWORD bytesSum = 0;
    for (BYTE b : expected)
        bytesSum += b;
    EXPECT_EQ(sum, bytesSum);
    desk::CByteReader r(expected.data(), expected.size());
    CWebSearchList back;
    ASSERT_TRUE(back.Load(r));
    EXPECT_TRUE(back == list);
}

TEST(WebSearchAddress, TheWordIsEscapedWithinTheRoomAndTheSuffixStillFits) {
    const TWebSearchSite site{u"UTF", u"https://dict.example/search?q=", u"&lang=en", 2};
    const std::u16string word(300, u'\u00E9'); // six units each once escaped
    const std::u16string address = desk::BuildWebSearchAddress(site, word);
    const std::size_t room = 2046 - site.prefix.size() - site.suffix.size();
    const std::u16string escaped = Utf8Escaped(word).substr(0, room / 6 * 6);
    EXPECT_EQ(address, site.prefix + escaped + site.suffix);
    EXPECT_LE(address.size(), 2046u);

    // A word that fits whole, in each encoding.
    const struct {
        WORD encoding;
        std::u16string escaped;
    } cases[] = {{2, u"a%E3%81%82"}, {1, u"a%82%A0"}, {0, u"a%A4%A2"}};
    for (const auto& c : cases) {
        const TWebSearchSite s{u"x", u"http://h/?q=", u"", c.encoding};
        EXPECT_EQ(desk::BuildWebSearchAddress(s, u"a\u3042"), u"http://h/?q=" + c.escaped)
            << c.encoding;
    }
    // A surrogate pair needs 12 units for its two: nine per unit is the room.
    EXPECT_EQ(
        desk::BuildWebSearchAddress(TWebSearchSite{u"x", u"http://h/", u"", 2}, u"\U0001F600"),
        u"http://h/%F0%9F%98%80");
}

TEST(WebSearchAddress, NoRoomOrNoWebAddressOpensNothing) {
    const std::u16string longText(2047, u'p');
    const struct {
        TWebSearchSite site;
        std::u16string word;
        bool opens;
    } cases[] = {
        {{u"x", u"https://" + longText, longText, 2}, u"word", false},
        {{u"x", u"https://" + std::u16string(2030, u'p'), u"", 2}, u"\u3042", false},
        {{u"x", u"https://" + std::u16string(2030, u'p'), u"", 2}, u"abc", true},
        {{u"x", u"http://h/?q=", u"", 2}, u"", false},
        {{u"x", u"file:///etc/passwd?", u"", 2}, u"a", false},
        {{u"x", u"javascript:alert(1)//", u"", 2}, u"a", false},
        {{u"x", u"HTTPS://H/?q=", u"", 2}, u"a", true},
    };
    for (const auto& c : cases) {
        const std::u16string address = desk::BuildWebSearchAddress(c.site, c.word);
        EXPECT_EQ(!address.empty(), c.opens) << plat::Utf16ToUtf8(c.site.prefix.substr(0, 20));
        EXPECT_LE(address.size(), 2046u);
    }
}

TEST(WebSearchAddress, BlanksAndCharactersWithAMeaningInAnAddressAreEscapedInTheWord) {
    const TWebSearchSite site{u"x", u"https://h.example/?q=", u"&ei=UTF-8", 2};
    const std::u16string words[] = {u"ice cream", u"R&D #1 100%",       u"a/b?c=d+e",
                                    u"tab\there", u"caf\u00E9 au lait", u"x-y_z.~"};
    for (const std::u16string& word : words)
        EXPECT_EQ(desk::BuildWebSearchAddress(site, word),
                  site.prefix + Utf8Escaped(word) + site.suffix)
            << plat::Utf16ToUtf8(word);
    EXPECT_EQ(desk::BuildWebSearchAddress(site, u"ice cream"),
              u"https://h.example/?q=ice%20cream&ei=UTF-8");
    // The same escapes in the Japanese encodings.
    EXPECT_EQ(desk::BuildWebSearchAddress(TWebSearchSite{u"x", u"http://h/", u"", 1}, u"あ &"),
              u"http://h/%82%A0%20%26");
}

TEST_F(DesktopTest, TheWebButtonOpensTheCurrentSiteWithTheInputWordEscaped) {
    ConnectLaidOut(2);
    desk::CMainBar& bar = m_frame->GetMainBar();
    CWebSearchList& list = m_frame->m_WebSearchList;
    list.Clear();
    list.Add(u"one", u"https://one.example/?q=", u"", 2);
    list.Add(u"two", u"https://two.example/w/", u"&x=1", 2);
    list.Add(u"bad", u"ftp://three.example/", u"", 2);
    list.Add(u"blank", u"https://four.example/?q=", u" &x=1", 2);
    const auto press = [&](int site, const char16_t* word) {
        list.SetCurrent(site);
        plat::SetWindowTextW(bar.GetInputBox()->m_hWnd, word);
        SendMessageW(bar.m_hWnd, WM_COMMAND, desk::IDC_BTN_WEB, 0);
    };
    // In the automatic test mode the addresses go to the address list.
    desk::TestOptions().SetScriptPath((m_temp / "case.txt").string());
    press(1, u"ice cream");
    press(0, u"R&D #1 100%");
    desk::TestOptions().Reset();
    std::string expected = "\xFF\xFE";
    for (char c : std::string("https://two.example/w/ice%20cream&x=1\r\n"
                              "https://one.example/?q=R%26D%20%231%20100%25\r\n")) {
        expected += c;
        expected += '\0';
    }
    std::ifstream in(m_temp / "case_url.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);

    // Otherwise the shell opens them; no other scheme and no empty word is opened, and an
    // address the shell refuses (the site's suffix holds a blank) is shown to the user.
    m_project->DisableAutoTest();
    const std::size_t before = plat::headless::ShellOpenLog().size();
    press(1, u"日本");
    press(2, u"word");
    press(0, u"");
    press(3, u"word");
    m_project->EnableAutoTest();
    const std::vector<std::string> log = plat::headless::ShellOpenLog();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back(), "https://two.example/w/%E6%97%A5%E6%9C%AC&x=1");
    const auto boxes = plat::headless::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].m_text,
              std::u16string(desk::kWebAddressRefused) + u"https://four.example/?q=word &x=1");
    EXPECT_EQ(m_project->IsPopMsgBox(), 0);
}

TEST_F(DesktopTest, TheAddDialogRefusesADuplicateAndTheSettingsDialogChoosesTheSite) {
    StartProgram();
    CWebSearchList& list = m_frame->m_WebSearchList;
    list.Clear();
    list.Add(u"one", u"https://one.example/?q=", u"", 2);
    list.SetCurrent(0);
    desk::CWebSearchDlg dialog(&list, m_frame);
    auto click = [](HWND dlg, int id) {
        RECT r;
        plat::GetWindowRect(plat::GetDlgItem(dlg, id), &r);
        plat::headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    int step = 0;
    bool okStartedDisabled = false, okEnabledForHttp = false, okDisabledForFtp = false;
    // Each modal loop tells its owner when it is idle; the steps run in order
    // on whichever dialog is open then.
    auto onIdle = [&](WPARAM, LPARAM lp) -> LRESULT {
        HWND dlg = reinterpret_cast<HWND>(lp);
        switch (step) {
        case 0:
            ++step;
            click(dlg, desk::IDC_WS_ADD);
            break;
        case 1:
            okStartedDisabled = !IsWindowEnabled(GetDlgItem(dlg, IDOK));
            SetDlgItemTextW(dlg, desk::IDC_WSA_NAME, u"one");
            SetDlgItemTextW(dlg, desk::IDC_WSA_PREFIX, u"ftp://one.example/");
            okDisabledForFtp = !IsWindowEnabled(GetDlgItem(dlg, IDOK));
            SetDlgItemTextW(dlg, desk::IDC_WSA_PREFIX, u"HTTPS://ONE.example/?q=");
            SendDlgItemMessageW(dlg, desk::IDC_WSA_ENCODING, CB_SETCURSEL, 2, 0);
            okEnabledForHttp = IsWindowEnabled(GetDlgItem(dlg, IDOK));
            headless::AnswerMessageBoxes({IDOK});
            ++step;
            click(dlg, IDOK); // a duplicate: the message, the dialog stays
            break;
        case 2:
            if (!GetDlgItem(dlg, desk::IDC_WSA_NAME))
                break;
            ++step;
            SetDlgItemTextW(dlg, desk::IDC_WSA_NAME, u"two");
            click(dlg, IDOK);
            break;
        case 3:
            if (!GetDlgItem(dlg, desk::IDC_WS_LIST))
                break;
            ++step;
            EXPECT_EQ(SendDlgItemMessageW(dlg, desk::IDC_WS_LIST, CB_GETCURSEL, 0, 0), 1)
                << "the added site is current";
            // Choose the first site again and confirm.
            SendDlgItemMessageW(dlg, desk::IDC_WS_LIST, CB_SETCURSEL, 0, 0);
            SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(desk::IDC_WS_LIST, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(dlg, desk::IDC_WS_LIST)));
            click(dlg, IDOK);
            break;
        }
        return 0;
    };
    dialog.HandleMessage(WM_ENTERIDLE, onIdle);
    m_frame->HandleMessage(WM_ENTERIDLE, onIdle);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(okStartedDisabled);
    EXPECT_TRUE(okDisabledForFtp);
    EXPECT_TRUE(okEnabledForHttp);
    const auto boxes = plat::headless::MessageBoxLog();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().m_text, u"Engine has existed.");
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(1)->name, u"two");
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}
