// MPEG audio frames and the Layer III bit reservoir.
//
// Frames are found in the byte stream of the input ring: the first search
// accepts any 12-bit sync word; later searches accept only headers whose
// sync, version and sampling frequency bits equal the first header's and
// whose single-channel mode agrees with it. A mismatch steps back three bytes,
// so the search moves on one byte at a time. Each frame body (cut to 1732
// bytes) is read into the frame buffer, from which the side information is
// taken bit by bit, most significant first.
//
// Layer III main data may begin in earlier frames (main_data_begin bytes
// back). Every frame's main data is appended to a 4096-byte ring, the bit
// reservoir; the decoder reads the granules from there. The reservoir's read
// position is a bit count ("bits taken") whose byte part indexes the ring
// modulo 4096, so rewinding it by 4096 bytes keeps the position.
#include "KTCommon/KTMp3Player.h"

#include <algorithm>
#include <cstring>

using namespace mp3;

namespace {
constexpr DWORD kFrameMax = 1732;
constexpr DWORD kResvSize = 4096;
} // namespace

namespace {

/// Bytes of a whole frame (header included) by its header; 0 when it has no size.
DWORD FrameBytes(DWORD h) {
    const DWORD version = (h >> kVersionShift) & 1, layer = 4 - ((h >> kLayerShift) & 3);
    const DWORD index = (h >> kBitrateShift) & 15, freq = (h >> kFrequencyShift) & 3;
    if (layer > 3 || index == 0 || index == 15 || freq == 3)
        return 0;
    const DWORD bitrate = kBitrates[version][layer - 1][index], rate = kFrequencies[version][freq];
    const DWORD padding = (h >> kPaddingShift) & 1;
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    return (version ? 144 : 72) * bitrate / rate + padding;
}

} // namespace

int CKTMp3Player::get_header(DWORD* header, e_syncmode mode) {
    BYTE b[4];
    if (read_cycle(b, 4) < 4)
        return 0;
    for (;;) {
        const DWORD h = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | b[3];
        bool ok = (h & kSyncMask) == kSyncMask;
        if (ok && mode == STRICT_SYNC)
            ok = (h & kFixedMask) == m_dwSyncWord &&
                 (((h >> kModeShift) & 3) == kSingleChannel) == (m_dwSingleChannel != 0);
        // A reserved layer or bitrate index 15 cannot start a frame: such
        // bytes are passed over like any other mismatch.
        if (ok && (((h >> kLayerShift) & 3) == 0 || ((h >> kBitrateShift) & 15) == 15))
            ok = false;
        // The first header must be followed by a header of the same kind
        // where its frame ends (or by the end of the sound): a sync word that
        // happens to lie in other data does not start a sound.
        if (ok && mode == INITIAL_SYNC)
            ok = ConfirmFirstHeader(h);
        if (ok) {
            *header = h;
            ++m_dwHeadersFound;
            return 1;
        }
        // One byte on.
        b[0] = b[1];
        b[1] = b[2];
        b[2] = b[3];
        if (read_cycle(b + 3, 1) < 1)
            return 0;
    }
}

bool CKTMp3Player::ConfirmFirstHeader(DWORD h) {
    const DWORD bytes = FrameBytes(h);
    if (bytes == 0)
        return (h >> kBitrateShift & 15) == 0; // free format: read_header ends the sound
    if (bytes < 4 || bytes > kFrameMax + 4)
        return false;
    BYTE ahead[kFrameMax + 4];
    const int want = static_cast<int>(bytes); // the rest of the frame and the next header
    const int got = read_cycle(ahead, want);
    seek_cycle(got);
    if (got < want)
        return got >= want - 4; // the sound ends with this frame
    const BYTE* n = ahead + bytes - 4;
    const DWORD next = (DWORD(n[0]) << 24) | (DWORD(n[1]) << 16) | (DWORD(n[2]) << 8) | n[3];
    return (next & kFixedMask) == (h & kFixedMask) &&
           (((next >> kModeShift) & 3) == kSingleChannel) ==
               (((h >> kModeShift) & 3) == kSingleChannel);
}

void CKTMp3Player::set_syncword(DWORD syncword) {
    m_dwSyncWord = syncword & kFixedMask;
    m_dwSingleChannel = ((syncword >> kModeShift) & 3) == kSingleChannel;
}

int CKTMp3Player::read_header() {
    DWORD h = 0;
    if (!m_dwFirstHeaderRead) {
        if (!get_header(&h, INITIAL_SYNC))
            return 0;
        m_dwVersion = (h >> kVersionShift) & 1;
        m_dwFrequency = (h >> kFrequencyShift) & 3;
        if (m_dwFrequency == 3)
            return 0;
        set_syncword(h);
        m_dwFirstHeaderRead = 1;
    } else if (!get_header(&h, STRICT_SYNC)) {
        return 0;
    }
    m_dwHeader = h;
    m_dwProtection = (h >> kProtectionShift) & 1;
    m_dwPadding = (h >> kPaddingShift) & 1;
    m_dwLayer = 4 - ((h >> kLayerShift) & 3);
    m_dwBitrateIndex = (h >> kBitrateShift) & 15;
    m_dwMode = (h >> kModeShift) & 3;
    m_dwModeExt = (h >> kModeExtShift) & 3;
    // Free-format frames (bitrate index 0) carry no size of their own: the
    // sound ends there instead of reading a body of a negative size.
    if (m_dwBitrateIndex == 0)
        return 0;
    const int size = calculate_framesize();
    if (size < 0)
        return 0;
    if (!read_frame(static_cast<DWORD>(size)))
        return 0;
    if (m_dwProtection == 0)
        m_wCrc = static_cast<WORD>(get_bits(16));
    return 1;
}

int CKTMp3Player::calculate_framesize() {
    const DWORD bitrate = kBitrates[m_dwVersion][m_dwLayer - 1][m_dwBitrateIndex];
    const DWORD freq = kFrequencies[m_dwVersion][m_dwFrequency];
    int size;
    if (m_dwLayer == 1) {
        size = static_cast<int>((12 * bitrate / freq + m_dwPadding) * 4) - 4;
        m_dwMainDataSize = 0;
    } else {
        size = static_cast<int>(144 * bitrate / freq);
        if (m_dwVersion == 0)
            size >>= 1;
        size += static_cast<int>(m_dwPadding) - 4;
        if (m_dwLayer == 3) {
            const int main =
                size - static_cast<int>(SideInfoBytes(m_dwVersion, m_dwMode == kSingleChannel)) -
                (m_dwProtection == 0 ? 2 : 0);
            m_dwMainDataSize = static_cast<DWORD>(std::max(main, 0));
        } else {
            m_dwMainDataSize = 0;
        }
    }
    m_dwFrameSize = static_cast<DWORD>(std::max(size, 0));
    return size;
}

int CKTMp3Player::read_frame(DWORD size) {
    size = std::min(size, kFrameMax);
    const int got = read_cycle(m_frame, static_cast<int>(size));
    m_dwBodyLength = got > 0 ? static_cast<DWORD>(got) : 0;
    // Bits past the body read as zeros.
    std::memset(m_frame + m_dwBodyLength, 0, sizeof(m_frame) - m_dwBodyLength);
    m_dwFrameBit = 0;
    return got > 0;
}

DWORD CKTMp3Player::get_bits(DWORD n) {
    if (n == 0)
        return 0;
    const DWORD byte = m_dwFrameBit >> 3;
    if (byte + 4 > sizeof(m_frame)) {
        m_dwFrameBit += n;
        return 0;
    }
    const DWORD word = (DWORD(m_frame[byte]) << 24) | (DWORD(m_frame[byte + 1]) << 16) |
                       (DWORD(m_frame[byte + 2]) << 8) | m_frame[byte + 3];
    const DWORD value = (word << (m_dwFrameBit & 7)) >> (32 - n);
    m_dwFrameBit += n;
    return value;
}

void CKTMp3Player::add_bits(DWORD value, DWORD n) {
    // CRC-16, polynomial x^16 + x^15 + x^2 + 1, most significant bit first.
    for (DWORD mask = n ? 1u << (n - 1) : 0; mask; mask >>= 1) {
        const bool carry = (m_wCrcRegister & 0x8000) != 0;
        const bool bit = (value & mask) != 0;
        m_wCrcRegister = static_cast<WORD>(m_wCrcRegister << 1);
        if (carry != bit)
            m_wCrcRegister ^= 0x8005;
    }
}

int CKTMp3Player::get_side_info() {
    const bool single = m_wChannels == 1;
    const int channels = single ? 1 : 2;
    if (m_dwVersion == 1) {
        m_si.main_data_begin = get_bits(9);
        m_si.private_bits = get_bits(single ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 4; ++i)
                m_si.ch[ch].scfsi[i] = static_cast<BYTE>(get_bits(1));
    } else {
        m_si.main_data_begin = get_bits(8);
        m_si.private_bits = get_bits(single ? 1 : 2);
    }
    for (int gr = 0; gr < m_wGranules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            gr_info_s& g = m_si.ch[ch].gr[gr];
            g.part2_3_length = static_cast<WORD>(get_bits(12));
            g.big_values = static_cast<WORD>(get_bits(9));
            g.global_gain = static_cast<WORD>(get_bits(8));
            g.scalefac_compress = static_cast<WORD>(get_bits(m_dwVersion ? 4 : 9));
            g.window_switching_flag = static_cast<WORD>(get_bits(1));
            if (g.window_switching_flag) {
                g.block_type = static_cast<WORD>(get_bits(2));
                g.mixed_block_flag = static_cast<WORD>(get_bits(1));
                g.table_select[0] = static_cast<BYTE>(get_bits(5));
                g.table_select[1] = static_cast<BYTE>(get_bits(5));
                for (int w = 0; w < 3; ++w)
                    g.subblock_gain[w] = static_cast<BYTE>(get_bits(3));
                if (g.block_type == 0)
                    return 0;
                g.region0_count = (g.block_type == 2 && !g.mixed_block_flag) ? 8 : 7;
                g.region1_count = static_cast<WORD>(20 - g.region0_count);
            } else {
                for (int r = 0; r < 3; ++r)
                    g.table_select[r] = static_cast<BYTE>(get_bits(5));
                g.region0_count = static_cast<WORD>(get_bits(4));
                g.region1_count = static_cast<WORD>(get_bits(3));
                g.block_type = 0;
            }
            if (m_dwVersion)
                g.preflag = static_cast<WORD>(get_bits(1));
            g.scalefac_scale = static_cast<WORD>(get_bits(1));
            g.count1table_select = static_cast<WORD>(get_bits(1));
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Bit reservoir

void CKTMp3Player::Open_Bit_Reserve() {
    m_dwResvWrite = 0;
    m_dwResvBits = 0;
    m_dwBytesAppended = 0;
}

void CKTMp3Player::ReadMp3Data(int n) {
    // The frame's main data follows the side information in the body.
    DWORD from = m_dwFrameBit >> 3;
    for (int i = 0; i < n; ++i) {
        m_resv[m_dwResvWrite] = from < m_dwBodyLength ? m_frame[from] : 0;
        ++from;
        m_dwResvWrite = (m_dwResvWrite + 1) & (kResvSize - 1);
    }
}

DWORD CKTMp3Player::hgetbits(DWORD n) {
    if (n == 0)
        return 0;
    const DWORD pos = m_dwResvBits;
    const DWORD b = (pos >> 3) & (kResvSize - 1);
    const DWORD word = (DWORD(m_resv[b]) << 24) | (DWORD(m_resv[(b + 1) & (kResvSize - 1)]) << 16) |
                       (DWORD(m_resv[(b + 2) & (kResvSize - 1)]) << 8) |
                       m_resv[(b + 3) & (kResvSize - 1)];
    m_dwResvBits = pos + n;
    return (word << (pos & 7)) >> (32 - n);
}

DWORD CKTMp3Player::hget_8_bits() {
    return hgetbits(8);
}
DWORD CKTMp3Player::hget_16_bits() {
    return hgetbits(16);
}
DWORD CKTMp3Player::hget_24_bits() {
    return hgetbits(24);
}

void CKTMp3Player::rewindNbytes(int n) {
    m_dwResvBits -= 8u * static_cast<DWORD>(n);
}
