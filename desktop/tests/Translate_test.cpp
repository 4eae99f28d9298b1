// The translation request: its text and the reply's code as documented
// (golden texts), then the whole exchange against a local TLS server with a
// throwaway CA: the request arrives as sent and the code comes back; an
// untrusted chain or another host name sends nothing; a huge, trickled or
// headless reply gives "ERR" within the deadline; the button opens the page
// with the code, and opens nothing with an empty site list.
#include "DesktopFixture.h"
#include "TlsTestServer.h"

#include "desktop/Translate.h"
#include "desktop/TranslateServiceTest.h"

using desk::TranslateCode;

// The body "termid=ABC123" is 7 + 6 = 13 bytes, which gives Content-Length 13; an empty id gives
// 7.
TEST(TranslateText, TheRequestCarriesTheEscapedDeviceIdWithItsLength) {
    std::string request;
    ASSERT_TRUE(desk::BuildTranslateRequest(u"ABC123", request));
    EXPECT_EQ(request,
              "POST /vdln/termid.php HTTP/1.0\r\nContent-Type: "
              "application/x-www-form-urlencoded\r\nContent-Length: 13\r\n\r\ntermid=ABC123");
    ASSERT_TRUE(desk::BuildTranslateRequest(u"", request));
    EXPECT_NE(request.find("Content-Length: 7\r\n\r\ntermid="), std::string::npos);
    // '&', '=', CR and LF are percent-escaped: "a%26b%3Dc%0D%0A" is 15 bytes, plus the 7 of
    // "termid=" gives 22.
    ASSERT_TRUE(desk::BuildTranslateRequest(u"a&b=c\r\n", request));
    EXPECT_NE(request.find("Content-Length: 22\r\n\r\ntermid=a%26b%3Dc%0D%0A"), std::string::npos);
    // The limit example: 7 + 56 = 63 bytes pass, and 57 x's make 64, which is refused.
    EXPECT_TRUE(desk::BuildTranslateRequest(std::u16string(56, u'x'), request)) << "63 bytes fit";
    EXPECT_FALSE(desk::BuildTranslateRequest(std::u16string(57, u'x'), request));
    EXPECT_FALSE(desk::BuildTranslateRequest(u"\u3042", request)) << "no low byte stands for it";
}

// Only the text after the first "\r\n\r\n" counts, and the status line is not checked, so a 500
// still gives 4711. The code runs while the characters are letters, digits, '-', '.' or '_'. A
// reply with no blank line, or whose code would be empty (as "<script>" makes it), gives "ERR".
TEST(TranslateText, TheCodeIsTheBodyAfterTheFirstBlankLine) {
    const struct {
        const char* reply;
        std::u16string code;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n4711", u"4711"},
        {"HTTP/1.0 500 Whatever\r\nX: y\r\n\r\n4711\r\n", u"4711"},
        {"HTTP/1.0 200 OK\r\n\r\nab-1.c_d e", u"ab-1.c_d"},
        {"HTTP/1.0 200 OK\r\n4711", u"ERR"},
        {"HTTP/1.0 200 OK\r\n\r\n", u"ERR"},
        {"HTTP/1.0 200 OK\r\n\r\n<script>", u"ERR"},
        {"", u"ERR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslateCode(c.reply), c.code) << c.reply;
    const std::string longReply = "\r\n\r\n" + std::string(300, 'k');
    // A longer code is cut to 127 units.
    EXPECT_EQ(TranslateCode(longReply.c_str()), std::u16string(127, u'k'));
    EXPECT_EQ(desk::TranslatePageAddress("termid.vardelin.net", u"4711"),
              u"https://termid.vardelin.net/vdln/termcd.php?termcd=4711");
    // With a 127-unit code the address is cut to 127 units, so it still fits 128 with its zero.
    const std::u16string page =
        desk::TranslatePageAddress("termid.vardelin.net", std::u16string(127, u'k'));
    EXPECT_EQ(page.size(), 127u) << "the address fits 128 units with its zero";
}

class TranslateExchangeTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // m_otherCa signs nothing. m_wrongHost is signed by the right CA but for another name, so
        // the two failures below test the chain and the name one at a time.
        m_ca.Make("Throwaway Test CA", nullptr, nullptr);
        m_otherCa.Make("Another Test CA", nullptr, nullptr);
        m_host.Make("localhost", &m_ca, "localhost");
        m_wrongHost.Make("other.example", &m_ca, "other.example");
        m_ca.WritePem((m_temp / "ca.pem").string());
        m_otherCa.WritePem((m_temp / "other-ca.pem").string());
    }
    void TearDown() override {
        // The service is reset so that later tests do not reach a server that no longer exists.
        desk::test::ResetTranslateService();
        DesktopTest::TearDown();
    }
    void PointAt(const CTlsTestServer& server, const char* trust = "ca.pem",
                 int deadlineMs = 5000) {
        desk::TTranslateService service;
        // "localhost" matches the subjectAltName of m_host, so only the trust file or the
        // certificate can fail verification.
        service.host = "localhost";
        service.port = server.Port();
        service.trustFile = (m_temp / trust).string();
        service.deadlineMs = deadlineMs;
        desk::test::SetTranslateService(service);
    }
    TTestCert m_ca, m_otherCa, m_host, m_wrongHost;
};

TEST_F(TranslateExchangeTest, TheServerGetsTheRequestAndItsCodeComesBack) {
    CTlsTestServer server(m_host, m_ca, CTlsTestServer::kWhole);
    PointAt(server);
    // 4711 is the server's default body.
    EXPECT_EQ(desk::RequestTranslateCode(u"ABC123"), u"4711");
    EXPECT_EQ(server.Request(), "POST /vdln/termid.php HTTP/1.0\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nContent-Length: 13\r\n\r\n"
                                "termid=ABC123");
}

TEST_F(TranslateExchangeTest, AnUnverifiedPeerGetsNothing) {
    {
        CTlsTestServer server(m_host, m_ca, CTlsTestServer::kWhole);
        PointAt(server, "other-ca.pem");
        EXPECT_EQ(desk::RequestTranslateCode(u"ABC123"), u"ERR");
        EXPECT_EQ(server.Request(), "") << "an untrusted chain: nothing sent";
    }
    {
        CTlsTestServer server(m_wrongHost, m_ca, CTlsTestServer::kWhole);
        PointAt(server);
        EXPECT_EQ(desk::RequestTranslateCode(u"ABC123"), u"ERR");
        EXPECT_EQ(server.Request(), "") << "a certificate for another host: nothing sent";
    }
}

TEST_F(TranslateExchangeTest, BadRepliesGiveErrWithinTheDeadline) {
    const struct {
        CTlsTestServer::EReply reply;
        const char* what;
    } cases[] = {{CTlsTestServer::kHuge, "1 MB reply"},
                 {CTlsTestServer::kTrickle, "one byte per 10 s"},
                 {CTlsTestServer::kNoBlankLine, "no blank line"}};
    for (const auto& c : cases) {
        CTlsTestServer server(m_host, m_ca, c.reply);
        // The deadline is 1500 ms, and the limit of 9 s below is under the trickle's 10-second
        // pause, so only the client's deadline can pass this check.
        PointAt(server, "ca.pem", 1500);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(desk::RequestTranslateCode(u"ABC123"), u"ERR") << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9))
            << c.what << ": the deadline ends the exchange, not the peer";
    }
}

TEST_F(TranslateExchangeTest, NothingListensGivesErr) {
    desk::TTranslateService service;
    service.host = "127.0.0.1";
    service.port = 1; // nothing listens there
    service.deadlineMs = 1500;
    desk::test::SetTranslateService(service);
    EXPECT_EQ(desk::RequestTranslateCode(u"ABC123"), u"ERR");
}

TEST_F(TranslateExchangeTest, TheButtonOpensThePageWithTheCode) {
    StartProgram();
    // The shell-open log builds up over the whole program run, so counts are compared with this
    // starting size.
    const std::size_t before = plat::headless::ShellOpenLog().size();
    {
        CTlsTestServer server(m_host, m_ca, CTlsTestServer::kWhole);
        PointAt(server);
        m_frame->GetMainBar().OnTranslate();
        // The request is read inside the block, before the server's destructor joins its thread.
        EXPECT_NE(server.Request().find("\r\n\r\ntermid="), std::string::npos);
    }
    std::vector<std::string> log = plat::headless::ShellOpenLog();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back(), "https://localhost/vdln/termcd.php?termcd=4711");
    {
        // A failure still opens the page, with ERR.
        CTlsTestServer server(m_host, m_ca, CTlsTestServer::kNoBlankLine);
        PointAt(server);
        m_frame->GetMainBar().OnTranslate();
    }
    log = plat::headless::ShellOpenLog();
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(log.back(), "https://localhost/vdln/termcd.php?termcd=ERR");
    // With no web-search sites the request goes out but no page opens.
    m_frame->m_WebSearchList.Clear();
    {
        CTlsTestServer server(m_host, m_ca, CTlsTestServer::kWhole);
        PointAt(server);
        m_frame->GetMainBar().OnTranslate();
        EXPECT_FALSE(server.Request().empty());
    }
    // The log still holds only the two earlier pages, so clearing the site list stopped the page
    // from opening.
    EXPECT_EQ(plat::headless::ShellOpenLog().size(), before + 2);
}

TEST_F(TranslateExchangeTest, APageTheShellCannotOpenIsToldInABoxAsForTheWebButton) {
    StartProgram();
    const std::size_t before = plat::headless::ShellOpenLog().size();
    // A host name the shell refuses to hand to a browser: nothing is reached, and the page
    // of the code "ERR" cannot be opened.
    desk::TTranslateService service;
    // The space in "bad host" makes the connection fail and the page address unusable, so the box
    // must show the refused address.
    service.host = "bad host";
    service.port = 1;
    service.deadlineMs = 1500;
    desk::test::SetTranslateService(service);
    m_frame->GetMainBar().OnTranslate();
    EXPECT_EQ(plat::headless::ShellOpenLog().size(), before);
    EXPECT_EQ(BoxesWith(std::u16string(desk::kWebAddressRefused) +
                        u"https://bad host/vdln/termcd.php?termcd=ERR"),
              1);
}
