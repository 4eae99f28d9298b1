// GIF pictures through giflib, record by record (never DGifSlurp, which
// would take memory for every frame before any size is checked).
//
// The logical screen's size is checked against the decoder's limits first;
// the picture is the first frame, drawn on the screen at its position
// (clipped to the screen), pixels of the frame's transparent index and the
// screen outside the frame left white. The frame's colour map is its local
// one, else the global one; a frame without either, or whose rows end early,
// is refused. Interlaced frames store their rows in four passes (every 8th
// row from 0, every 8th from 4, every 4th from 2, every 2nd from 1).
#include "KTCommon/PictureDecoder.h"

#include "KTCommon/DibFormat.h"

#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <vector>

namespace ktpicture {

namespace {

struct TGifSource {
    const BYTE* m_data;
    std::size_t m_length;
    std::size_t m_pos;
};

int ReadGif(GifFileType* gif, GifByteType* buffer, int count) {
    auto* src = static_cast<TGifSource*>(gif->UserData);
    if (count <= 0)
        return 0;
    const std::size_t left = src->m_length - src->m_pos;
    const std::size_t n = std::min(left, static_cast<std::size_t>(count));
    std::memcpy(buffer, src->m_data + src->m_pos, n);
    src->m_pos += n;
    return static_cast<int>(n);
}

struct TGifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

} // namespace

bool DecodeGif(const BYTE* data, std::size_t length, TPictureOut& out) {
    out = TPictureOut{};
    TGifSource source{data, length, 0};
    int error = 0;
    std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpen(&source, ReadGif, &error));
    if (!gif || !SizeAllowed(gif->SWidth, gif->SHeight))
        return false;
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return false;
        if (type == TERMINATE_RECORD_TYPE)
            return false; // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb{};
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return false;
        break;
    }
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || desc.Width <= 0 || desc.Height <= 0 ||
        !SizeAllowed(desc.Width, desc.Height))
        return false;
    if (!MakeOutput(out, gif->SWidth, gif->SHeight, 0xFF))
        return false;
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    auto drawRow = [&](int frameRow) {
        const int y = desc.Top + frameRow;
        if (y < 0 || y >= out.m_height)
            return;
        for (int i = 0; i < desc.Width; ++i) {
            const int x = desc.Left + i;
            const int index = line[static_cast<std::size_t>(i)];
            if (x < 0 || x >= out.m_width || index == transparent || index >= map->ColorCount)
                continue;
            const GifColorType& c = map->Colors[index];
            BYTE* p = out.At(x, y);
            p[0] = c.Blue;
            p[1] = c.Green;
            p[2] = c.Red;
        }
    };
    auto readRow = [&](int frameRow) {
        if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
            return false;
        drawRow(frameRow);
        return true;
    };
    bool ok = true;
    if (desc.Interlace) {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4 && ok; ++pass)
            for (int r = start[pass]; r < desc.Height && ok; r += step[pass])
                ok = readRow(r);
    } else {
        for (int r = 0; r < desc.Height && ok; ++r)
            ok = readRow(r);
    }
    if (!ok) {
        ktdib::DibFree(out.m_block);
        out = TPictureOut{};
        return false;
    }
    return true;
}

} // namespace ktpicture
