// The screen dump file of the automatic test mode: its layout, the run-length
// code of one frame, and a reader. The program's recorder writes it and the
// tool vardelin-dumpview reads it; both take the layout from here.
//
// File: a 32-byte header ("DMP", 0, u16 32, 0x84, 2, u16 width, u16 height,
// u32 frame count, zeros and a 1 at offset 21), a 48-byte build block (u16 48,
// 0, the 15-character build text and a zero byte, zeros), then one record per
// frame: u32 record length (these four bytes included) and the frame's runs.
// All numbers are little-endian.
//
// Runs: the frame's 8-bit gray pixels in order, rows top to bottom, each row
// left to right. A run is a stretch of equal 8-bit values of which only the
// upper four bits v are stored: lengths 1-7 take one byte (v << 4 | c),
// lengths 8-2047 two bytes (v << 4 | 8 | c >> 8, c & 0xFF). A run closes when
// it reaches 2047 pixels; an equal pixel after it starts a new run, while a
// differing one is preceded by a one-byte run of length 0 of the old value.
// Runs compare all eight bits, so two neighbouring runs may store the same v.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace desk::dump {

inline constexpr std::size_t kHeaderLength = 32;
inline constexpr std::size_t kBuildBlockLength = 48;
inline constexpr std::size_t kPreambleLength = kHeaderLength + kBuildBlockLength;
inline constexpr std::size_t kBuildTextLength = 15;
inline constexpr int kMaxRun = 2047;
/// A dump file is closed and the next one begun past this size (checked every 512 frames).
inline constexpr long long kRollOverBytes = 1800000000LL;
inline constexpr std::uint32_t kRollOverCheckFrames = 512;
/// The frames a run may record in all (--dump-limit, in MiB; this is its default).
inline constexpr long long kDefaultDumpLimitBytes = 4096LL << 20;

/// Header and build block of a dump file.
struct TDumpHeader {
    std::uint16_t m_nWidth = 0;
    std::uint16_t m_nHeight = 0;
    std::uint32_t m_nFrameCount = 0;
    std::string m_strBuildText; // at most 15 characters
};

inline void PutU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}
inline std::uint32_t GetU16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
    return GetU16(p) | GetU16(p + 2) << 16;
}

/// The 80 bytes of header and build block.
inline void FormPreamble(const TDumpHeader& header, std::uint8_t out[kPreambleLength]) {
    for (std::size_t i = 0; i < kPreambleLength; ++i)
        out[i] = 0;
    out[0] = 'D';
    out[1] = 'M';
    out[2] = 'P';
    PutU16(out + 4, kHeaderLength);
    out[6] = 0x84;
    out[7] = 2;
    PutU16(out + 8, header.m_nWidth);
    PutU16(out + 10, header.m_nHeight);
    PutU32(out + 12, header.m_nFrameCount);
    out[21] = 1;
    std::uint8_t* block = out + kHeaderLength;
    PutU16(block, kBuildBlockLength);
    for (std::size_t i = 0; i < kBuildTextLength && i < header.m_strBuildText.size(); ++i)
        block[4 + i] = static_cast<std::uint8_t>(header.m_strBuildText[i]);
}

/// Reads header and build block; false when the bytes are not a dump file's preamble.
inline bool ParsePreamble(const std::uint8_t* data, std::size_t length, TDumpHeader& header) {
    if (length < kPreambleLength || data[0] != 'D' || data[1] != 'M' || data[2] != 'P' ||
        GetU16(data + 4) != kHeaderLength || GetU16(data + kHeaderLength) != kBuildBlockLength)
        return false;
    header.m_nWidth = static_cast<std::uint16_t>(GetU16(data + 8));
    header.m_nHeight = static_cast<std::uint16_t>(GetU16(data + 10));
    header.m_nFrameCount = GetU32(data + 12);
    header.m_strBuildText.clear();
    for (std::size_t i = 0; i < kBuildTextLength && data[kHeaderLength + 4 + i]; ++i)
        header.m_strBuildText += static_cast<char>(data[kHeaderLength + 4 + i]);
    return true;
}

/// The largest record a frame of `pixels` pixels can take (every pixel a one-byte run,
/// plus the length field).
inline std::size_t MaxRecordLength(std::size_t pixels) {
    return pixels + 4;
}

/// Packs gray pixels into one frame record (length field included) at `out`, which has
/// room for MaxRecordLength(count) bytes; returns the record's length.
inline std::size_t PackFrame(const std::uint8_t* gray, std::size_t count, std::uint8_t* out) {
    std::uint8_t* p = out + 4;
    auto emit = [&p](std::uint8_t value, int c) {
        const std::uint8_t v = static_cast<std::uint8_t>(value & 0xF0);
        if (c < 8) {
            *p++ = static_cast<std::uint8_t>(v | c);
        } else {
            *p++ = static_cast<std::uint8_t>(v | 8 | (c >> 8));
            *p++ = static_cast<std::uint8_t>(c & 0xFF);
        }
    };
    std::size_t i = 0;
    bool afterClosed = false; // the previous run closed at its full length
    std::uint8_t previous = 0;
    while (i < count) {
        const std::uint8_t value = gray[i];
        if (afterClosed && value != previous)
            emit(previous, 0);
        int c = 1;
        while (i + static_cast<std::size_t>(c) < count && c < kMaxRun &&
               gray[i + static_cast<std::size_t>(c)] == value)
            ++c;
        emit(value, c);
        i += static_cast<std::size_t>(c);
        afterClosed = c == kMaxRun;
        previous = value;
    }
    const std::size_t length = static_cast<std::size_t>(p - out);
    PutU32(out, static_cast<std::uint32_t>(length));
    return length;
}

/// Unpacks the runs of one record (without its length field) into `count` pixels, each stored
/// value v widened to v * 17 (0 black, 0xF white); false when the runs do not fill exactly
/// `count` pixels.
inline bool UnpackFrame(const std::uint8_t* runs, std::size_t length, std::uint8_t* out,
                        std::size_t count) {
    std::size_t filled = 0;
    for (std::size_t i = 0; i < length;) {
        const std::uint8_t x = runs[i++];
        std::size_t c = x & 7;
        if (x & 8) {
            if (i >= length)
                return false;
            c = c * 256 + runs[i++];
        }
        if (c > count - filled)
            return false;
        const std::uint8_t value = static_cast<std::uint8_t>((x >> 4) * 17);
        for (std::size_t k = 0; k < c; ++k)
            out[filled++] = value;
    }
    return filled == count;
}

/// The name of dump file `number`: base + ".bin" for 0, else base + four upper-case hex
/// digits + ".bin"; an empty base name is "Dump".
inline std::string DumpFileName(const std::string& base, int number) {
    const std::string name = base.empty() ? std::string("Dump") : base;
    if (number == 0)
        return name + ".bin";
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(number) & 0xFFFFu);
    return name + digits + ".bin";
}

/// A dump file read whole: header, and each frame record's place.
struct TDumpFile {
    TDumpHeader m_header;
    std::vector<std::uint8_t> m_data;
    struct TRecord {
        std::size_t m_nOffset; // of the runs
        std::size_t m_nLength; // of the runs
    };
    std::vector<TRecord> m_records;
    /// Where the whole records end when a damaged record follows them (a dump cut short by
    /// a full disk), with what is wrong there; empty when every record is whole.
    std::string m_strDamage;
    /// Reads the file; false with a reason when it is not a dump file. A damaged record
    /// ends the frames: those before it are kept and m_strDamage says where they stop.
    bool Load(const std::string& path, std::string& error) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            error = "cannot open " + path;
            return false;
        }
        std::uint8_t buffer[65536];
        m_data.clear();
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            m_data.insert(m_data.end(), buffer, buffer + n);
        std::fclose(f);
        return Parse(error);
    }
    bool Parse(std::string& error) {
        m_records.clear();
        m_strDamage.clear();
        if (!ParsePreamble(m_data.data(), m_data.size(), m_header)) {
            error = "not a screen dump (header)";
            return false;
        }
        for (std::size_t at = kPreambleLength; at < m_data.size();) {
            const std::size_t length = m_data.size() - at < 4 ? 0 : GetU32(m_data.data() + at);
            if (m_data.size() - at < 4 || length > m_data.size() - at) {
                m_strDamage = "frame record " + std::to_string(m_records.size() + 1) +
                              " is cut short at byte " + std::to_string(at);
                break;
            }
            if (length < 4) {
                m_strDamage = "frame record " + std::to_string(m_records.size() + 1) +
                              " has a bad length at byte " + std::to_string(at);
                break;
            }
            m_records.push_back({at + 4, length - 4});
            at += length;
        }
        return true;
    }
    /// The pixels of frame i (width x height, top row first); false when its runs are bad.
    bool Frame(std::size_t i, std::vector<std::uint8_t>& pixels) const {
        const std::size_t count = static_cast<std::size_t>(m_header.m_nWidth) * m_header.m_nHeight;
        // A run byte stands for at most 1024 pixels on average: a record too short for the
        // frame is refused before its pixels are made.
        if (i >= m_records.size() || count / 1024 > m_records[i].m_nLength)
            return false;
        pixels.assign(count, 0);
        return UnpackFrame(m_data.data() + m_records[i].m_nOffset, m_records[i].m_nLength,
                           pixels.data(), count);
    }
};

} // namespace desk::dump
