// A unit that trickles its replies: a proxy on the unit socket in front of a
// unit emulator on another socket folder. Each connection (one exchange) is
// passed through, except the exchanges with a chosen opcode: the unit's
// replies to those come one byte at a time with a pause before each byte.
#pragma once

#include "platform/types.h"
#include "platform/unitwire.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class CTrickleProxy {
public:
    /// Listens as unit 0 in `dir` and passes exchanges on to unit 0 in `unitDir`;
    /// replies to exchanges with `opcode` come one byte every `gapMs`.
    CTrickleProxy(const std::string& dir, const std::string& unitDir, BYTE opcode, int gapMs)
        : m_unitPath(unitDir + "/" + plat::wire::UnitSocketName(0)), m_opcode(opcode),
          m_gapMs(gapMs) {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(dir + "/" + plat::wire::UnitSocketName(0));
        m_ready =
            ::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listen, 16) == 0;
        m_accept = std::thread([this] { AcceptLoop(); });
    }
    ~CTrickleProxy() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_accept.join();
        std::lock_guard lock(m_mutex);
        for (auto& t : m_pumps)
            t.join();
        ::close(m_listen);
    }
    bool Ready() const { return m_ready; }
    /// Exchanges whose replies were trickled.
    int Trickled() const { return m_trickled.load(); }
    /// Bytes of trickled replies the unit gave, and of those the bytes passed on so far.
    long TrickleReceived() const { return m_trickleReceived.load(); }
    long TricklePassed() const { return m_tricklePassed.load(); }

private:
    static sockaddr_un Address(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    void AcceptLoop() {
        while (!m_stop) {
            const int pc = ::accept(m_listen, nullptr, nullptr);
            if (pc < 0)
                return;
            const int unit = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = Address(m_unitPath);
            if (::connect(unit, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(unit);
                ::close(pc);
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_pumps.emplace_back([this, pc, unit] { Serve(pc, unit); });
        }
    }

    // One exchange: the first request frame (header and command block) tells
    // its opcode; the PC's bytes go on as they come, the unit's come back
    // whole or trickled.
    void Serve(int pc, int unit) {
        std::atomic<bool> trickle{false};
        std::thread up([&] {
            BYTE head[plat::wire::kRequestHeaderBytes + 1];
            if (plat::wire::ReceiveAll(pc, head, sizeof head)) {
                if (head[0] == plat::wire::kWireCommand && head[sizeof head - 1] == m_opcode) {
                    trickle = true;
                    ++m_trickled;
                }
                if (plat::wire::SendAll(unit, head, sizeof head))
                    Pump(pc, unit, nullptr);
            }
            ::shutdown(unit, SHUT_WR);
        });
        Pump(unit, pc, &trickle);
        ::shutdown(pc, SHUT_RDWR); // ends the other direction too
        up.join();
        ::close(pc);
        ::close(unit);
    }

    void Pump(int from, int to, const std::atomic<bool>* trickle) {
        BYTE buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            if (trickle && *trickle)
                m_trickleReceived += n;
            for (ssize_t i = 0; i < n;) {
                if (trickle && *trickle) {
                    if (!Pause() || ::send(to, buffer + i, 1, MSG_NOSIGNAL) != 1)
                        return;
                    ++m_tricklePassed;
                    ++i;
                } else {
                    if (!plat::wire::SendAll(to, buffer + i, static_cast<std::size_t>(n - i)))
                        return;
                    i = n;
                }
            }
        }
    }

    // Waits one gap in short slices; false when the proxy stops.
    bool Pause() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_gapMs);
        while (std::chrono::steady_clock::now() < end) {
            if (m_stop)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !m_stop;
    }

    std::string m_unitPath;
    BYTE m_opcode;
    int m_gapMs;
    int m_listen = -1;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_trickled{0};
    std::atomic<long> m_trickleReceived{0}, m_tricklePassed{0};
    std::thread m_accept;
    std::mutex m_mutex;
    std::list<std::thread> m_pumps;
};
