// CHttpsClient: one HTTPS exchange over a TCP socket and OpenSSL, made for
// the translation request. The peer's certificate chain is checked against
// the system's trust store and its name against the host (SNI is sent);
// when either fails nothing is sent. Connect, handshake, write and read share
// one overall deadline on the monotonic clock, so a peer that trickles bytes
// cannot hold the caller longer.
#pragma once

#include <string>

namespace desk {

class CHttpsClient {
public:
    /// Outcome of the last Request.
    enum EResult {
        kOk = 0,        // the reply was read to its end
        kConnectFailed, // name not found, no address answered
        kTlsFailed,     // handshake or verification failed: nothing was sent
        kSendFailed,
        kReadFailed,    // the connection failed while reading
        kTimedOut,      // the deadline passed
        kReplyTooLarge, // more came than the reply buffer holds
    };

    /// Copies the host name (at most 1023 bytes) and stores the port.
    void SetServer(const char* host, int port);
    /// Trusts only the certificates of this PEM file instead of the system store.
    void SetTrustFile(const std::string& path) { m_trustFile = path; }
    void SetDeadlineMs(int ms) { m_nDeadlineMs = ms; }
    /// Sends the zero-ended request and reads the reply into reply (at most
    /// replySize - 1 bytes, zero-ended; empty on failure). Always 0; see GetResult.
    int Request(const char* request, char* reply, std::size_t replySize);
    EResult GetResult() const { return m_result; }

private:
    char m_szHost[1024] = {};
    int m_nPort = 443;
    std::string m_trustFile;
    int m_nDeadlineMs = 20000;
    EResult m_result = kConnectFailed;
};

} // namespace desk
