// The unit's side of the wire without any socket: the unit state (open files,
// folder listings, the session, the parameter store) and the frame parser of
// one connection. The socket server feeds received bytes through CFrameParser;
// tests and the fuzz target feed byte buffers to the same entry points.
#pragma once

#include "unit/UnitPaths.h"
#include "unit/UnitServer.h"

#include "platform/types.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace unit {

/// Status values of the unit's status block.
inline constexpr DWORD kStatusDone = 0;      // the command was carried out (its result may still say "failed")
inline constexpr DWORD kStatusInjected = 1;  // failed on purpose (TUnitOptions::failAfter)
inline constexpr DWORD kStatusMalformed = 2; // the exchange broke the protocol (bad payload, frames out of order)
inline constexpr DWORD kResultFail = 0xFFFFFFFFu;

/// One exchange in progress: the command block and its data phases.
struct TExchange {
    int number = 0;
    BYTE opcode = 0;
    BYTE direction = 0;
    WORD word = 0;
    DWORD length = 0;
    DWORD param1 = 0;
    DWORD param2 = 0;
    BYTE rawBlock[16] = {};
    DWORD inBytes = 0;          // bytes the PC must write before the command runs
    DWORD outBytes = 0;         // bytes the command gives back in its read phase
    std::vector<BYTE> in;       // data phase received so far
    std::vector<BYTE> out;      // data phase produced by the command
    std::size_t outTaken = 0;   // bytes of out already read by the PC
    bool executed = false;
    bool injectedFailure = false;
    bool drop = false;
    bool malformed = false;
    bool oversized = false; // the data phase is beyond the unit's limits: it moves nothing
    DWORD status = kStatusDone;
    DWORD result = 0;
};

class CUnitCore {
public:
    explicit CUnitCore(TUnitOptions options);
    ~CUnitCore();
    CUnitCore(const CUnitCore&) = delete;
    CUnitCore& operator=(const CUnitCore&) = delete;

    /// Resolves the served folders; false (with the reason) when the root is not a folder.
    bool Init(std::string& error);
    /// The options the unit was made with.
    const TUnitOptions& Options() const { return m_options; }

    /// Takes a command block of `size` bytes and plans its data phases; false when the block is refused.
    bool Accept(const BYTE* block, std::size_t size, TExchange& ex);
    /// Runs the command once its input phase is complete (fills out, status and result).
    void Execute(TExchange& ex);
    /// Writes the exchange's log line with the given outcome ("" = status/result).
    void Finish(const TExchange& ex, const char* outcome);

    /// Log lines of the finished exchanges, oldest first (the last 100000).
    std::vector<std::string> ExchangeLog() const;
    /// Empties the exchange log.
    void ClearLog();
    /// Number of command blocks received so far.
    int ExchangeCount() const;

private:
    struct TOpenFile {
        int fd = -1;
        bool wide = false;
        DWORD mode = 0;
    };
    struct TFindEntry {
        std::u16string name;
        DWORD attributes = 0;
        std::uint64_t size = 0;
        std::uint64_t created = 0, accessed = 0, written = 0; // FILETIME values
    };
    struct TFind {
        std::vector<TFindEntry> entries;
        std::size_t next = 0;
    };
    struct TResolved {
        bool ok = false;        // a well-formed path whose folder lies beneath its served folder
        bool exists = false;    // something is there (st holds what, links followed)
        bool isTop = false;     // the served folder itself (or the card's)
        const TBase* base = nullptr;    // the served folder it lies in (the unit's or the card's)
        std::vector<std::string> parts; // its parts below that folder
        std::string unitPath;   // normalised unit path
        struct stat st {};
    };
    using TClock = std::chrono::steady_clock;

    TResolved Resolve(const std::string& unitPath) const;
    bool OpenHost(const TResolved& r, int flags, int& fd) const;
    bool Parent(const TResolved& r, int& dir, std::string& leaf) const;
    int AddFile(int fd, bool wide, DWORD mode);
    TOpenFile* File(DWORD handle, bool wide);
    bool Linked() const;
    void CloseAll();
    void SessionTick(const TExchange& ex);

    void RunNarrow(TExchange& ex);
    void RunWide(TExchange& ex);
    void RunSession(TExchange& ex);
    void RunParams(TExchange& ex);
    void RunSectors(TExchange& ex);
    DWORD OpenNarrow(const std::string& name, WORD flags);
    DWORD OpenWide(const std::string& name, DWORD mode);
    DWORD FindFirst(const std::string& pattern, BYTE* record);
    DWORD CopyOrMove(TExchange& ex, bool copy);
    DWORD SeekFile(DWORD handle, bool wide, std::int64_t offset, DWORD origin);
    bool Entry(const TResolved& dir, int dirFd, const std::string& name, TFindEntry& e) const;
    static void FillFindRecord(BYTE* record, const TFindEntry& e);

    TUnitOptions m_options;
    TBase m_root;
    TBase m_sd;
    mutable std::mutex m_mutex;
    std::map<int, TOpenFile> m_files;
    std::map<int, TFind> m_finds;
    std::map<DWORD, std::vector<BYTE>> m_params;
    std::string m_cwd = "/";
    bool m_held = false;
    bool m_connected = false;
    DWORD m_sessionId = 0;
    TClock::time_point m_lastSeen{};
    std::deque<std::string> m_log;
    int m_exchanges = 0;
};

/// Parses the frames of one connection and answers them.
class CFrameParser {
public:
    explicit CFrameParser(CUnitCore& core);
    ~CFrameParser();
    CFrameParser(const CFrameParser&) = delete;
    CFrameParser& operator=(const CFrameParser&) = delete;

    /// Consumes every whole frame at the front of `in` (removing it) and appends the replies to
    /// `out`; returns false when the connection must be closed (after `out` is sent).
    bool Feed(std::vector<BYTE>& in, std::vector<BYTE>& out);
    /// The connection ended: an exchange still open is logged as closed.
    void Closed();

private:
    void EndExchange(const char* outcome);

    CUnitCore& m_core;
    bool m_active = false;
    TExchange m_ex;
};

/// Feeds a buffer of request frames to a fresh connection of `core`; returns the reply bytes.
std::vector<BYTE> FeedFrames(CUnitCore& core, const BYTE* data, std::size_t size);

// Text helpers shared by the core and the tests.
/// UTF-16 to UTF-8; false on an unpaired surrogate.
bool Utf16ToUtf8(const std::u16string& in, std::string& out);
/// UTF-8 to UTF-16; false when the text is not well-formed UTF-8.
bool Utf8ToUtf16(const std::string& in, std::u16string& out);
/// An 8-bit name from the wire as UTF-8: kept when it is UTF-8 already, else read as Latin-1.
std::string NarrowNameToUtf8(const std::string& in);

} // namespace unit
