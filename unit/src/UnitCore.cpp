// The unit's command handling: plans the data phases of a command block,
// runs the command against the served folder and keeps the unit's state.
//
// Storage: a unit path ("/e-dict/x.dat", "\mnt\sdcard\y", or a path relative
// to the current folder) is split at '/' and '\'; "." parts are dropped and a
// ".." part refuses the path. The parts are looked up below the served folder
// (or below the SD folder for "/mnt/extsd/..." when one is served) one at a
// time (UnitPaths.h): a symlink is followed only while it stays inside that
// folder, and a folder swapped for a link meanwhile cannot lead out. A name
// that does not exist yet is allowed when its folder lies inside.
//
// Strict (the default) and lenient: a strict unit serves file, sector and
// wide commands only over the link of a connected session, uses a handle only
// with the commands of the family that opened it, takes open flags literally,
// fails an oversized data phase in the data phase itself, and gives status 2
// to a status asked before the reply was read and to a name phase with bytes
// after its terminator. A lenient unit lets all of that pass, as it used to.
//
// Errors that belong to the command (missing file, bad handle, refused path)
// come back as status 0 with the command's failure result, so that the PC's
// retries see an ordinary failure; only a broken exchange gets a non-zero
// status, which latches the PC's link.
#include "unit/UnitCore.h"

#include "UsbTether/UsbProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace unit {

namespace {

constexpr DWORD kMaxNamePhase = 8192;   // longest name data phase accepted
constexpr int kFirstHandle = 3;         // handles start above the C run-time's standard streams
constexpr int kMaxOpenFiles = 256;
constexpr int kMaxFinds = 256;
constexpr std::size_t kMaxFindEntries = 65536;
constexpr std::size_t kMaxParams = 256;
constexpr std::size_t kMaxLogLines = 100000;
constexpr DWORD kAttrReadOnly = 0x01;
constexpr const char* kSdImageName = ".sdcard.img";

// The name at the front of an 8-bit data phase; false when it has no terminator,
// or (exact) when bytes follow the terminator.
bool TakeNarrowName(const std::vector<BYTE>& in, std::string& name, bool exact = false) {
    const auto end = std::find(in.begin(), in.end(), BYTE{0});
    if (end == in.end() || (exact && end + 1 != in.end()))
        return false;
    name.assign(in.begin(), end);
    return true;
}

// The UTF-16 name at p (bytes available); false when no zero unit ends it, or
// (exact) when bytes follow the zero unit.
bool TakeWideName(const BYTE* p, std::size_t bytes, std::u16string& name, bool exact = false) {
    name.clear();
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t u = usb::GetU16(p + i);
        if (u == 0)
            return !exact || i + 2 == bytes;
        name.push_back(u);
    }
    return false;
}

// A data phase beyond the unit's limits. A lenient unit refuses the command
// block; a strict one takes it and fails the data phase: it moves nothing, so
// the PC sees a transfer of the wrong size, and the status is 2.
bool Oversized(TExchange& ex, bool lenient) {
    if (lenient)
        return false;
    ex.oversized = true;
    ex.inBytes = ex.outBytes = 0;
    return true;
}

// Whether the command is served only over the link of a connected session:
// everything but the version and the session commands.
bool NeedsLink(BYTE opcode) {
    return opcode != usb::OP_GET_UNIT_VERSION && opcode != usb::OP_RELEASE &&
           opcode != usb::OP_CONNECT_UNIT && opcode != usb::OP_KEEP_CONNECTION;
}

// The ordinary failure result of a command: what the PC's table reads as failed.
DWORD FailureResult(const TExchange& ex) {
    if (ex.opcode == usb::OP_GET_PARAM_DATA_SIZE)
        return 0;
    if (ex.opcode != usb::OP_WIDE_FILE)
        return kResultFail;
    switch (ex.word) {
    case usb::WF_CREATE_FILE:
    case usb::WF_FIND_FIRST_FILE:
    case usb::WF_GET_FILE_ATTRIBUTES:
    case usb::WF_GET_FILE_SIZE:
    case usb::WF_OPEN_FILE:
    case usb::WF_SEEK:
    case usb::WF_COMMAND20:
        return kResultFail;
    default:
        return 0;
    }
}

std::uint64_t FileTime(const timespec& t) {
    constexpr std::int64_t kEpochGap = 11644473600; // seconds from 1601 to 1970
    if (t.tv_sec < -kEpochGap)
        return 0;
    return static_cast<std::uint64_t>(t.tv_sec + kEpochGap) * 10000000u +
           static_cast<std::uint64_t>(t.tv_nsec / 100);
}

DWORD Attributes(const struct stat& st) {
    DWORD a = S_ISDIR(st.st_mode) ? usb::FILE_ATTRIBUTE_DIRECTORY : usb::FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR))
        a |= kAttrReadOnly;
    return a;
}

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Wildcard match as a folder listing does it: '*' any run, '?' one unit, ASCII
// letters without regard to case; "*.*" matches every name.
bool Match(const std::u16string& pat, const std::u16string& name) {
    if (pat == u"*" || pat == u"*.*")
        return true;
    std::size_t p = 0, n = 0, star = std::u16string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == u'?' || Fold(pat[p]) == Fold(name[n]))) {
            ++p, ++n;
        } else if (p < pat.size() && pat[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star != std::u16string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == u'*')
        ++p;
    return p == pat.size();
}

// Plans the data phases of a wide sub-command; false when the block is refused.
bool PlanWide(TExchange& ex, bool lenient) {
    const DWORD len = ex.length;
    const bool toUnit = ex.direction == usb::kDirPcToUnit;
    const bool toPc = ex.direction == usb::kDirUnitToPc;
    const auto path = [&] { return toUnit && len >= 2 && len <= kMaxNamePhase && len % 2 == 0; };
    switch (ex.word) {
    case usb::WF_COPY_FILE:
    case usb::WF_MOVE_FILE:
        if (!toUnit || len < (ex.word == usb::WF_COPY_FILE ? 12u : 8u))
            return false;
        if (len > usb::kMaxPathPayload)
            return Oversized(ex, lenient);
        ex.inBytes = len;
        return true;
    case usb::WF_CREATE_DIRECTORY:
    case usb::WF_CREATE_FILE:
    case usb::WF_DELETE_FILE:
    case usb::WF_GET_FILE_ATTRIBUTES:
    case usb::WF_OPEN_FILE:
    case usb::WF_REMOVE_DIRECTORY:
    case usb::WF_SET_CURRENT_DIRECTORY:
    case usb::WF_SET_FILE_ATTRIBUTES:
        if (!path())
            return false;
        ex.inBytes = len;
        return true;
    case usb::WF_FIND_FIRST_FILE:
    case usb::WF_GET_DISK_FREE_SPACE:
        if (!path())
            return false;
        ex.inBytes = len;
        ex.outBytes = ex.word == usb::WF_FIND_FIRST_FILE ? usb::kFindRecordBytes : 16;
        return true;
    case usb::WF_FIND_NEXT_FILE:
        if (!toPc || len != usb::kFindRecordBytes)
            return false;
        ex.outBytes = len;
        return true;
    case usb::WF_GET_CURRENT_DIRECTORY:
    case usb::WF_READ_FILE:
        if (!toPc)
            return false;
        if (len > usb::kChunkBytes)
            return Oversized(ex, lenient);
        ex.outBytes = len;
        return true;
    case usb::WF_GET_FILE_SIZE:
        if (!toPc || (len != 0 && len != 4))
            return false;
        ex.outBytes = len;
        return true;
    case usb::WF_GET_RECORD:
        if (!toPc || len != usb::kWideRecordBytes)
            return false;
        ex.outBytes = len;
        return true;
    case usb::WF_WRITE_FILE:
        if (!toUnit)
            return false;
        if (len > usb::kChunkBytes)
            return Oversized(ex, lenient);
        ex.inBytes = len;
        return true;
    default:
        // Find-close, close, seek and the commands 20 to 29: no data phase; the
        // length field is a parameter or not set at all.
        return ex.word < usb::WF_COUNT && toUnit;
    }
}

// Plans the data phases of a command block; false when the block is refused.
bool Plan(TExchange& ex, bool lenient) {
    const DWORD len = ex.length;
    const bool toUnit = ex.direction == usb::kDirPcToUnit;
    const bool toPc = ex.direction == usb::kDirUnitToPc;
    switch (ex.opcode) {
    case usb::OP_OPEN:
        if (!toUnit || len == 0 || len > kMaxNamePhase)
            return false;
        ex.inBytes = len;
        return true;
    case usb::OP_READ:
    case usb::OP_READ_BYTES:
    case usb::OP_READ_PARAM_DATA:
    case usb::OP_READ_PARAM_DATA_ALL:
    case usb::OP_GET_UNIT_VERSION:
        if (!toPc)
            return false;
        if (len > usb::kChunkBytes)
            return Oversized(ex, lenient);
        ex.outBytes = len;
        return true;
    case usb::OP_WRITE:
    case usb::OP_WRITE_PARAM_DATA:
        if (!toUnit)
            return false;
        if (len > usb::kChunkBytes)
            return Oversized(ex, lenient);
        ex.inBytes = len;
        return true;
    case usb::OP_LSEEK:
    case usb::OP_CLOSE:
    case usb::OP_SD_CARD_DETECT:
    case usb::OP_GET_PARAM_DATA_SIZE:
        return toUnit;
    case usb::OP_READ_PHY_SECT:
        if (!toPc)
            return false;
        if (len > usb::kMaxSectors)
            return Oversized(ex, lenient);
        ex.outBytes = len * usb::kSectorBytes;
        return true;
    case usb::OP_WRITE_PHY_SECT:
        if (!toUnit)
            return false;
        if (len > usb::kMaxSectors)
            return Oversized(ex, lenient);
        ex.inBytes = len * usb::kSectorBytes;
        return true;
    case usb::OP_FILE_TO_SECTORS: {
        const std::uint64_t bitmap = (static_cast<std::uint64_t>(ex.param1) + 31) / 32 * 4;
        if (!toUnit || len == 0 || len > kMaxNamePhase)
            return false;
        if (bitmap > usb::kChunkBytes)
            return Oversized(ex, lenient);
        ex.inBytes = len;
        ex.outBytes = static_cast<DWORD>(bitmap);
        return true;
    }
    case usb::OP_SD_READ_BLK:
        if (!toPc || len != usb::kSectorBytes)
            return false;
        ex.outBytes = len;
        return true;
    case usb::OP_WIDE_FILE:
        return PlanWide(ex, lenient);
    case usb::OP_RELEASE:
    case usb::OP_CONNECT_UNIT:
    case usb::OP_KEEP_CONNECTION:
        return true; // these carry no direction byte
    default:
        return false;
    }
}

} // namespace

std::string DefaultVersionText() { return "QM27,0"; }

CUnitCore::CUnitCore(TUnitOptions options) : m_options(std::move(options)) {}

CUnitCore::~CUnitCore() {
    std::lock_guard lock(m_mutex);
    CloseAll();
    CloseBase(m_root);
    CloseBase(m_sd);
}

bool CUnitCore::Init(std::string& error) {
    CloseBase(m_root);
    CloseBase(m_sd);
    if (m_options.root.empty() || !OpenBase(m_options.root, m_root)) {
        error = "the served folder '" + m_options.root + "' is not a folder";
        return false;
    }
    if (!m_options.sdRoot.empty() && !OpenBase(m_options.sdRoot, m_sd)) {
        error = "the SD folder '" + m_options.sdRoot + "' is not a folder";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- exchanges

bool CUnitCore::Accept(const BYTE* block, std::size_t size, TExchange& ex) {
    ex = TExchange{};
    {
        std::lock_guard lock(m_mutex);
        ex.number = ++m_exchanges;
    }
    if (size != usb::kCmdBlockBytes) {
        ex.opcode = size ? block[0] : 0;
        Finish(ex, "refused");
        return false;
    }
    std::memcpy(ex.rawBlock, block, usb::kCmdBlockBytes);
    const usb::TUsbCmdBlock b = usb::UnpackCmdBlock(block);
    ex.opcode = b.opcode;
    ex.direction = b.direction;
    ex.word = b.word;
    ex.length = b.length;
    ex.param1 = b.param1;
    ex.param2 = b.param2;
    if (!Plan(ex, m_options.lenient)) {
        Finish(ex, "refused");
        return false;
    }
    ex.injectedFailure = m_options.failAfter > 0 && ex.number >= m_options.failAfter;
    ex.drop = m_options.dropAfter > 0 && ex.number == m_options.dropAfter;
    return true;
}

void CUnitCore::Execute(TExchange& ex) {
    ex.executed = true;
    ex.out.assign(ex.outBytes, 0);
    ex.status = kStatusDone;
    ex.result = 0;
    if (ex.oversized) {
        ex.status = kStatusMalformed;
        ex.result = kResultFail;
        return;
    }
    if (ex.injectedFailure) {
        ex.status = kStatusInjected;
        ex.result = kResultFail;
        return;
    }
    std::lock_guard lock(m_mutex);
    SessionTick(ex);
    if (!m_options.lenient && NeedsLink(ex.opcode) && !Linked()) {
        ex.result = FailureResult(ex);
        return;
    }
    switch (ex.opcode) {
    case usb::OP_OPEN:
    case usb::OP_READ:
    case usb::OP_WRITE:
    case usb::OP_LSEEK:
    case usb::OP_CLOSE:
        RunNarrow(ex);
        break;
    case usb::OP_WIDE_FILE:
        RunWide(ex);
        break;
    case usb::OP_READ_BYTES:
    case usb::OP_READ_PARAM_DATA:
    case usb::OP_READ_PARAM_DATA_ALL:
    case usb::OP_WRITE_PARAM_DATA:
    case usb::OP_GET_PARAM_DATA_SIZE:
        RunParams(ex);
        break;
    case usb::OP_READ_PHY_SECT:
    case usb::OP_WRITE_PHY_SECT:
    case usb::OP_FILE_TO_SECTORS:
    case usb::OP_SD_READ_BLK:
    case usb::OP_SD_CARD_DETECT:
        RunSectors(ex);
        break;
    default:
        RunSession(ex);
        break;
    }
}

void CUnitCore::Finish(const TExchange& ex, const char* outcome) {
    char op[24];
    if (ex.opcode == usb::OP_WIDE_FILE)
        std::snprintf(op, sizeof op, "%02X/%u", ex.opcode, static_cast<unsigned>(ex.word));
    else
        std::snprintf(op, sizeof op, "%02X", ex.opcode);
    std::string line = std::string(op) + " len=" + std::to_string(ex.length) + " -> ";
    if (outcome && *outcome)
        line += outcome;
    else
        line += std::to_string(ex.status) + "/" + std::to_string(static_cast<std::int32_t>(ex.result));
    if (m_options.verbose)
        std::fprintf(stderr, "vardelin-unit[edict%d] #%d %s\n", m_options.index, ex.number, line.c_str());
    std::lock_guard lock(m_mutex);
    m_log.push_back(std::move(line));
    if (m_log.size() > kMaxLogLines)
        m_log.pop_front();
}

std::vector<std::string> CUnitCore::ExchangeLog() const {
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

void CUnitCore::ClearLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

int CUnitCore::ExchangeCount() const {
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

// ---------------------------------------------------------------- session

// A session that stays silent for the lapse time gives the unit up: a PC whose
// link failed never sends the release. Every exchange but a keep-alive of a
// foreign session counts as a sign of life of the holder.
void CUnitCore::SessionTick(const TExchange& ex) {
    const auto now = TClock::now();
    if (m_held && m_options.sessionLapseMs != 0 &&
        now - m_lastSeen >= std::chrono::milliseconds(m_options.sessionLapseMs)) {
        m_held = false;
        m_connected = false;
        CloseAll();
    }
    if (m_held && !(ex.opcode == usb::OP_KEEP_CONNECTION && ex.length != m_sessionId))
        m_lastSeen = now;
}

void CUnitCore::RunSession(TExchange& ex) {
    switch (ex.opcode) {
    case usb::OP_KEEP_CONNECTION: {
        // 0: the session may have the unit (free, or the claimant asking again);
        // 1: the connected session is alive; 2: another session holds the unit.
        const DWORD session = ex.length;
        if (m_options.refuseSessions) {
            ex.result = 2;
        } else if (!m_held) {
            m_held = true;
            m_connected = false;
            m_sessionId = session;
            m_lastSeen = TClock::now();
            ex.result = 0;
        } else if (session == m_sessionId) {
            ex.result = m_connected ? 1 : 0;
        } else {
            ex.result = 2;
        }
        break;
    }
    case usb::OP_CONNECT_UNIT:
        if (m_held) {
            m_connected = true;
            ex.result = 0;
        } else {
            ex.result = kResultFail;
        }
        break;
    case usb::OP_RELEASE:
        m_held = false;
        m_connected = false;
        CloseAll();
        ex.result = 0;
        break;
    case usb::OP_GET_UNIT_VERSION: {
        const std::string text = m_options.version.empty() ? DefaultVersionText() : m_options.version;
        const std::size_t n = std::min<std::size_t>(text.size(), ex.out.size());
        if (n)
            std::memcpy(ex.out.data(), text.data(), n);
        ex.result = static_cast<DWORD>(n);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- paths and handles

CUnitCore::TResolved CUnitCore::Resolve(const std::string& unitPath) const {
    TResolved r;
    if (unitPath.empty())
        return r;
    std::vector<std::string> parts;
    const auto split = [&parts](const std::string& s) {
        std::size_t i = 0;
        while (i <= s.size()) {
            const std::size_t j = s.find_first_of("/\\", i);
            const std::string part = s.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (part == "..")
                return false;
            if (!part.empty() && part != ".")
                parts.push_back(part);
            if (j == std::string::npos)
                break;
            i = j + 1;
        }
        return true;
    };
    if (unitPath[0] != '/' && unitPath[0] != '\\' && !split(m_cwd))
        return r;
    if (!split(unitPath))
        return r;
    const TBase* base = &m_root;
    std::size_t first = 0;
    if (m_sd.fd >= 0 && parts.size() >= 2 && parts[0] == "mnt" && parts[1] == "extsd") {
        base = &m_sd;
        first = 2;
    }
    for (const auto& p : parts)
        r.unitPath += "/" + p;
    if (r.unitPath.empty())
        r.unitPath = "/";
    r.isTop = parts.size() == first;
    r.base = base;
    r.parts.assign(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end());
    r.exists = StatBeneath(*base, r.parts, r.st);
    if (!r.exists) {
        // Not there yet: its folder must lie inside.
        int dir;
        std::string leaf;
        if (r.isTop || !WalkBeneath(*base, r.parts, true, dir, leaf))
            return r;
        close(dir);
        if (leaf.empty())
            return r;
    }
    r.ok = true;
    return r;
}

bool CUnitCore::OpenHost(const TResolved& r, int flags, int& fd) const {
    fd = -1;
    if (!r.ok || r.isTop || (!r.exists && !(flags & O_CREAT)) ||
        (r.exists && !S_ISREG(r.st.st_mode)))
        return false;
    // O_NONBLOCK keeps a fifo swapped in meanwhile from blocking the open.
    fd = OpenBeneath(*r.base, r.parts, flags | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd < 0)
        return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

// The folder that holds the path's last part (never followed) and that part's name.
bool CUnitCore::Parent(const TResolved& r, int& dir, std::string& leaf) const {
    if (!r.ok || r.isTop || !WalkBeneath(*r.base, r.parts, false, dir, leaf))
        return false;
    if (!leaf.empty())
        return true;
    close(dir);
    dir = -1;
    return false;
}

int CUnitCore::AddFile(int fd, bool wide, DWORD mode) {
    for (int h = kFirstHandle; h < kFirstHandle + kMaxOpenFiles; ++h) {
        if (!m_files.count(h)) {
            m_files[h] = TOpenFile{fd, wide, mode};
            return h;
        }
    }
    close(fd);
    return -1;
}

// An open file of the given family (opened by wide name or by 8-bit name); a
// strict unit does not know a handle under the other family's commands.
CUnitCore::TOpenFile* CUnitCore::File(DWORD handle, bool wide) {
    if (handle > 0x7FFFFFFF)
        return nullptr;
    const auto it = m_files.find(static_cast<int>(handle));
    if (it == m_files.end() || (!m_options.lenient && it->second.wide != wide))
        return nullptr;
    return &it->second;
}

bool CUnitCore::Linked() const {
    return m_held && m_connected;
}

void CUnitCore::CloseAll() {
    for (auto& [h, f] : m_files)
        close(f.fd);
    m_files.clear();
    m_finds.clear();
}

DWORD CUnitCore::SeekFile(DWORD handle, bool wide, std::int64_t offset, DWORD origin) {
    TOpenFile* f = File(handle, wide);
    if (!f || origin > 2)
        return kResultFail;
    std::int64_t base = 0;
    if (origin == 1) {
        base = lseek(f->fd, 0, SEEK_CUR);
    } else if (origin == 2) {
        struct stat st {};
        base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
    }
    const std::int64_t target = base + offset;
    if (base < 0 || target < 0 || target > 0x7FFFFFFF || lseek(f->fd, target, SEEK_SET) != target)
        return kResultFail;
    return static_cast<DWORD>(target);
}

// ---------------------------------------------------------------- narrow file commands

// Open flags are the C run-time bits: access 0/1/2 in the low bits, 0x0008 append,
// 0x0100 create, 0x0200 truncate, 0x0400 exclusive; 0x8000 (binary) changes nothing.
// Only the truncate bit truncates (a lenient unit also truncates on create with
// write access, the PC's "wb").
DWORD CUnitCore::OpenNarrow(const std::string& name, WORD flags) {
    const int access = flags & 3;
    if (access == 3)
        return kResultFail;
    int f = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    if (flags & 0x0100) {
        f |= O_CREAT;
        if (flags & 0x0400)
            f |= O_EXCL;
    }
    if (access != 0 && (flags & (m_options.lenient ? 0x0300 : 0x0200)))
        f |= O_TRUNC;
    if (flags & 0x0008)
        f |= O_APPEND;
    int fd;
    if (!OpenHost(Resolve(NarrowNameToUtf8(name)), f, fd))
        return kResultFail;
    return static_cast<DWORD>(AddFile(fd, false, flags));
}

void CUnitCore::RunNarrow(TExchange& ex) {
    switch (ex.opcode) {
    case usb::OP_OPEN: {
        std::string name;
        if (!TakeNarrowName(ex.in, name, !m_options.lenient)) {
            ex.status = kStatusMalformed;
            ex.result = kResultFail;
            return;
        }
        ex.result = name.empty() ? kResultFail : OpenNarrow(name, ex.word);
        break;
    }
    case usb::OP_READ:
    case usb::OP_WRITE: {
        TOpenFile* f = File(ex.word, false);
        if (!f) {
            ex.result = kResultFail;
            return;
        }
        std::size_t done = 0;
        const bool reading = ex.opcode == usb::OP_READ;
        const std::size_t want = reading ? ex.out.size() : ex.in.size();
        while (done < want) {
            const ssize_t n = reading ? read(f->fd, ex.out.data() + done, want - done)
                                      : write(f->fd, ex.in.data() + done, want - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                if (done == 0) {
                    ex.result = kResultFail;
                    return;
                }
                break;
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ex.result = static_cast<DWORD>(done);
        break;
    }
    case usb::OP_LSEEK:
        ex.result =
            SeekFile(ex.word, false, static_cast<std::int32_t>(ex.length), ex.param1 & 0xFF);
        break;
    case usb::OP_CLOSE: {
        TOpenFile* f = File(ex.word, false);
        if (!f) {
            ex.result = kResultFail;
        } else {
            close(f->fd);
            m_files.erase(ex.word);
            ex.result = 0;
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- wide file commands

// Modes 0 (read), 65 (write: create and truncate) and 66 (read and write: create,
// keep the content) are the ones the PC sends; any other mode is read as open-flag
// bits: access in the low two bits, 0x40 create, 0x80 exclusive, 0x200 truncate,
// 0x400 append.
DWORD CUnitCore::OpenWide(const std::string& name, DWORD mode) {
    int f;
    if (mode == usb::WF_MODE_READ) {
        f = O_RDONLY;
    } else if (mode == usb::WF_MODE_WRITE) {
        f = O_WRONLY | O_CREAT | O_TRUNC;
    } else if (mode == usb::WF_MODE_READ_WRITE) {
        f = O_RDWR | O_CREAT;
    } else {
        const DWORD access = mode & 3;
        if (access == 3)
            return kResultFail;
        f = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
        if (mode & 0x40)
            f |= O_CREAT | ((mode & 0x80) ? O_EXCL : 0);
        if ((mode & 0x200) && access != 0)
            f |= O_TRUNC;
        if (mode & 0x400)
            f |= O_APPEND;
    }
    int fd;
    if (!OpenHost(Resolve(name), f, fd))
        return kResultFail;
    return static_cast<DWORD>(AddFile(fd, true, mode));
}

// One listing entry of the folder open as dirFd: "." is the folder, ".." its
// parent, and a symlink is listed (as what it leads to) only when it leads
// somewhere inside the served folder.
bool CUnitCore::Entry(const TResolved& dir, int dirFd, const std::string& name,
                      TFindEntry& e) const {
    struct stat st {};
    if (name == ".") {
        if (fstat(dirFd, &st) != 0)
            return false;
    } else if (name == "..") {
        if (fstatat(dirFd, "..", &st, 0) != 0)
            return false;
    } else {
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(st.st_mode)) {
            std::vector<std::string> parts = dir.parts;
            parts.push_back(name);
            if (!StatBeneath(*dir.base, parts, st))
                return false;
        }
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return false;
    if (!Utf8ToUtf16(name, e.name) || e.name.size() >= usb::kFindNameUnits)
        return false;
    e.attributes = Attributes(st);
    e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    e.created = FileTime(st.st_mtim);
    e.accessed = FileTime(st.st_atim);
    e.written = FileTime(st.st_mtim);
    return true;
}

void CUnitCore::FillFindRecord(BYTE* rec, const TFindEntry& e) {
    std::memset(rec, 0, usb::kFindRecordBytes);
    usb::PutU32(rec + usb::kFindAttributes, e.attributes);
    const auto put64 = [rec](std::size_t at, std::uint64_t v) {
        usb::PutU32(rec + at, static_cast<DWORD>(v));
        usb::PutU32(rec + at + 4, static_cast<DWORD>(v >> 32));
    };
    put64(usb::kFindCreationTime, e.created);
    put64(usb::kFindLastAccessTime, e.accessed);
    put64(usb::kFindLastWriteTime, e.written);
    usb::PutU32(rec + usb::kFindSizeHigh, static_cast<DWORD>(e.size >> 32));
    usb::PutU32(rec + usb::kFindSizeLow, static_cast<DWORD>(e.size));
    for (std::size_t i = 0; i < e.name.size() && i + 1 < usb::kFindNameUnits; ++i)
        usb::PutU16(rec + usb::kFindName + 2 * i, e.name[i]);
}

// A listing takes the last part of the pattern as the wildcard and lists the
// folder before it, "." and ".." first (except in the unit's top folder and the
// card's, which are roots of a drive and have neither, also when a link inside
// leads to one of them), then the names in byte order. The listing is taken in
// full at find-first.
DWORD CUnitCore::FindFirst(const std::string& pattern, BYTE* record) {
    const std::size_t cut = pattern.find_last_of("/\\");
    const std::string dirPart = cut == std::string::npos ? "." : pattern.substr(0, cut + 1);
    const std::string namePart = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::u16string wildcard;
    if (namePart.empty() || !Utf8ToUtf16(namePart, wildcard))
        return kResultFail;
    const TResolved dir = Resolve(dirPart);
    if (!dir.ok || !dir.exists || !S_ISDIR(dir.st.st_mode))
        return kResultFail;
    const int dirFd = OpenBeneath(*dir.base, dir.parts, O_RDONLY | O_DIRECTORY);
    struct stat st {
    }, baseSt{};
    if (dirFd < 0)
        return kResultFail;
    const bool top = dir.isTop || (fstat(dirFd, &st) == 0 && fstat(dir.base->fd, &baseSt) == 0 &&
                                   st.st_dev == baseSt.st_dev && st.st_ino == baseSt.st_ino);

    std::vector<std::string> names;
    DIR* d = fdopendir(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!d) {
        close(dirFd);
        return kResultFail;
    }
    while (const dirent* de = readdir(d)) {
        const std::string n = de->d_name;
        if (n != "." && n != ".." && names.size() < kMaxFindEntries)
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    if (!top)
        names.insert(names.begin(), {".", ".."});

    TFind find;
    for (const auto& n : names) {
        TFindEntry e;
        std::u16string wn;
        if (Utf8ToUtf16(n, wn) && Match(wildcard, wn) && Entry(dir, dirFd, n, e))
            find.entries.push_back(std::move(e));
    }
    close(dirFd);
    if (find.entries.empty())
        return kResultFail;
    for (int h = 1; h <= kMaxFinds; ++h) {
        if (!m_finds.count(h)) {
            FillFindRecord(record, find.entries[0]);
            find.next = 1;
            m_finds[h] = std::move(find);
            return static_cast<DWORD>(h);
        }
    }
    return kResultFail;
}

// The two-path payload: u32 offsets of the first path, the second path and (copy
// only) the value, each relative to the payload start and beyond the offset table;
// both paths must end inside the payload and must not overlap each other or the value.
DWORD CUnitCore::CopyOrMove(TExchange& ex, bool copy) {
    const auto& p = ex.in;
    const std::size_t header = copy ? 12 : 8;
    const auto malformed = [&ex] {
        ex.status = kStatusMalformed;
        return kResultFail;
    };
    if ((ex.param1 & 0xFF) != (copy ? 3u : 2u) || p.size() < header)
        return malformed();
    const DWORD off1 = usb::GetU32(p.data()), off2 = usb::GetU32(p.data() + 4);
    const DWORD offValue = copy ? usb::GetU32(p.data() + 8) : 0;
    std::u16string w1, w2;
    if (off1 < header || off2 < header || off1 >= p.size() || off2 >= p.size() ||
        !TakeWideName(p.data() + off1, p.size() - off1, w1) || !TakeWideName(p.data() + off2, p.size() - off2, w2))
        return malformed();
    const std::size_t end1 = off1 + 2 * (w1.size() + 1), end2 = off2 + 2 * (w2.size() + 1);
    if (!(end1 <= off2 || end2 <= off1))
        return malformed();
    DWORD value = 0;
    if (copy) {
        if (offValue < header || static_cast<std::uint64_t>(offValue) + 4 > p.size() ||
            !(offValue >= end1 || offValue + 4 <= off1) || !(offValue >= end2 || offValue + 4 <= off2))
            return malformed();
        value = usb::GetU32(p.data() + offValue);
    }
    std::string n1, n2;
    if (w1.empty() || w2.empty() || !Utf16ToUtf8(w1, n1) || !Utf16ToUtf8(w2, n2))
        return 0;
    const TResolved from = Resolve(n1), to = Resolve(n2);
    if (!from.ok || !from.exists || from.isTop || !to.ok || to.isTop)
        return 0;
    if (!copy) {
        if (to.exists)
            return 0; // a move never replaces its target
        int d1, d2;
        std::string l1, l2;
        if (!Parent(from, d1, l1))
            return 0;
        if (!Parent(to, d2, l2)) {
            close(d1);
            return 0;
        }
        int rc = renameat2(d1, l1.c_str(), d2, l2.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
            rc = renameat(d1, l1.c_str(), d2, l2.c_str());
        close(d1);
        close(d2);
        return rc == 0 ? 1 : 0;
    }
    // Copy: the value asks to fail when the target exists.
    int src, dst;
    if (!OpenHost(from, O_RDONLY, src))
        return 0;
    struct stat s1 {};
    fstat(src, &s1);
    if (to.exists && s1.st_dev == to.st.st_dev && s1.st_ino == to.st.st_ino) {
        close(src);
        return 0;
    }
    if (!OpenHost(to, O_WRONLY | O_CREAT | (value ? O_EXCL : O_TRUNC), dst)) {
        close(src);
        return 0;
    }
    std::vector<BYTE> buf(65536);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(src, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t w = 0; w < n;) {
            const ssize_t k = write(dst, buf.data() + w, static_cast<std::size_t>(n - w));
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0) {
                ok = false;
                break;
            }
            w += k;
        }
        if (!ok)
            break;
    }
    close(src);
    close(dst);
    if (!ok) {
        int dir;
        std::string leaf;
        if (Parent(to, dir, leaf)) {
            unlinkat(dir, leaf.c_str(), 0);
            close(dir);
        }
    }
    return ok ? 1 : 0;
}

void CUnitCore::RunWide(TExchange& ex) {
    const WORD sub = ex.word;
    // The path of the single-path sub-commands.
    std::string name;
    bool named = false;
    switch (sub) {
    case usb::WF_CREATE_DIRECTORY:
    case usb::WF_CREATE_FILE:
    case usb::WF_DELETE_FILE:
    case usb::WF_FIND_FIRST_FILE:
    case usb::WF_GET_DISK_FREE_SPACE:
    case usb::WF_GET_FILE_ATTRIBUTES:
    case usb::WF_OPEN_FILE:
    case usb::WF_REMOVE_DIRECTORY:
    case usb::WF_SET_CURRENT_DIRECTORY:
    case usb::WF_SET_FILE_ATTRIBUTES: {
        std::u16string w;
        if (!TakeWideName(ex.in.data(), ex.in.size(), w, !m_options.lenient)) {
            ex.status = kStatusMalformed;
            ex.result = kResultFail;
            return;
        }
        named = !w.empty() && Utf16ToUtf8(w, name);
        break;
    }
    default:
        break;
    }
    // Failure results: -1 where the PC's table says so, else 0 (Win32 FALSE).
    const bool failIsMinusOne = sub == usb::WF_CREATE_FILE || sub == usb::WF_FIND_FIRST_FILE ||
                                sub == usb::WF_GET_FILE_ATTRIBUTES || sub == usb::WF_OPEN_FILE;
    if (!named && ex.inBytes && sub != usb::WF_COPY_FILE && sub != usb::WF_MOVE_FILE &&
        sub != usb::WF_WRITE_FILE) {
        ex.result = failIsMinusOne ? kResultFail : 0;
        return;
    }
    const TResolved r = named ? Resolve(name) : TResolved{};
    const struct stat& st = r.st;
    const bool present = r.ok && r.exists;
    int dir = -1; // a folder opened by a case below, closed on the way out
    std::string leaf;
    const struct TCloser {
        int& fd;
        ~TCloser() {
            if (fd >= 0)
                close(fd);
        }
    } closeDir{dir};

    switch (sub) {
    case usb::WF_COPY_FILE:
    case usb::WF_MOVE_FILE:
        ex.result = CopyOrMove(ex, sub == usb::WF_COPY_FILE);
        break;
    case usb::WF_CREATE_DIRECTORY:
        ex.result =
            (!r.exists && Parent(r, dir, leaf) && mkdirat(dir, leaf.c_str(), 0755) == 0) ? 1 : 0;
        break;
    case usb::WF_CREATE_FILE: {
        // The access and disposition arguments are not sent: open for reading and
        // writing, creating the file when it is missing and keeping its content.
        int fd;
        ex.result = OpenHost(r, O_RDWR | O_CREAT, fd) ? static_cast<DWORD>(AddFile(fd, true, usb::WF_MODE_READ_WRITE))
                                                      : kResultFail;
        break;
    }
    case usb::WF_DELETE_FILE:
        ex.result = (present && S_ISREG(st.st_mode) && Parent(r, dir, leaf) &&
                     unlinkat(dir, leaf.c_str(), 0) == 0)
                        ? 1
                        : 0;
        break;
    case usb::WF_FIND_CLOSE:
        ex.result = m_finds.erase(static_cast<int>(ex.param1)) ? 1 : 0;
        break;
    case usb::WF_FIND_FIRST_FILE:
        ex.result = FindFirst(name, ex.out.data());
        break;
    case usb::WF_FIND_NEXT_FILE: {
        const auto it = m_finds.find(static_cast<int>(ex.param1));
        if (it == m_finds.end() || it->second.next >= it->second.entries.size()) {
            ex.result = 0;
        } else {
            FillFindRecord(ex.out.data(), it->second.entries[it->second.next++]);
            ex.result = 1;
        }
        break;
    }
    case usb::WF_GET_CURRENT_DIRECTORY: {
        // Win32 style: the length without the terminator when it fits, else the
        // units needed with the terminator.
        std::u16string w;
        Utf8ToUtf16(m_cwd, w);
        if ((w.size() + 1) * 2 <= ex.out.size()) {
            for (std::size_t i = 0; i < w.size(); ++i)
                usb::PutU16(ex.out.data() + 2 * i, w[i]);
            ex.result = static_cast<DWORD>(w.size());
        } else {
            ex.result = static_cast<DWORD>(w.size() + 1);
        }
        break;
    }
    case usb::WF_GET_DISK_FREE_SPACE: {
        struct statvfs vfs {};
        const int fd = present ? OpenBeneath(*r.base, r.parts, O_PATH) : -1;
        const bool known = fd >= 0 && fstatvfs(fd, &vfs) == 0;
        if (fd >= 0)
            close(fd);
        if (!known) {
            ex.result = 0;
            break;
        }
        // Sectors per cluster, bytes per sector, free clusters, total clusters.
        const std::uint64_t clusterBytes = std::max<std::uint64_t>(vfs.f_frsize, usb::kSectorBytes);
        const auto clusters = [&](std::uint64_t blocks) {
            return static_cast<DWORD>(std::min<std::uint64_t>(blocks * vfs.f_frsize / clusterBytes, 0xFFFFFFFFu));
        };
        usb::PutU32(ex.out.data(), static_cast<DWORD>(clusterBytes / usb::kSectorBytes));
        usb::PutU32(ex.out.data() + 4, usb::kSectorBytes);
        usb::PutU32(ex.out.data() + 8, clusters(vfs.f_bavail));
        usb::PutU32(ex.out.data() + 12, clusters(vfs.f_blocks));
        ex.result = 1;
        break;
    }
    case usb::WF_GET_FILE_ATTRIBUTES:
        ex.result = present ? Attributes(st) : kResultFail;
        break;
    case usb::WF_GET_FILE_SIZE: {
        // The low 32 bits are the result, the high 32 bits the data phase.
        TOpenFile* f = File(ex.param1, true);
        struct stat fs {};
        if (!f || fstat(f->fd, &fs) != 0) {
            ex.result = kResultFail;
            break;
        }
        const auto size = static_cast<std::uint64_t>(fs.st_size);
        if (ex.out.size() == 4)
            usb::PutU32(ex.out.data(), static_cast<DWORD>(size >> 32));
        ex.result = static_cast<DWORD>(size);
        break;
    }
    case usb::WF_OPEN_FILE:
        ex.result = OpenWide(name, ex.param1);
        break;
    case usb::WF_READ_FILE:
    case usb::WF_WRITE_FILE: {
        // The result is the count moved; nothing (bad handle, end of file) is 0.
        TOpenFile* f = File(ex.param1, true);
        const bool reading = sub == usb::WF_READ_FILE;
        const std::size_t want = reading ? ex.out.size() : ex.in.size();
        std::size_t done = 0;
        while (f && done < want) {
            const ssize_t n = reading ? read(f->fd, ex.out.data() + done, want - done)
                                      : write(f->fd, ex.in.data() + done, want - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ex.result = static_cast<DWORD>(done);
        break;
    }
    case usb::WF_REMOVE_DIRECTORY:
        ex.result = (present && S_ISDIR(st.st_mode) && Parent(r, dir, leaf) &&
                     unlinkat(dir, leaf.c_str(), AT_REMOVEDIR) == 0)
                        ? 1
                        : 0;
        break;
    case usb::WF_SET_CURRENT_DIRECTORY:
        if (present && S_ISDIR(st.st_mode)) {
            m_cwd = r.unitPath;
            ex.result = 1;
        } else {
            ex.result = 0;
        }
        break;
    case usb::WF_SET_FILE_ATTRIBUTES: {
        // Only the read-only bit has a counterpart: the write permissions. The
        // unit's top folders keep theirs. A link is followed (inside) to what it
        // names, which is changed without following anything further.
        struct stat now {};
        if (!present || r.isTop || !WalkBeneath(*r.base, r.parts, true, dir, leaf) ||
            leaf.empty() || fstatat(dir, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISLNK(now.st_mode)) {
            ex.result = 0;
            break;
        }
        const mode_t mode =
            (ex.param1 & kAttrReadOnly) ? (now.st_mode & ~mode_t{0222}) : (now.st_mode | S_IWUSR);
        ex.result = fchmodat(dir, leaf.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
        break;
    }
    case usb::WF_CLOSE_FILE: {
        TOpenFile* f = File(ex.param1, true);
        if (!f) {
            ex.result = 0;
        } else {
            close(f->fd);
            m_files.erase(static_cast<int>(ex.param1));
            ex.result = 1;
        }
        break;
    }
    case usb::WF_SEEK:
        ex.result = SeekFile(ex.param1, true, static_cast<std::int32_t>(ex.length), ex.param2);
        break;
    case usb::WF_GET_RECORD: {
        // The record of an open handle: handle, open mode or flags, size and
        // position as low/high 32-bit pairs. An index that is not open: zeros, 0.
        TOpenFile* f = File(ex.param1, true);
        struct stat fs {};
        if (!f || fstat(f->fd, &fs) != 0) {
            ex.result = 0;
            break;
        }
        const auto size = static_cast<std::uint64_t>(fs.st_size);
        const auto pos = static_cast<std::uint64_t>(std::max<off_t>(lseek(f->fd, 0, SEEK_CUR), 0));
        BYTE* o = ex.out.data();
        usb::PutU32(o, ex.param1);
        usb::PutU32(o + 4, f->mode);
        usb::PutU32(o + 8, static_cast<DWORD>(size));
        usb::PutU32(o + 12, static_cast<DWORD>(size >> 32));
        usb::PutU32(o + 16, static_cast<DWORD>(pos));
        usb::PutU32(o + 20, static_cast<DWORD>(pos >> 32));
        ex.result = 1;
        break;
    }
    default:
        // Commands 20 to 29 have no meaning on this unit: accepted, result 0.
        ex.result = 0;
        break;
    }
}

// ---------------------------------------------------------------- parameters

// Parameter data: a small store of byte strings keyed by parameter number.
// Read-bytes (0x30) reads parameter 0. Reads give the stored bytes (zeros past
// their end) and return how many were stored; a write replaces the entry.
void CUnitCore::RunParams(TExchange& ex) {
    const auto read = [&](DWORD key) {
        const auto it = m_params.find(key);
        const std::size_t n = it == m_params.end() ? 0 : std::min(it->second.size(), ex.out.size());
        if (n)
            std::memcpy(ex.out.data(), it->second.data(), n);
        ex.result = static_cast<DWORD>(n);
    };
    switch (ex.opcode) {
    case usb::OP_READ_BYTES:
        read(0);
        break;
    case usb::OP_READ_PARAM_DATA:
        read(ex.param1);
        break;
    case usb::OP_READ_PARAM_DATA_ALL:
        read(ex.param2);
        break;
    case usb::OP_GET_PARAM_DATA_SIZE: {
        const auto it = m_params.find(ex.param1);
        ex.result = it == m_params.end() ? 0 : static_cast<DWORD>(it->second.size());
        break;
    }
    case usb::OP_WRITE_PARAM_DATA:
        if (!m_params.count(ex.param1) && m_params.size() >= kMaxParams) {
            ex.result = kResultFail;
        } else {
            m_params[ex.param1] = ex.in;
            ex.result = static_cast<DWORD>(ex.in.size());
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- sectors and card

void CUnitCore::RunSectors(TExchange& ex) {
    switch (ex.opcode) {
    case usb::OP_READ_PHY_SECT:
    case usb::OP_WRITE_PHY_SECT: {
        // Paged file access: the word is the file handle and bytes 8, 9 and 10 of
        // the block carry bits 28-31, 20-27 and 12-19 of the byte offset. The
        // result is the count of file bytes moved; a read past the end gives zeros.
        TOpenFile* f = File(ex.word, false);
        if (!f) {
            ex.result = kResultFail;
            return;
        }
        const std::uint64_t offset = (static_cast<std::uint64_t>(ex.rawBlock[8]) << 28) |
                                     (static_cast<std::uint64_t>(ex.rawBlock[9]) << 20) |
                                     (static_cast<std::uint64_t>(ex.rawBlock[10]) << 12);
        const bool reading = ex.opcode == usb::OP_READ_PHY_SECT;
        const std::size_t want = reading ? ex.out.size() : ex.in.size();
        std::size_t done = 0;
        while (done < want) {
            const ssize_t n =
                reading ? pread(f->fd, ex.out.data() + done, want - done, static_cast<off_t>(offset + done))
                        : pwrite(f->fd, ex.in.data() + done, want - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && done == 0) {
                ex.result = kResultFail;
                return;
            }
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ex.result = static_cast<DWORD>(done);
        break;
    }
    case usb::OP_FILE_TO_SECTORS: {
        // Bit i (little-endian 32-bit words, low bit first) marks sector i; the
        // file takes the first ceil(size / 512) sectors. Result: that count.
        std::string name;
        if (!TakeNarrowName(ex.in, name, !m_options.lenient)) {
            ex.status = kStatusMalformed;
            ex.result = kResultFail;
            return;
        }
        const TResolved r = name.empty() ? TResolved{} : Resolve(NarrowNameToUtf8(name));
        const struct stat& st = r.st;
        if (!r.ok || !r.exists || !S_ISREG(st.st_mode)) {
            ex.result = kResultFail;
            return;
        }
        const std::uint64_t sectors = (static_cast<std::uint64_t>(st.st_size) + 511) / 512;
        const std::uint64_t marked = std::min<std::uint64_t>(sectors, ex.param1);
        for (std::uint64_t i = 0; i < marked; ++i)
            ex.out[(i / 32) * 4 + (i % 32) / 8] |= static_cast<BYTE>(1u << (i % 8));
        ex.result = static_cast<DWORD>(std::min<std::uint64_t>(sectors, 0x7FFFFFFF));
        break;
    }
    case usb::OP_SD_READ_BLK: {
        // Without a card the read fails; with one, blocks come from the card
        // image ".sdcard.img" in the card's folder, zeros when there is none.
        if (m_sd.fd < 0) {
            ex.result = kResultFail;
            return;
        }
        const int fd =
            openat(m_sd.fd, kSdImageName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const off_t at = static_cast<off_t>(static_cast<std::uint64_t>(ex.param1) * usb::kSectorBytes);
            if (pread(fd, ex.out.data(), ex.out.size(), at) < 0)
                std::fill(ex.out.begin(), ex.out.end(), BYTE{0});
        }
        if (fd >= 0)
            close(fd);
        ex.result = usb::kSectorBytes;
        break;
    }
    case usb::OP_SD_CARD_DETECT:
        ex.result = m_sd.fd < 0 ? 0 : 1;
        break;
    default:
        break;
    }
}

} // namespace unit
