// One input of the glyph server's table readers, shared by the fuzz target
// and the deterministic garbage-input test. The bytes become the unit's
// primary font file (a font package from byte 0), the package of a dictionary
// file's item 7 and that file's external-image area (item 14); then code
// types, extended attributes, replacement strings, external characters and
// external images are asked for a spread of codes and numbers.
#pragma once

#include "DataFileTestSupport.h"

#include "KTCommon/FontDisplay.h"

#include <cstddef>
#include <cstdint>

inline void FuzzFontTablesInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    CDataFileHost host(64);
    host.Add("font/std.bin", bytes, 4096, 0x1);
    const WORD dict = host.Add(
        "dict/d.dat",
        AssembleDataFile({{kt::dictfile::ITEM_FONT, bytes}, {kt::dictfile::ITEM_EXTIMAGE, bytes}}),
        0x0201);
    host.Open();
    CFontDisplay* server = CFontDisplay::GetDefaultObject(host.project);
    server->ResetObject();
    static const WORD codes[] = {0x0001, 0x0041, 0x2422, 0x2FFF, 0x3000, 0x4000, 0xE101, 0xFF10};
    for (WORD file : {WORD(0), dict}) {
        for (WORD code : codes) {
            BYTE rec[8];
            server->GetCodeType(file, code, rec);
            BYTE ext[20];
            server->GetExtAttr(file, code, ext);
            WCHAR rep[256];
            server->Code2RepStr_Cmn(file, code, rep);
            server->Code2RepStr_Cmn(file, code, rep, 10);
            server->Dispcode2Unicode(file, code);
            server->MapToUnicode(file, code, 0);
        }
        const WORD text[] = {0x2422, 0xFFFF, 0x0001, 0x4000, 0xFFFF, 0};
        WCHAR out[6 * 64 + 1];
        if (server->GetUCTblWidth(file) <= 64)
            server->DispCodeToUnicodeString(file, text, out);
        for (DWORD number : {0u, 1u, 3u, 7u, 0xFFFFu}) {
            WORD w, h;
            DWORD length = 0;
            server->GetExtImageSize(file, number, &w, &h);
            server->GetExtLargeImgSize(file, number, &w, &h);
            server->GetExtLargeImgDataSize(file, number, &length);
            BYTE buffer[256];
            length = sizeof buffer;
            server->GetExtImageData(file, number, buffer, &length);
            length = sizeof buffer;
            server->GetExtLargeImgData(file, number, buffer, &length);
        }
    }
    server->FreeObject();
}
