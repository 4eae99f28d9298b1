// In-process handheld dictionary unit: serves a folder as the unit's storage
// over the unit socket "edict<index>", answering the transport's command,
// data and status frames as the device would. Used by the vardelin-unit
// program and directly by tests that need a unit on the far side of the wire.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unit {

struct TUnitOptions {
    std::string root;            // served folder (the unit image)
    int index = 0;               // serves socket "edict<index>"
    std::string socketDir;       // empty: plat::wire::UnitSocketDir()
    std::string version;         // empty: the default version text
    std::string sdRoot;          // empty: no SD card
    int failAfter = -1;          // exchanges numbered from 1; from exchange N on, every command fails with a non-zero status
    int dropAfter = -1;          // exchange N: the connection is dropped mid-exchange (after the command block)
    int delayMs = 0;             // delay before answering each exchange
    bool refuseSessions = false; // keep-alive never accepts a session
    unsigned sessionLapseMs = 10000; // a session silent this long lapses (the unit becomes free); 0 = never
    bool lenient = false;        // serve what a real unit may refuse (README: "Strict and lenient")
    bool verbose = false;        // log each exchange to stderr
};

/// The version text the unit reports when TUnitOptions::version is empty.
std::string DefaultVersionText();

class CUnitCore;

class CUnitServer {
public:
    explicit CUnitServer(TUnitOptions options);
    ~CUnitServer();               // stops
    CUnitServer(const CUnitServer&) = delete;
    CUnitServer& operator=(const CUnitServer&) = delete;

    /// Creates the socket folder (0700, owner checked), binds and serves on its own thread; false on failure.
    bool Start();
    /// Stops serving, joins the threads and removes the socket file.
    void Stop();
    /// Full path of the served socket.
    std::string SocketPath() const;
    /// One line per exchange, e.g. "43 len=1234 -> 0/1"; first token is the opcode in hex
    /// (two digits), for 0x37 followed by the sub-command ("37/12 ...").
    std::vector<std::string> ExchangeLog() const;
    /// Empties the exchange log.
    void ClearLog();
    /// Number of exchanges (command blocks received) so far.
    int ExchangeCount() const;
    /// Why Start() failed (empty when it did not).
    std::string LastError() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};

} // namespace unit
