// The fuzz target's entry, shared with the garbage-input test: one input is
// served as a dictionary data file from an in-memory unit and every reader of
// CDataMng and CKTDecodeDict is run over it. Returns the first broken check
// (an output buffer written past its room, a line without its ending 0, a
// picture of the wrong size), empty when there is none. A soft exception is
// an allowed outcome for a corrupt file.
#pragma once

#include "DataFileTestSupport.h"
#include "KTCommon/KTSoftException.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace datafuzz {

constexpr WORD kGuard = 0xEEEE;

/// Line-sized buffer with guard units past its room.
struct TGuardedLine {
    WORD units[kt::dictfile::kLineRoom + 8];
    TGuardedLine() { std::fill(std::begin(units), std::end(units), kGuard); }
    bool GuardsIntact() const {
        for (int i = kt::dictfile::kLineRoom; i < kt::dictfile::kLineRoom + 8; ++i)
            if (units[i] != kGuard)
                return false;
        return true;
    }
    bool Ended() const {
        for (int i = 0; i < kt::dictfile::kLineRoom; ++i)
            if (units[i] == 0)
                return true;
        return false;
    }
};

inline std::string RunReaders(CDataFileHost& host, WORD no, const std::uint8_t* data,
                              std::size_t size) {
    CDataMng* mng = host.mng;
    CKTDecodeDict* dec = host.decoder;
    for (int item = 0; item < 16; ++item)
        mng->GetDictDataItemAddr(no, item);
    mng->GetFontAddr(no);
    mng->GetMultiIndexDictSum(0x1234);

    // Packed tables with descriptors taken from the input's first bytes.
    auto byteAt = [&](std::size_t i) -> BYTE { return size ? data[i % size] : 0; };
    const IdxData table{0,
                        0,
                        byteAt(1) * 7u,
                        byteAt(2) * 5u,
                        byteAt(3),
                        byteAt(4),
                        static_cast<BYTE>(byteAt(5) % 10),
                        static_cast<BYTE>(byteAt(6) % 10)};
    for (DWORD i = 0; i < 4; ++i) {
        mng->Segment_Offset_UnPack(no, byteAt(7 + i) * 3u, &table);
        mng->Y_Step_Unpack(no, byteAt(11 + i) * 11u, byteAt(8) * 3u, byteAt(9) * 13u);
    }

    // Pictures.
    TKTPictureItem pictures;
    if (mng->ReadPictureItem(no, &pictures) == 0) {
        for (DWORD n = 0; n < std::min<DWORD>(pictures.wCount, 3); ++n) {
            std::vector<BYTE> rows;
            WORD w = 0, h = 0;
            if (mng->GetBitmapData(no, n, rows, &w, &h) == 0 && pictures.bPacked &&
                rows.size() != std::size_t((w + 7) / 8) * h)
                return "picture of the wrong size";
        }
    }

    // Entries and lines.
    const DWORD total = dec->GetEntryTotal(no);
    dec->GetEntryNo_LineOffsetWidth(no);
    for (DWORD k = 0; k < 6 && total; ++k) {
        const DWORD e = k < 3 ? k : (byteAt(20 + k) * 131u + k) % total;
        const WORD lines = dec->GetEntryLines(no, e);
        const WORD asked = lines == 0xFFFF ? 2 : static_cast<WORD>(std::min<WORD>(lines + 1, 8));
        for (WORD l = 0; l < asked; ++l) {
            const WORD line = static_cast<WORD>(k % 2 ? asked - 1 - l : l);
            TGuardedLine out;
            const WORD tag = dec->GetAbsLine(no, e, line, out.units);
            if (!out.GuardsIntact())
                return "GetAbsLine wrote past 512 units";
            if (tag != 0xFFFF && !out.Ended())
                return "a decoded line without its ending 0";
            dec->GetTagCode(no, e, line);
        }
        if (k < 2) {
            TGuardedLine menu;
            dec->menuGetAbsLine(dec->GetTextDecodeInfo(no), e, 0, menu.units);
            if (!menu.GuardsIntact())
                return "menuGetAbsLine wrote past 512 units";
        }
    }
    for (DWORD n = 0; n < 4; ++n) {
        TGuardedLine url;
        dec->GetURLString(no, n, url.units);
        if (!url.GuardsIntact() || !url.Ended())
            return "GetURLString broke its room";
    }
    return {};
}

inline std::string RunDataFileInput(const std::uint8_t* data, std::size_t size) {
    CDataFileHost host(32);
    const WORD no = host.Add("fuzz.dat", Bytes(data, data + size), 0x100);
    std::string finding;
    try {
        host.Open();
        finding = RunReaders(host, no, data, size);
    } catch (const CKTSoftException&) {
        // A corrupt file may end in the block cache's soft exception.
    }
    return finding;
}

} // namespace datafuzz
