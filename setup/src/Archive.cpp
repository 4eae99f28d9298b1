// The installer archive: CRC, the type rules, the installer's checks and
// extraction, and the writer used by the packer tool.
//
// Extraction checks every entry first (a plain file name, bytes inside the
// archive), then writes each file beneath an open folder descriptor under a
// fresh temporary name created exclusively, and renames them all into place
// only when every one is written: a name can neither leave the folder nor
// write through a link placed there, and a failed extraction leaves nothing.
#include "setup/Archive.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace setup {

const char* const kMsgArchiveNotFound = "ﾃﾞｰﾀﾌｧｲﾙが見つかりません。ｾｯﾄｱｯﾌﾟを終了します。";
const char* const kMsgArchiveDamaged = "ﾃﾞｰﾀﾌｧｲﾙが壊れています。ｾｯﾄｱｯﾌﾟを終了します。";

namespace {

constexpr std::size_t kCrcBlock = 1000; // the CRC reads the archive in 1000-byte blocks
constexpr std::size_t kCopyBlock = 260; // extraction copies in 260-byte blocks

struct CrcTable {
    std::uint16_t v[256];
    CrcTable() {
        for (unsigned i = 0; i < 256; ++i) {
            std::uint16_t r = static_cast<std::uint16_t>(i);
            for (int k = 0; k < 8; ++k)
                r = (r & 1) ? static_cast<std::uint16_t>((r >> 1) ^ 0x8408)
                            : static_cast<std::uint16_t>(r >> 1);
            v[i] = r;
        }
    }
};
const CrcTable& Table() {
    static const CrcTable table;
    return table;
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads up to `size` bytes at `offset`, retrying short reads; returns bytes read.
std::size_t ReadAt(int fd, void* buf, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, static_cast<char*>(buf) + done, size - done,
                                static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Converts between code page 932 and UTF-8; false when a byte sequence has no counterpart.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.assign(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || srcLeft != 0)
        return false;
    out.resize(out.size() - dstLeft);
    return true;
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    /// Hands the descriptor over, to be closed by the caller.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

std::uint64_t FileSize(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The number of directory entries the file can hold at most, bounding a hostile count.
std::uint32_t EntryCount(int fd) {
    std::uint8_t count[4] = {};
    if (ReadAt(fd, count, 4, kCountOffset) != 4)
        return 0;
    const std::uint64_t size = FileSize(fd);
    const std::uint64_t room = size > kHeaderSize ? (size - kHeaderSize) / kEntrySize : 0;
    const std::uint64_t stored = GetU32(count);
    return static_cast<std::uint32_t>(stored < room ? stored : room);
}

bool ReadEntry(int fd, std::uint32_t index, TArchiveEntryInfo& info) {
    std::uint8_t raw[kEntrySize];
    if (ReadAt(fd, raw, kEntrySize, kHeaderSize + std::uint64_t(kEntrySize) * index) != kEntrySize)
        return false;
    const char* name = reinterpret_cast<const char*>(raw + kEntryNameOffset);
    const std::string stored(name, strnlen(name, kEntryNameSize));
    if (!Convert("UTF-8", "CP932", stored, info.name))
        info.name.clear();
    const char* stamp = reinterpret_cast<const char*>(raw + kEntryStampOffset);
    info.stamp.assign(stamp, strnlen(stamp, kEntryStampSize));
    info.offset = GetU32(raw + kEntryDataOffset);
    info.size = GetU32(raw + kEntryDataSize);
    info.type = raw[kEntryTypeOffset];
    return true;
}

// Files that start like a program get execute bits; the archive has no mode field.
mode_t ModeOf(const std::uint8_t* head, std::size_t size) {
    const bool elf = size >= 4 && std::memcmp(head,
                                              "\x7f"
                                              "ELF",
                                              4) == 0;
    const bool script = size >= 2 && head[0] == '#' && head[1] == '!';
    return (elf || script) ? 0755 : 0644;
}

// A hidden name beside `name` that no file is expected to hold.
std::string TempName(const std::string& name, const char* ending = ".part") {
    static std::mt19937_64 rng{std::random_device{}()};
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, ".%012llx",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    return "." + name + suffix + ending;
}

} // namespace

std::uint16_t CrcUpdate(std::uint16_t reg, const std::uint8_t* data, std::size_t size) {
    const CrcTable& t = Table();
    for (std::size_t i = 0; i < size; ++i)
        reg = t.v[(data[i] ^ reg) & 0xFF] ^ (reg >> 8);
    return reg;
}

std::uint16_t Crc16X25(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint16_t>(~CrcUpdate(0xFFFF, data, size));
}

EntryTarget TargetOf(int type, int kind) {
    switch (type) {
    case 0:
        return EntryTarget::Destination;
    case 3:
        return (kind == 3 || kind == 5) ? EntryTarget::Destination : EntryTarget::Skip;
    case 1:
    case 2:
    case 4:
    case 5:
        return kind == type ? EntryTarget::SystemFolder : EntryTarget::Skip;
    default:
        return EntryTarget::Skip;
    }
}

bool CountsForProgress(int type, int kind) {
    return type == 0 || (type == 3 && (kind == 3 || kind == 5));
}

std::string SystemFolderName(const std::string& stored) {
    const std::size_t pct = stored.rfind('%');
    if (pct == std::string::npos)
        return stored;
    return pct + 2 <= stored.size() ? stored.substr(pct + 2) : std::string();
}

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    return true;
}

bool ParseStamp(const std::string& stamp, std::int64_t& seconds) {
    if (stamp.size() != 14)
        return false;
    for (char c : stamp)
        if (c < '0' || c > '9')
            return false;
    auto num = [&](std::size_t at, std::size_t n) { return std::stoi(stamp.substr(at, n)); };
    std::tm tm{};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(4, 2) - 1;
    tm.tm_mday = num(6, 2);
    tm.tm_hour = num(8, 2);
    tm.tm_min = num(10, 2);
    tm.tm_sec = num(12, 2);
    tm.tm_isdst = -1; // daylight saving as the system says for that date
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return false;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return false;
    seconds = t;
    return true;
}

std::string StampOfTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// ---- Reader ----------------------------------------------------------------

CArchiveReader::CArchiveReader(std::string path, TArchiveEvents events)
    : m_path(std::move(path)), m_events(std::move(events)) {}

int CArchiveReader::OpenOrWarn() {
    // O_NONBLOCK: a fifo named like the archive must not hold the installer; only a
    // regular file is an archive.
    int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0 && m_events.warn)
        m_events.warn(kMsgArchiveNotFound);
    return fd;
}

int CArchiveReader::CheckSignature() {
    Fd fd(OpenOrWarn());
    if (fd.get() < 0)
        return 0;
    char buf[4] = {};
    ReadAt(fd.get(), buf, 4, kSignatureOffset);
    if (std::memcmp(buf, kSignature, 4) == 0)
        return 1;
    if (m_events.warn)
        m_events.warn(kMsgArchiveDamaged);
    return 0;
}

int CArchiveReader::CheckVersion() {
    Fd fd(OpenOrWarn());
    if (fd.get() < 0)
        return 0;
    unsigned char buf[4] = {};
    ReadAt(fd.get(), buf, 4, kVersionOffset);
    if (std::memcmp(kNewestVersion, buf, 4) >= 0)
        return 1;
    if (m_events.warn)
        m_events.warn(kMsgArchiveDamaged);
    return 0;
}

int CArchiveReader::CheckCrc() {
    Fd fd(OpenOrWarn());
    if (fd.get() < 0)
        return 0;
    const std::uint64_t length = FileSize(fd.get());
    std::uint16_t reg = 0xFFFF;
    std::uint64_t done = 0;
    int shown = -1;
    std::uint8_t block[kCrcBlock];
    // Every byte counts, the last short block included.
    for (;;) {
        const ssize_t n = read(fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            reg = CrcUpdate(reg, block + i, 1);
            ++done;
            const int percent = static_cast<int>(done * 100 / (2 * length));
            if (percent != shown && m_events.progress)
                m_events.progress(percent);
            shown = percent;
        }
    }
    if (length > 0 && done == length && reg == kCrcResidue)
        return 1;
    if (m_events.warn)
        m_events.warn(kMsgArchiveDamaged);
    return 0;
}

std::uint64_t CArchiveReader::ByteTotal(int kind) {
    Fd fd(OpenOrWarn());
    if (fd.get() < 0)
        return 0;
    std::uint64_t total = 0;
    const std::uint32_t count = EntryCount(fd.get());
    for (std::uint32_t i = 0; i < count; ++i) {
        TArchiveEntryInfo info;
        if (!ReadEntry(fd.get(), i, info))
            break;
        if (CountsForProgress(info.type, kind))
            total += info.size;
    }
    return total;
}

bool CArchiveReader::ReadDirectory(std::vector<TArchiveEntryInfo>& entries) {
    Fd fd(open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return false;
    entries.clear();
    const std::uint32_t count = EntryCount(fd.get());
    for (std::uint32_t i = 0; i < count; ++i) {
        TArchiveEntryInfo info;
        if (!ReadEntry(fd.get(), i, info))
            return false;
        entries.push_back(std::move(info));
    }
    return true;
}

int CArchiveReader::Extract(const std::string& destination, const std::string& systemFolder,
                            int kind) {
    const std::uint64_t total = ByteTotal(kind);
    if (total == 0)
        return 0;
    Fd fd(OpenOrWarn());
    if (fd.get() < 0)
        return 0;
    auto fail = [&](const char* message) {
        if (m_events.warn)
            m_events.warn(message);
        return 0;
    };
    Fd destDir(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Fd sysDir;
    const std::uint64_t fileSize = FileSize(fd.get());
    const std::uint64_t dataEnd = fileSize > 2 ? fileSize - 2 : 0; // before the CRC trailer
    const std::uint32_t count = EntryCount(fd.get());
    // Every entry is checked before anything is written: an unsafe name or an entry whose
    // bytes lie past the archive's end refuses the whole archive.
    std::vector<TArchiveEntryInfo> entries;
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        TArchiveEntryInfo info;
        if (!ReadEntry(fd.get(), i, info))
            return fail(kMsgArchiveDamaged);
        const EntryTarget target = TargetOf(info.type, kind);
        if (target == EntryTarget::Skip)
            continue;
        const std::string name =
            target == EntryTarget::SystemFolder ? SystemFolderName(info.name) : info.name;
        // A name that is not one plain file name would leave the folder: the archive is refused.
        if (!IsSafeEntryName(name) || info.offset > dataEnd || info.size > dataEnd - info.offset)
            return fail(kMsgArchiveDamaged);
        entries.push_back(info);
        names.push_back(name);
    }
    // Each file is written under a fresh temporary name first; only when all are written
    // are they renamed into place, so a failed installation leaves nothing behind.
    struct TWritten {
        int dir;
        std::string temp, name;
    };
    std::vector<TWritten> written;
    auto discard = [&](const char* message) {
        for (const TWritten& w : written)
            unlinkat(w.dir, w.temp.c_str(), 0);
        return fail(message);
    };
    std::uint64_t copied = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TArchiveEntryInfo& info = entries[i];
        const std::string& name = names[i];
        const bool system = TargetOf(info.type, kind) == EntryTarget::SystemFolder;
        if (system && sysDir.get() < 0)
            sysDir.reset(open(systemFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int dir = system ? sysDir.get() : destDir.get();
        if (m_events.log)
            m_events.log("\nCreate \"" + name + "\"...");
        if (dir < 0)
            return discard(kMsgArchiveNotFound);

        std::uint8_t head[4] = {};
        const std::size_t headSize =
            ReadAt(fd.get(), head, info.size < 4 ? info.size : 4, info.offset);
        const std::string temp = TempName(name);
        Fd out(openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      ModeOf(head, headSize)));
        if (out.get() < 0)
            return discard(kMsgArchiveNotFound);
        written.push_back({dir, temp, name});
        bool ok = true;
        std::uint8_t block[kCopyBlock];
        std::uint64_t left = info.size;
        std::uint64_t at = info.offset;
        while (ok && left > 0) {
            const std::size_t want =
                left < kCopyBlock ? static_cast<std::size_t>(left) : kCopyBlock;
            const std::size_t got = ReadAt(fd.get(), block, want, at);
            ok = got == want && WriteAll(out.get(), block, got);
            copied += got;
            if (m_events.progress)
                m_events.progress(static_cast<int>(50 + copied * 100 / total * 50 / 100));
            at += got;
            left -= got;
        }
        std::int64_t when = 0;
        if (ok && ParseStamp(info.stamp, when)) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(when), 0}};
            futimens(out.get(), times);
        }
        // Closed once, here, where its error counts: the holder lets go of it first.
        ok = close(out.release()) == 0 && ok;
        if (!ok)
            return discard(kMsgArchiveNotFound);
    }
    // Every file a name already holds (an earlier installation's) is kept under a fresh
    // name too, a second link where the file system has links (the name then never stands
    // empty), before the new one takes its place. When a name cannot be taken (say, the
    // user keeps a folder of that name) the files already put in place go again and those
    // kept come back, in the reverse order, so the earlier installation stays whole.
    struct TPlaced {
        int dir;
        std::string name, aside; // aside: empty when the name held nothing
    };
    std::vector<TPlaced> placed;
    auto restore = [&] {
        for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
            if (p->aside.empty())
                unlinkat(p->dir, p->name.c_str(), 0);
            else
                renameat(p->dir, p->aside.c_str(), p->dir, p->name.c_str());
        }
    };
    for (std::size_t i = 0; i < written.size(); ++i) {
        const TWritten& w = written[i];
        struct stat st {};
        bool ok = true, linked = false;
        std::string aside;
        if (fstatat(w.dir, w.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // A folder is the user's: it is never moved, and the installation fails.
            ok = !S_ISDIR(st.st_mode);
            if (ok) {
                aside = TempName(w.name, ".old");
                linked = linkat(w.dir, w.name.c_str(), w.dir, aside.c_str(), 0) == 0;
                ok = linked || renameat(w.dir, w.name.c_str(), w.dir, aside.c_str()) == 0;
                if (!ok)
                    aside.clear();
            }
        } else {
            ok = errno == ENOENT;
        }
        if (ok && renameat(w.dir, w.temp.c_str(), w.dir, w.name.c_str()) != 0) {
            ok = false;
            if (linked)
                unlinkat(w.dir, aside.c_str(), 0); // the name still holds the earlier file
            else if (!aside.empty())
                renameat(w.dir, aside.c_str(), w.dir, w.name.c_str());
        }
        if (!ok) {
            restore();
            written.erase(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(i));
            return discard(kMsgArchiveNotFound);
        }
        placed.push_back({w.dir, w.name, aside});
    }
    for (const TPlaced& p : placed)
        if (!p.aside.empty())
            unlinkat(p.dir, p.aside.c_str(), 0);
    m_extracted.clear();
    for (const TWritten& w : written)
        if (w.dir == destDir.get())
            m_extracted.push_back(w.name);
    return 1;
}

// ---- Writer ----------------------------------------------------------------

bool BuildArchive(const std::vector<TPackItem>& items, std::vector<std::uint8_t>& out,
                  std::string& error, const char version[4]) {
    std::uint64_t dataStart = kHeaderSize + std::uint64_t(kEntrySize) * items.size();
    std::uint64_t end = dataStart;
    for (const TPackItem& item : items)
        end += item.data.size();
    if (end + 2 > 0xFFFFFFFFull) {
        error = "the archive would be larger than 4 GiB";
        return false;
    }
    out.assign(static_cast<std::size_t>(dataStart), 0);
    std::memcpy(out.data() + kSignatureOffset, kSignature, 4);
    std::memcpy(out.data() + kVersionOffset, version, 4);
    PutU32(out.data() + kCountOffset, static_cast<std::uint32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TPackItem& item = items[i];
        std::string stored;
        const std::string installed = TargetOf(item.type, item.type) == EntryTarget::SystemFolder
                                          ? SystemFolderName(item.name)
                                          : item.name;
        if (!IsSafeEntryName(installed)) {
            error = "\"" + item.name + "\" is not a plain file name";
            return false;
        }
        if (!Convert("CP932", "UTF-8", item.name, stored)) {
            error = "\"" + item.name + "\" cannot be written in code page 932";
            return false;
        }
        if (stored.size() > kEntryNameSize) {
            error = "\"" + item.name + "\" is longer than 32 bytes in code page 932";
            return false;
        }
        std::int64_t unused = 0;
        if (!ParseStamp(item.stamp, unused)) {
            error = "\"" + item.name + "\" has no valid time stamp";
            return false;
        }
        std::uint8_t* e = out.data() + kHeaderSize + kEntrySize * i;
        std::memcpy(e + kEntryNameOffset, stored.data(), stored.size());
        std::memcpy(e + kEntryStampOffset, item.stamp.data(), 14);
        PutU32(e + kEntryDataOffset, static_cast<std::uint32_t>(out.size()));
        PutU32(e + kEntryDataSize, static_cast<std::uint32_t>(item.data.size()));
        e[kEntryTypeOffset] = item.type;
        out.insert(out.end(), item.data.begin(), item.data.end());
    }
    const std::uint16_t crc = Crc16X25(out.data(), out.size());
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return true;
}

} // namespace setup
