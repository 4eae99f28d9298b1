// Scratch folders and small file helpers for the installer's tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "setup/Archive.h"

namespace setuptest {

/// A fresh folder under /tmp, removed with everything in it at the end.
class ScratchDir {
public:
    // mkdtemp fills in the X's of base in place; on failure m_path stays empty and the destructor
    // removes nothing.
    ScratchDir() {
        char base[] = "/tmp/vardelin-setup-test.XXXXXX";
        m_path = mkdtemp(base) ? base : "";
    }
    // Permissions are restored first so that folders a test made unreadable or unwritable can
    // still be emptied; the path is quoted for the shell and errors are discarded.
    ~ScratchDir() {
        if (!m_path.empty())
            std::system(
                ("chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'").c_str());
    }
    const std::string& path() const { return m_path; }
    // Joins with one slash and no normalising, so dir / "new//deep" keeps its doubled slash for
    // tests that need it.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Both writers truncate and write raw bytes; a failed open or write is not reported.
inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Uses lstat, so a symbolic link counts as existing whether or not its target does.
inline bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Packs the text as an entry's data, with type 0 and a fixed stamp unless others are given.
inline setup::TPackItem Item(const std::string& name, const std::string& text,
                             std::uint8_t type = 0, const std::string& stamp = "20240102030405") {
    setup::TPackItem item;
    item.name = name;
    item.stamp = stamp;
    item.type = type;
    item.data.assign(text.begin(), text.end());
    return item;
}

/// Rewrites the trailing CRC after a test changed bytes of an archive.
inline void Reseal(std::vector<std::uint8_t>& archive) {
    // The last two bytes hold the CRC, low byte first. It is recomputed over everything before
    // them, so the archive must be at least two bytes long.
    archive.pop_back();
    archive.pop_back();
    const std::uint16_t crc = setup::Crc16X25(archive.data(), archive.size());
    archive.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    archive.push_back(static_cast<std::uint8_t>(crc >> 8));
}

} // namespace setuptest
