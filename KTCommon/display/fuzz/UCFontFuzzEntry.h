// The Unicode font reader's fuzz entry, shared by the libFuzzer target and the
// deterministic garbage-input test: the input becomes the standard Unicode
// font file (and, from its second half, the special-character file) of an
// in-memory unit, and every reader operation is asked of it.
#pragma once

#include "DataFileTestSupport.h"
#include "KTCommon/UCFontDisplay.h"

#include <cstddef>
#include <cstdint>

inline void FuzzUCFontInput(const std::uint8_t* data, std::size_t size) {
    CDataFileHost host;
    host.Add("uc.bin", Bytes(data, data + size), 4118);
    host.Add("sp.bin", Bytes(data + size / 2, data + size), 4119);
    host.Open();
    CUCFontDisplay uc(host.project);
    uc.ResetObject();
    static const WORD kCodes[] = {0, 0x20, 0x41, 0x3013, 0x3042, 0xF821, 0xFFFF};
    static const DWORD kStyles[] = {0, 1, 2, 3, 4, 5, 0x102, 0x8803, 0x10004, 0x20005, 0x1100};
    BYTE attr[ucfont::kExtAttrBytes];
    BYTE type[ucfont::kCodeTypeBytes];
    WCHAR rep[ucfont::kReplaceUnits];
    for (WORD code : kCodes) {
        for (DWORD style : kStyles) {
            if (const TKTFontUnitInfo* g = uc.UCGetFontData(0, code, style)) {
                volatile BYTE sink = 0;
                const std::size_t n = std::size_t(g->m_wPitch) * g->m_wHeight;
                for (std::size_t i = 0; i < n; ++i)
                    sink = sink ^ g->m_pBits[i];
            }
            int w = 0, h = 0;
            uc.UCGetFontInfo(0, code, &w, &h, style);
        }
        uc.GetUCCodeType(0, code, type);
        uc.GetUCExtAttr(0, code, attr);
        uc.UnicodeGetReplaceCode(code, rep);
        uc.Unicode2CommonCode(code);
        uc.Unicode2Shift_Jis(code);
        uc.Shift_Jis2Unicode(code);
    }
    const BYTE sjis[] = {0x82, 0xA0, 0xB1, 0x88, 0x9F, 0x82, 0};
    WCHAR out[sizeof sjis];
    uc.Shift_Jis2UnicodeString(sjis, out);
    uc.FreeObject();
}
