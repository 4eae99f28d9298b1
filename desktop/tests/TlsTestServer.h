// A local TLS server for the translation request's tests: a throwaway CA
// and a host certificate made in the test (no file of the repository, no
// network), one connection at a time on 127.0.0.1, the request recorded and
// a reply chosen by the test (whole, huge, trickled, without a blank line).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

/// A key and its certificate, signed by an issuer (or by itself for a CA).
struct TTestCert {
    // The key and the certificate are owned and freed by the destructor; copying is deleted so
    // that two objects never free the same pointers.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    TTestCert() = default;
    TTestCert(const TTestCert&) = delete;
    TTestCert& operator=(const TTestCert&) = delete;
    ~TTestCert() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    void Make(const char* commonName, const TTestCert* issuer, const char* dnsName) {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        // Version value 2 means X.509 v3, which the extensions added below need.
        X509_set_version(cert, 2);
        // The serial counter is shared by every certificate made in the process, so each one gets
        // a different serial.
        static long serial = 1;
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        // Validity runs from one hour before now to one hour after, so small clock differences do
        // not fail verification.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        // With no issuer the certificate names and signs itself, which makes it a root CA.
        X509* issuerCert = issuer ? issuer->cert : cert;
        X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
        X509V3_CTX ctx;
        // The context gives the extension code both certificates, which the "hash" subject key
        // identifier needs.
        X509V3_set_ctx(&ctx, issuerCert, cert, nullptr, nullptr, 0);
        auto add = [&](int nid, const std::string& value) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
            // A failed ASSERT returns only from the lambda; Make then goes on with the next
            // extension.
            ASSERT_NE(ext, nullptr);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        };
        if (!issuer) {
            add(NID_basic_constraints, "critical,CA:TRUE");
            add(NID_key_usage, "critical,keyCertSign,cRLSign");
            add(NID_subject_key_identifier, "hash");
        } else {
            add(NID_basic_constraints, "critical,CA:FALSE");
            // The client checks its host name against this subjectAltName, which is why
            // m_wrongHost (other.example) fails while m_host passes.
            add(NID_subject_alt_name, std::string("DNS:") + dnsName);
            add(NID_ext_key_usage, "serverAuth");
        }
        // A leaf is signed with its issuer's key, a CA with its own.
        X509_sign(cert, issuer ? issuer->key : key, EVP_sha256());
    }
    // Only the certificate is written, not the key; the file serves as the client's trust file.
    void WritePem(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
};

class CTlsTestServer {
public:
    enum EReply { kWhole, kHuge, kTrickle, kNoBlankLine };

    CTlsTestServer(const TTestCert& host, const TTestCert& ca, EReply reply,
                   std::string body = "4711")
        : m_reply(reply), m_body(std::move(body)) {
        // The client may close while the server still writes (a reply too large for it).
        std::signal(SIGPIPE, SIG_IGN);
        m_ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_ctx, host.cert);
        // The CA goes out as a chain certificate next to the host certificate.
        SSL_CTX_add1_chain_cert(m_ctx, ca.cert);
        SSL_CTX_use_PrivateKey(m_ctx, host.key);
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address has port 0, so the kernel picks a free port; getsockname then reads
        // that port back into m_port.
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 4);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The thread starts last, after every field it reads has been set.
        m_thread = std::thread([this] { Serve(); });
    }
    // m_stop is set under the lock and notified so that a trickle wait ends at once. Shutting down
    // the listening socket makes a blocking accept4 return. The context is freed only after join,
    // once the thread no longer uses it.
    ~CTlsTestServer() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
        SSL_CTX_free(m_ctx);
    }
    int Port() const { return m_port; }
    /// The request as the server read it (headers and body).
    std::string Request() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_request;
    }
    // The flag is atomic because the server thread writes it while the test thread reads it.
    bool HandshakeDone() const { return m_handshakeDone; }

private:
    void Serve() {
        // Only one connection is ever accepted; later connections are not served.
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        SSL* ssl = SSL_new(m_ctx);
        SSL_set_fd(ssl, fd);
        // When the client rejects the chain or the name, the handshake fails, nothing is read and
        // m_request stays empty, which AnUnverifiedPeerGetsNothing relies on.
        if (SSL_accept(ssl) == 1) {
            m_handshakeDone = true;
            std::string request;
            char buffer[4096];
            // Headers, then as many body bytes as Content-Length says.
            for (;;) {
                const std::size_t end = request.find("\r\n\r\n");
                if (end != std::string::npos) {
                    const std::size_t at = request.find("Content-Length: ");
                    // stoul reads the digits and stops at "\r". Example: for a 13-byte body,
                    // reading stops once the size reaches end + 4 + 13. A request with no
                    // Content-Length counts as having no body.
                    const std::size_t want =
                        at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                    if (request.size() >= end + 4 + want)
                        break;
                }
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                // A closed connection or an error ends the read with whatever has arrived.
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // m_request is published under m_lock because Request() reads it from the test
                // thread.
                m_request = request;
            }
            Reply(ssl);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(fd);
    }
    void Reply(SSL* ssl) {
        const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n";
        switch (m_reply) {
        case kWhole: {
            const std::string text = head + "\r\n" + m_body;
            SSL_write(ssl, text.data(), static_cast<int>(text.size()));
            break;
        }
        case kNoBlankLine: {
            const std::string text = head + m_body;
            SSL_write(ssl, text.data(), static_cast<int>(text.size()));
            break;
        }
        case kHuge: {
            // 1 << 20 gives 1,048,576 bytes of '7'. The loop goes on after a partial write and
            // stops once the client closes and a write fails.
            const std::string text = head + "\r\n" + std::string(1 << 20, '7');
            for (std::size_t at = 0; at < text.size();) {
                const int n = SSL_write(ssl, text.data() + at, static_cast<int>(text.size() - at));
                if (n <= 0)
                    break;
                at += static_cast<std::size_t>(n);
            }
            break;
        }
        case kTrickle: {
            const std::string text = head + "\r\n" + m_body;
            // Each byte is written on its own and followed by a wait of up to 10 s. wait_for
            // returns true once m_stop is set, so the destructor's notify ends the trickle at once
            // instead of after minutes.
            for (char c : text) {
                if (SSL_write(ssl, &c, 1) <= 0)
                    break;
                std::unique_lock<std::mutex> lock(m_lock);
                if (m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_stop; }))
                    break;
            }
            break;
        }
        }
    }

    EReply m_reply;
    std::string m_body;
    SSL_CTX* m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    // m_lock guards m_request and m_stop, and m_wake waits on it.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_handshakeDone{false};
    std::string m_request;
};
