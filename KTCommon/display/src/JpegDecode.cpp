// JPEG pictures through libjpeg-turbo.
//
// The header is read first and the picture's size checked against the
// decoder's limits before decompression starts (libjpeg takes its row and
// coefficient buffers only at jpeg_start_decompress). Gray, YCbCr and RGB
// pictures decode straight into the output's rows as blue, green, red;
// CMYK and YCCK pictures (Adobe's inverted form) are converted per row.
// libjpeg reports fatal errors through error_exit, which jumps back here;
// everything allocated before the jump is released in one place. A
// progressive picture of more than MAX_SCANS scans is refused, so that a
// hostile stream of empty scans cannot keep the decoder busy.
#include "KTCommon/PictureDecoder.h"

#include "KTCommon/DibFormat.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace ktpicture {

namespace {

constexpr int MAX_SCANS = 1000;

struct TJpegError {
    jpeg_error_mgr m_mgr;
    std::jmp_buf m_jump;
};

void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->m_jump, 1);
}

void OnMessage(j_common_ptr, int) {
    // Warnings (a truncated stream, extra bytes) are not fatal and not shown.
}

void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > MAX_SCANS)
        info->err->error_exit(info);
}

} // namespace

bool DecodeJpeg(const BYTE* data, std::size_t length, TPictureOut& out) {
    out = TPictureOut{};
    jpeg_decompress_struct info{};
    TJpegError error{};
    jpeg_progress_mgr progress{};
    // Everything the error path must release lives outside the jump's reach.
    BYTE* volatile block = nullptr;
    JSAMPLE* volatile cmykRow = nullptr;
    info.err = jpeg_std_error(&error.m_mgr);
    error.m_mgr.error_exit = OnError;
    error.m_mgr.emit_message = OnMessage;
    error.m_mgr.output_message = OnOutput;
    if (setjmp(error.m_jump)) {
        jpeg_destroy_decompress(&info);
        ktdib::DibFree(block);
        delete[] cmykRow;
        out = TPictureOut{};
        return false;
    }
    jpeg_create_decompress(&info);
    progress.progress_monitor = OnProgress;
    info.progress = &progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    if (!MakeOutput(out, static_cast<int>(info.image_width), static_cast<int>(info.image_height),
                    0xFF)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    block = out.m_block;
    jpeg_start_decompress(&info);
    if (cmyk)
        cmykRow = new JSAMPLE[4 * static_cast<std::size_t>(out.m_width)];
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW row = cmyk ? cmykRow : out.At(0, y);
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
        if (cmyk) {
            BYTE* dst = out.At(0, y);
            for (int x = 0; x < out.m_width; ++x) {
                const JSAMPLE* p = cmykRow + 4 * x;
                // Adobe CMYK is stored inverted: each value is already 255 - ink.
                dst[3 * x] = static_cast<BYTE>(p[2] * p[3] / 255);
                dst[3 * x + 1] = static_cast<BYTE>(p[1] * p[3] / 255);
                dst[3 * x + 2] = static_cast<BYTE>(p[0] * p[3] / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] cmykRow;
    return true;
}

} // namespace ktpicture
