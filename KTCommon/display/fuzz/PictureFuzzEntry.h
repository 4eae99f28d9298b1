// One input of the picture decoders and bitmap readers, shared by the fuzz
// target and the deterministic garbage-input test: the data goes through the
// picture decoder into an image node and is drawn; the same bytes are also
// attached as a bitmap block of known length and read pixel by pixel,
// exported and cloned.
#pragma once

#include "KTCommon/Canvas.h"
#include "KTCommon/DibNode.h"
#include "KTCommon/ImgNode.h"
#include "KTCommon/PictureDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline void FuzzPictureInput(const std::uint8_t* data, std::size_t size) {
    CImgNode image;
    image.ImportJpgGifData(data, size);
    if (image.GetDibNode()) {
        CCanvas canvas;
        if (canvas.Create(64, 48, 7)) {
            canvas.DrawPicture(&image, 3, 2, 1);
            canvas.GetLCD()->StretchDraw(0, 0, 17, 13, &image);
        }
    }
    // The same bytes as a bitmap block of known length.
    BYTE* block = ktdib::DibAlloc(size ? size : 1);
    if (!block)
        return;
    if (size)
        std::memcpy(block, data, size);
    else
        block[0] = 0;
    CDibNode node;
    if (node.Attach(block, size)) {
        const int w = node.GetWidth(),
                  h = node.GetHeight() < 0 ? -node.GetHeight() : node.GetHeight();
        std::uint32_t sum = 0;
        for (int y = 0; y < h && y < 64; ++y)
            for (int x = 0; x < w && x < 64; ++x)
                sum += node.GetPixel(x, y);
        (void)sum;
        // Every export writes at most |height| rows of the 24-bit stride. A
        // header with a bit count no reader knows attaches with no rows at
        // all, so its size may claim up to the largest picture: such a node
        // gets a one-byte buffer, which no export may write past.
        const int bits = node.GetBitCount();
        const bool rows = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
                          bits == 32;
        std::vector<BYTE> out(
            rows ? static_cast<std::size_t>(ktdib::Stride(w, 24)) * static_cast<std::size_t>(h) + 1
                 : 1);
        node.ExportMonoData(out.data());
        node.ExportGray16Data(out.data());
        node.ExportGray256Data(out.data());
        node.ExportColor24BitData(out.data());
    }
}
