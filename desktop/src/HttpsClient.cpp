// One HTTPS exchange with an overall deadline.
//
// The socket is non-blocking from the start: connect waits for writability
// with poll, and every TLS call that wants to read or write polls the socket
// for the time left until the deadline. The chain is verified during the
// handshake (SSL_VERIFY_PEER) against the system's trust store, the host name
// with SSL_set1_host, and SNI names the host; a failed handshake ends the
// exchange before anything is written. The reply is read until the peer
// closes; a reply larger than the buffer is a failure, not a cut text.
#include "desktop/HttpsClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace desk {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

/// Waits until the socket is ready for events; false at the deadline or on an error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int ms = MsLeft(deadline);
        if (ms <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, ms);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

/// A connected non-blocking socket to host:port, or -1.
int TcpConnect(const char* host, int port, Clock::time_point deadline, bool& timedOut) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &list) != 0 || !list)
        return -1;
    int fd = -1;
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        bool connected = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS) {
            if (WaitFor(fd, POLLOUT, deadline)) {
                int error = 0;
                socklen_t len = sizeof error;
                connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
            } else {
                timedOut = MsLeft(deadline) <= 0;
            }
        }
        if (!connected) {
            close(fd);
            fd = -1;
            if (timedOut)
                break;
        }
    }
    freeaddrinfo(list);
    return fd;
}

/// Runs a TLS call until it completes, polling for what it wants; its result,
/// or 0 with *timedOut at the deadline.
template <typename F>
int Drive(SSL* ssl, int fd, Clock::time_point deadline, bool& timedOut, F call) {
    for (;;) {
        const int r = call();
        if (r > 0)
            return r;
        const int error = SSL_get_error(ssl, r);
        short events = 0;
        if (error == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (error == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else
            return r;
        if (!WaitFor(fd, events, deadline)) {
            timedOut = MsLeft(deadline) <= 0;
            return 0;
        }
    }
}

/// Holds SIGPIPE back on this thread while it lives: a peer that closes while
/// the request is written must fail the write, not end the program. A
/// SIGPIPE raised meanwhile is taken off before the mask is restored.
class CPipeSignalBlock {
public:
    CPipeSignalBlock() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~CPipeSignalBlock() {
        const timespec zero{0, 0};
        while (sigtimedwait(&m_pipe, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_pipe, m_old;
};

} // namespace

void CHttpsClient::SetServer(const char* host, int port) {
    std::memset(m_szHost, 0, sizeof m_szHost);
    if (host)
        std::strncpy(m_szHost, host, sizeof m_szHost - 1);
    m_nPort = port;
}

int CHttpsClient::Request(const char* request, char* reply, std::size_t replySize) {
    if (reply && replySize)
        std::memset(reply, 0, replySize);
    m_result = kConnectFailed;
    if (!request || !reply || replySize < 2)
        return 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_nDeadlineMs);
    const CPipeSignalBlock noPipeSignal;

    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        m_result = kTlsFailed;
        return 0;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // HTTP/1.0 servers often close the connection without a TLS close notice;
    // the end of the connection ends the reply either way.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    const bool trusted =
        m_trustFile.empty()
            ? SSL_CTX_set_default_verify_paths(context) == 1
            : SSL_CTX_load_verify_locations(context, m_trustFile.c_str(), nullptr) == 1;
    SSL* ssl = trusted ? SSL_new(context) : nullptr;
    int fd = -1;
    bool timedOut = false;
    if (!ssl) {
        m_result = kTlsFailed;
    } else if ((fd = TcpConnect(m_szHost, m_nPort, deadline, timedOut)) < 0) {
        m_result = timedOut ? kTimedOut : kConnectFailed;
    } else if (SSL_set_tlsext_host_name(ssl, m_szHost) != 1 || SSL_set1_host(ssl, m_szHost) != 1 ||
               SSL_set_fd(ssl, fd) != 1 ||
               Drive(ssl, fd, deadline, timedOut, [&] { return SSL_connect(ssl); }) != 1 ||
               SSL_get_verify_result(ssl) != X509_V_OK) {
        m_result = timedOut ? kTimedOut : kTlsFailed;
    } else {
        const std::size_t length = std::strlen(request);
        std::size_t sent = 0;
        while (sent < length) {
            const int chunk = static_cast<int>(std::min<std::size_t>(length - sent, 16384));
            const int n = Drive(ssl, fd, deadline, timedOut,
                                [&] { return SSL_write(ssl, request + sent, chunk); });
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        if (sent < length) {
            m_result = timedOut ? kTimedOut : kSendFailed;
        } else {
            // Read into the buffer's room; one byte more than fits means the reply is too large.
            std::size_t got = 0;
            m_result = kOk;
            for (;;) {
                char spare;
                char* into = got < replySize - 1 ? reply + got : &spare;
                const int room = got < replySize - 1 ? static_cast<int>(replySize - 1 - got) : 1;
                const int n =
                    Drive(ssl, fd, deadline, timedOut, [&] { return SSL_read(ssl, into, room); });
                if (n > 0) {
                    if (into == &spare) {
                        m_result = kReplyTooLarge;
                        break;
                    }
                    got += static_cast<std::size_t>(n);
                    continue;
                }
                if (timedOut)
                    m_result = kTimedOut;
                else if (SSL_get_error(ssl, n) != SSL_ERROR_ZERO_RETURN)
                    m_result = kReadFailed;
                break;
            }
            if (m_result != kOk)
                std::memset(reply, 0, replySize);
        }
    }
    if (ssl) {
        if (m_result == kOk)
            SSL_shutdown(ssl); // one non-blocking attempt: the reply is already in
        SSL_free(ssl);
    }
    if (fd >= 0)
        close(fd);
    SSL_CTX_free(context);
    ERR_clear_error();
    return 0;
}

} // namespace desk
