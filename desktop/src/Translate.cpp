// The translation request: request text, reply parsing and the page address,
// and the main bar's translation button; the opening of a web search's
// address (in the browser, or in the automatic test mode's address list).
#include "desktop/Translate.h"

#include "desktop/AutoTest.h"
#include "desktop/DictionaryApp.h"
#include "desktop/HttpsClient.h"
#include "desktop/MainBar.h"
#include "desktop/MainFrame.h"
#include "desktop/TranslateServiceTest.h"
#include "desktop/WebSearch.h"
#include "desktop/Resource.h"
#include "KTCommon/KTProject.h"
#include "platform/clipboard.h"
#include "platform/resource.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace desk {

using namespace plat;

namespace {

// A function-local static holds the service settings, so they exist on first use.
// RequestTranslateCode reads them on every request, so a replacement made through the test
// functions applies to every later request.
TTranslateService& Service() {
    static TTranslateService service;
    return service;
}

// These are the bytes sent unescaped in the form body and accepted in a reply code: ASCII letters,
// digits, ".", "_" and "-". The reply parser stops at the first other byte, so a reply body of
// "AB12\r\n" yields "AB12".
bool CodeByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

const TTranslateService& TranslateService() {
    return Service();
}

namespace test {
// Copies the given settings over the shared service object, so every later request uses them.
void SetTranslateService(const TTranslateService& service) {
    Service() = service;
}
// Puts back default-constructed settings.
void ResetTranslateService() {
    Service() = TTranslateService{};
}
} // namespace test

bool BuildTranslateRequest(const std::u16string& deviceId, std::string& request) {
    // The ID is form-escaped, so no byte of it can end the field or the body early.
    std::string body = "termid=";
    static const char hex[] = "0123456789ABCDEF";
    for (char16_t u : deviceId) {
        // A unit above 0xFF has no one-byte form, so the whole request is refused rather than cut;
        // RequestTranslateCode then returns "ERR".
        if (u > 0xFF)
            return false;
        const char c = static_cast<char>(u);
        if (CodeByte(c)) {
            body += c;
        } else {
            // Each other byte becomes %XX in upper-case hex, so a blank (0x20) becomes "%20" and
            // 0xE9 becomes "%E9".
            body += '%';
            body += hex[(u >> 4) & 0xF];
            body += hex[u & 0xF];
        }
    }
    // The +1 keeps room for a terminator, so a body of at most kTranslateBodyBytes - 1 bytes is
    // accepted.
    if (body.size() + 1 > kTranslateBodyBytes)
        return false;
    // Content-Length counts the escaped body, so "termid=AB" is sent with Content-Length 9.
    request =
        "POST /vdln/termid.php HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    return true;
}

std::u16string TranslateCode(const char* reply) {
    // The code starts after the blank line that ends the headers. A null reply, or one with no
    // such line, gives "ERR".
    const char* blank = reply ? std::strstr(reply, "\r\n\r\n") : nullptr;
    if (!blank)
        return u"ERR";
    std::u16string code;
    // The copy stops at the terminator, at the first byte that is not a code byte, or at
    // kTranslateCodeUnits - 1 units, whichever comes first.
    for (const char* p = blank + 4; *p && CodeByte(*p) && code.size() < kTranslateCodeUnits - 1;
         ++p)
        code.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return code.empty() ? u"ERR" : code;
}

std::u16string TranslatePageAddress(const std::string& host, const std::u16string& code) {
    std::u16string address = u"https://";
    for (char c : host)
        address.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    address += u"/vdln/termcd.php?termcd=";
    // When the fixed part already reaches kTranslatePageUnits - 1 units, an empty address tells
    // the caller to open nothing. Otherwise the code is cut so the total is at most
    // kTranslatePageUnits - 1: with a limit of 64 and a 50-unit prefix, 13 code units are kept.
    if (address.size() >= kTranslatePageUnits - 1)
        return {};
    address += code.substr(0, kTranslatePageUnits - 1 - address.size());
    return address;
}

std::u16string RequestTranslateCode(const std::u16string& deviceId) {
    std::string request;
    if (!BuildTranslateRequest(deviceId, request))
        return u"ERR";
    const TTranslateService& service = TranslateService();
    // Request is given sizeof reply as the buffer's limit.
    char reply[kTranslateReplyBytes];
    // A new client per request takes whatever settings the service holds at the time of the call.
    auto client = std::make_unique<CHttpsClient>();
    client->SetServer(service.host.c_str(), service.port);
    client->SetTrustFile(service.trustFile);
    client->SetDeadlineMs(service.deadlineMs);
    client->Request(request.c_str(), reply, sizeof reply);
    // The reply is parsed only after a kOk result; any other result gives "ERR".
    if (client->GetResult() != CHttpsClient::kOk)
        return u"ERR";
    return TranslateCode(reply);
}

namespace {

/// Opens the address in the browser with the wait cursor shown; when the shell cannot open it
/// (no browser, or an address with blanks or control characters that a site's own prefix or
/// suffix may hold), the user is told instead of nothing happening.
bool OpenInBrowser(const std::u16string& address, HWND owner) {
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const auto result = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, u"open", address.c_str(), nullptr, nullptr, SW_SHOWDEFAULT));
    SetCursor(old);
    // ShellExecuteW reports success with a value above 32. The cursor is already restored before
    // any message box appears.
    if (result > 32)
        return true;
    CKTProject* project = CKTProject::GetDefaultObject();
    project->SetPopMsgBoxFlag(1);
    MessageBoxW(owner, (kWebAddressRefused + address).c_str(), kWindowTitle, MB_ICONWARNING);
    project->SetPopMsgBoxFlag(0);
    return false;
}

} // namespace

void CMainBar::OnTranslate() {
    CDictionaryApp* app = GetApp();
    // Without an app the ID is empty, which sends "termid=" with no value.
    const std::u16string id = app ? app->GetDeviceID() : std::u16string();
    HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const std::u16string code = RequestTranslateCode(id);
    SetCursor(old);
    // The request has already run by this point; without a frame, or with an empty web-search
    // list, its code is dropped.
    if (!m_pFrame || m_pFrame->m_WebSearchList.GetCount() == 0)
        return;
    const std::u16string address = TranslatePageAddress(TranslateService().host, code);
    if (address.empty())
        return;
    OpenInBrowser(address, m_pFrame->m_hWnd);
}

// Returns 1 when the browser opened the address and 0 when nothing was opened. In automatic test
// mode, LogUrl records the address and its result is returned; the browser is not started.
int OpenWebSearch(const CWebSearchList& list, const std::u16string& word, HWND owner) {
    const TWebSearchSite* site = list.GetCurrent();
    if (!site)
        return 0;
    // BuildWebSearchAddress returns empty for an empty word, a prefix that is not a web address,
    // or no room left for the word.
    const std::u16string address = BuildWebSearchAddress(*site, word);
    if (address.empty())
        return 0;
    CKTProject* project = CKTProject::GetDefaultObject();
    if (project->IsAutoTest())
        return TestOptions().LogUrl(address);
    return OpenInBrowser(address, owner) ? 1 : 0;
}

void CMainBar::OnWebSearch() {
    if (!m_pFrame)
        return;
    // The buffer is zeroed and one unit longer than kInputLimit, so the text is always terminated.
    // With no input box the word stays empty and nothing opens.
    WCHAR word[kInputLimit + 1] = {};
    if (CComboBox* box = m_pFrame->GetInputBox(); box && box->m_hWnd)
        GetWindowTextW(box->m_hWnd, word, kInputLimit + 1);
    OpenWebSearch(m_pFrame->m_WebSearchList, word, m_pFrame->m_hWnd);
}

} // namespace desk
