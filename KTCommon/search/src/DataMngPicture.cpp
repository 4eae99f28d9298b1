// Packed 1-bit pictures of a dictionary data file's pictures item.
//
// A packed picture is a sequence of run codes. A run code names an entry of
// the item's shared run table: a run length and a byte. The first nibble u of
// a code picks its class by the class limits L0 < L1 < L2 (16 = no limit):
// u < L0 is the code itself; below L1 one more nibble follows, below L2 (or
// with no L2) one more byte, otherwise a byte and a nibble; each class above 0
// subtracts its base. The runs, written one after another, give the rows as
// differences: every byte from the second row on is then XORed with the byte
// one row above, in rising order, which rebuilds the picture.
//
// Run-table entries below 512 are remembered for the call, so a picture with
// many repeats reads each entry once. Unpacking stops the last run at the
// picture's last byte, and a run of length 0 marks the picture corrupt (it
// would never finish).
#include "KTCommon/DataMng.h"

#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTProject.h"

#include <algorithm>
#include <cstring>

using namespace kt::dictfile;

namespace {

/// Largest picture GetBitmapData unpacks or copies (bytes).
constexpr DWORD kMaxPictureBytes = 16u << 20;
/// Run-table entries remembered for one call.
constexpr DWORD kRunMemo = 512;

bool Inside(DWORD nibbleAddr, DWORD size) {
    return (nibbleAddr & ~kNibbleLow) < size;
}

} // namespace

bool CDataMng::ReadPictureRecord(WORD fileNo, const BMP_PACKED* info, DWORD n, DWORD* offset,
                                 DWORD* width, DWORD* height) {
    if (!info || info->bOffsetWidth > 8 || info->bWidthWidth > 8 || info->bHeightWidth > 8)
        return false;
    const DWORD recordWidth = info->bOffsetWidth + info->bWidthWidth + info->bHeightWidth;
    const DWORD at = NibbleAddr(info->dwRecordTable, std::uint64_t(n) * recordWidth);
    if (!Inside(at, FileSize(fileNo)))
        return false;
    m_pProject->ED_SetAddr(fileNo, at);
    *offset = ReadDataByNibsFromCurAddr(fileNo, info->bOffsetWidth);
    *width = ReadDataByNibsFromCurAddr(fileNo, info->bWidthWidth);
    *height = ReadDataByNibsFromCurAddr(fileNo, info->bHeightWidth);
    return *width <= 0xFFFF && *height <= 0xFFFF;
}

DWORD CDataMng::GetPackedBitmapSize(WORD fileNo, const BMP_PACKED* info, DWORD n) {
    m_pProject->ED_SaveAddr(fileNo);
    DWORD offset = 0, width = 0, height = 0;
    const bool read = ReadPictureRecord(fileNo, info, n, &offset, &width, &height);
    m_pProject->ED_RestoreAddr(fileNo);
    return read ? height | (width << 16) : 0;
}

DWORD CDataMng::GetPackedBitmapData(WORD fileNo, const BMP_PACKED* info, DWORD n, BYTE* out,
                                    DWORD outSize) {
    // The file's nibble position is the caller's: it is given back as it was.
    m_pProject->ED_SaveAddr(fileNo);
    const DWORD result = UnpackPicture(fileNo, info, n, out, outSize);
    m_pProject->ED_RestoreAddr(fileNo);
    return result;
}

DWORD CDataMng::UnpackPicture(WORD fileNo, const BMP_PACKED* info, DWORD n, BYTE* out,
                              DWORD outSize) {
    DWORD offset = 0, width = 0, height = 0;
    if (!out || !ReadPictureRecord(fileNo, info, n, &offset, &width, &height))
        return 0;
    const DWORD rowBytes = (width + 7) / 8;
    const std::uint64_t total64 = std::uint64_t(rowBytes) * height;
    if (total64 == 0 || total64 > outSize)
        return 0;
    const DWORD total = static_cast<DWORD>(total64);
    const DWORD size = FileSize(fileNo);
    const DWORD start = NibbleAddr(info->dwData, offset);
    if (!Inside(start, size) || info->bRunWidth < 2 || info->bRunWidth > 10)
        return 0;
    m_pProject->ED_SetAddr(fileNo, start);

    const DWORD l0 = info->dwLimits[0], l1 = info->dwLimits[1], l2 = info->dwLimits[2];
    DWORD memoLength[kRunMemo] = {};
    BYTE memoByte[kRunMemo] = {};
    DWORD produced = 0;
    while (produced < total) {
        const DWORD u = m_pProject->ED_GetNib(fileNo);
        DWORD code;
        if (u < l0) {
            code = u;
        } else if (u < l1) {
            code = ((u << 4) | m_pProject->ED_GetNib(fileNo)) - info->dwBases[1];
        } else if (u < l2 || l2 == 16) {
            code = ((u << 8) | ReadDataByNibsFromCurAddr(fileNo, 2)) - info->dwBases[2];
        } else {
            const DWORD head = (u << 8) | ReadDataByNibsFromCurAddr(fileNo, 2);
            code = ((head << 4) | m_pProject->ED_GetNib(fileNo)) - info->dwBases[3];
        }
        DWORD length = code < kRunMemo ? memoLength[code] : 0;
        BYTE value = code < kRunMemo ? memoByte[code] : 0;
        if (length == 0) {
            const DWORD entry = NibbleAddr(info->dwRunTable, std::uint64_t(code) * info->bRunWidth);
            if (!Inside(entry, size))
                return 0;
            m_pProject->ED_SaveAddr(fileNo);
            m_pProject->ED_SetAddr(fileNo, entry);
            length = ReadDataByNibsFromCurAddr(fileNo, static_cast<BYTE>(info->bRunWidth - 2));
            value = static_cast<BYTE>(ReadDataByNibsFromCurAddr(fileNo, 2));
            m_pProject->ED_RestoreAddr(fileNo);
            if (length == 0)
                return 0; // a run that writes nothing would never finish the picture
            if (code < kRunMemo) {
                memoLength[code] = length;
                memoByte[code] = value;
            }
        }
        const DWORD n2 = std::min(length, total - produced);
        std::memset(out + produced, value, n2);
        produced += n2;
    }
    for (DWORD i = rowBytes; i < total; ++i)
        out[i] ^= out[i - rowBytes];
    return height | (width << 16);
}

int CDataMng::ReadPictureItem(WORD fileNo, TKTPictureItem* out) {
    if (!out)
        return -1;
    *out = TKTPictureItem{};
    const DWORD item = GetBitmapAddr(fileNo);
    const DWORD size = FileSize(fileNo);
    if (item == kNoAddress || item + 4 > size)
        return -1;
    m_pProject->NC_SetAddr(fileNo, item + kPicCount);
    out->dwItemAddr = item;
    out->wCount = m_pProject->NC_GetWord(fileNo);
    m_pProject->NC_SetAddr(fileNo, item + kPicPackedFlag);
    out->bPacked = m_pProject->NC_GetByte(fileNo);
    if (!out->bPacked)
        return 0;
    if (std::uint64_t(item) + kPicHeaderBytes > size)
        return -1;
    BYTE header[kPicHeaderBytes];
    m_pProject->NC_SetAddr(fileNo, item);
    m_pProject->NC_ReadEx(fileNo, header, kPicHeaderBytes);
    auto u32 = [&header](DWORD at) {
        return static_cast<DWORD>(header[at]) | (static_cast<DWORD>(header[at + 1]) << 8) |
               (static_cast<DWORD>(header[at + 2]) << 16) |
               (static_cast<DWORD>(header[at + 3]) << 24);
    };
    BMP_PACKED& p = out->Packed;
    p.dwRecordTable = item + u32(kPicRecordTable);
    p.dwRunTable = item + u32(kPicRunTable);
    p.dwData = item + u32(kPicData);
    p.bOffsetWidth = header[kPicOffsetWidth];
    p.bRunWidth = header[kPicRunWidth];
    p.bWidthWidth = header[kPicWidthWidth];
    p.bHeightWidth = header[kPicHeightWidth];
    const int limits = std::min<int>(header[kPicLimitCount], kPicClassValues);
    const int bases = std::min<int>(header[kPicBaseCount], kPicClassValues);
    std::fill(std::begin(p.dwLimits), std::end(p.dwLimits), 16u);
    const std::uint64_t limitsAt = std::uint64_t(item) + u32(kPicLimits);
    if (limitsAt + header[kPicLimitCount] + 2u * bases > size)
        return -1;
    m_pProject->NC_SetAddr(fileNo, static_cast<DWORD>(limitsAt));
    for (int i = 0; i < header[kPicLimitCount]; ++i) {
        const BYTE limit = m_pProject->NC_GetByte(fileNo);
        if (i < limits)
            p.dwLimits[i] = limit;
    }
    for (int i = 0; i < bases; ++i)
        p.dwBases[i] = m_pProject->NC_GetWord(fileNo);
    return 0;
}

int CDataMng::GetBitmapData(WORD fileNo, DWORD n, std::vector<BYTE>& out, WORD* width,
                            WORD* height) {
    TKTPictureItem item;
    if (ReadPictureItem(fileNo, &item) != 0 || n >= item.wCount)
        return -1;
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    if (item.bPacked) {
        const DWORD dims = GetPackedBitmapSize(fileNo, &item.Packed, n);
        const DWORD w = dims >> 16, h = dims & 0xFFFF;
        const std::uint64_t total = std::uint64_t((w + 7) / 8) * h;
        if (total == 0 || total > kMaxPictureBytes)
            return -1;
        out.assign(static_cast<std::size_t>(total), 0);
        if (GetPackedBitmapData(fileNo, &item.Packed, n, out.data(), static_cast<DWORD>(total)) ==
            0)
            return -1;
        if (width)
            *width = static_cast<WORD>(w);
        if (height)
            *height = static_cast<WORD>(h);
        return 0;
    }
    const DWORD size = FileSize(fileNo);
    const std::uint64_t record =
        std::uint64_t(item.dwItemAddr) + kPicPlainRecords + std::uint64_t(n) * kPicPlainRecordBytes;
    if (record + kPicPlainRecordBytes > size)
        return -1;
    m_pProject->NC_SetAddr(fileNo, static_cast<DWORD>(record));
    const DWORD offset = m_pProject->NC_GetDWord(fileNo);
    const DWORD length = m_pProject->NC_GetDWord(fileNo);
    const std::uint64_t at = std::uint64_t(item.dwItemAddr) + offset;
    if (length > kMaxPictureBytes || at + length > size)
        return -1;
    out.assign(length, 0);
    if (length) {
        m_pProject->NC_SetAddr(fileNo, static_cast<DWORD>(at));
        m_pProject->NC_ReadEx(fileNo, out.data(), length);
    }
    return 0;
}
