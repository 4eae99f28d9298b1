// One input of the bitmap font archive reader, shared by the fuzz target and
// the deterministic garbage-input test: the bytes are registered both as the
// standard font file (its font item at 0) and as a dictionary file whose font
// item starts at byte 0, and a fixed set of glyph, size and picture requests
// (every size index and style code, the icon style, codes taken from the
// input's last bytes) runs against them. Nothing may crash, hang or read
// outside a buffer; answers are not checked.
#pragma once

#include "KTCommon/FontArchive.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline void FuzzFontArchiveInput(const std::uint8_t* data, std::size_t size) {
    CMemoryFontArchiveHost host;
    const std::vector<BYTE> bytes(data, data + size);
    host.AddFile({bytes, 4096, 0});
    const WORD dict = host.AddFile({bytes, 1, 0});
    host.AddFile({bytes, 4107, 0});
    CFontArchive archive;
    archive.ResetObject(&host);
    std::vector<WORD> codes = {0, 1, 0x21, 0x41, 97, 0x2421, 0x3000, 27575, 0xE001, 0xFFFF};
    for (std::size_t i = 0; i + 1 < size && i < 8; i += 2)
        codes.push_back(WORD(data[size - 1 - i] | data[size - 2 - i] << 8));
    static BYTE picture[1 << 16];
    for (WORD code : codes) {
        for (DWORD sizeIndex = 0; sizeIndex <= 7; ++sizeIndex) {
            for (DWORD styleCode : {0u, 1u, 3u, 11u, 15u}) {
                const DWORD style = sizeIndex | styleCode << 8;
                archive.GetRomFontData(dict, code, style);
                int w = 0, h = 0;
                archive.GetFontSize(0, code, style, &w, &h);
            }
            archive.GetRomFontData(dict, code, sizeIndex | FONTSTYLE_ICON);
        }
        int pitch = 0, bits = 0, w = 0, h = 0;
        archive.GetBitmapSize(dict, code, &w, &h);
        archive.GetBitmapData(dict, code, &pitch, &bits, picture, sizeof picture);
    }
}
