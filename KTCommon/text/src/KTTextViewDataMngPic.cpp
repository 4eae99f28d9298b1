// Pictures of the text view model: picture lines (one band of a picture on each screen line,
// centred when narrower than the text area) and in-line pictures (a picture inside text that
// may reach over several lines, drawn once per full redraw and band by band when a line
// scroll exposes one). Every reader is told the buffer's size: a picture that does not fit
// is not drawn.
#include "KTCommon/KTTextViewDataMng.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/ImgNode.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTProject.h"

#include <algorithm>
#include <cstring>
#include <new>

int CKTTextViewDataMng::PicSize(WORD fileNo, WORD picture, int* width, int* height) {
    if (m_pPictures)
        return m_pPictures->BitmapSize(fileNo, picture, width, height);
    return m_pFontDisplay ? m_pFontDisplay->GetBitmapSize(fileNo, picture, width, height) : -1;
}

int CKTTextViewDataMng::PicData(WORD fileNo, WORD picture, int* pitch, int* bits) {
    if (m_pPictures)
        return m_pPictures->BitmapData(fileNo, picture, pitch, bits, m_PicBuffer.get(),
                                       KT_PIC_BUFFER_BYTES);
    return m_pFontDisplay ? m_pFontDisplay->GetBitmapData(fileNo, picture, pitch, bits,
                                                          m_PicBuffer.get(), KT_PIC_BUFFER_BYTES)
                          : -1;
}

void CKTTextViewDataMng::DrawPictureLine(CCanvas* canvas, tagTextDataNode* node, WORD y) {
    TBmpNodeInfo info{};
    std::memcpy(&info, node->wCodes, sizeof info);
    RECT rect{0, y, canvas->GetCanvasWidth() - 1,
              std::min<LONG>(y + m_pText->m_wLineHeight, m_pText->m_wHeight)};
    DisplayTextBmp(canvas, &info, &rect, m_wFileNo);
}

int CKTTextViewDataMng::DisplayTextBmp(CCanvas* canvas, const TBmpNodeInfo* info, RECT* rect,
                                       WORD fileNo) {
    if (!canvas || !info || !rect || !m_PicBuffer || (!m_pFontDisplay && !m_pPictures))
        return 0;
    const LONG available = rect->right - rect->left + 1;
    const LONG x = available > info->wWidth ? rect->left + (available - info->wWidth) / 2
                                            : rect->left;
    const LONG top = rect->top + info->wTopOffset;
    if (info->wBandBottom <= info->wBandTop)
        return 0;
    LONG height = info->wBandBottom - info->wBandTop;
    if (top + height - 1 > m_pText->m_wHeight)
        height = m_pText->m_wHeight - top + 1;
    if (top + height - 1 > rect->bottom)
        height = rect->bottom - top + 1;
    if (height <= 0)
        return 0;
    const bool cached = m_PicFileNo == fileNo && m_PicNo == info->dwNumber;
    bool external = cached && m_pImage != nullptr && (info->bKind & 0x2);
    if (!cached) {
        bool read = false;
        if (info->bKind & 0x2) {
            DWORD length = KT_PIC_BUFFER_BYTES;
            const int got =
                m_pPictures ? m_pPictures->ExtImageData(fileNo, info->dwNumber, m_PicBuffer.get(), &length)
                            : m_pFontDisplay->GetExtImageData(fileNo, info->dwNumber,
                                                              m_PicBuffer.get(), &length);
            if (got == 0 &&
                length <= KT_PIC_BUFFER_BYTES) {
                delete m_pImage;
                m_pImage = new (std::nothrow) CImgNode();
                if (m_pImage) {
                    m_pImage->ImportJpgGifData(m_PicBuffer.get(), length);
                    m_PicFileNo = fileNo;
                    m_PicNo = info->dwNumber;
                    m_PicBits = static_cast<BYTE>(m_pImage->GetBitCount());
                    read = external = true;
                }
            }
        }
        if (!read && (info->bKind & 0x3)) {
            int pitch = 0, bits = 0;
            m_PicFileNo = -1;
            if (PicData(fileNo, static_cast<WORD>(info->dwNumber), &pitch, &bits) != 0)
                return 0;
            delete m_pImage;
            m_pImage = nullptr;
            m_PicFileNo = fileNo;
            m_PicNo = info->dwNumber;
            m_PicPitch = pitch;
            m_PicBits = static_cast<BYTE>(bits);
            read = true;
            external = false;
        }
        if (!read)
            return 0;
    }
    if (external) {
        *rect = RECT{x, top, x + std::min<LONG>(available, info->wWidth), top + height};
        // A decoded image keeps its pixels in its device-independent bitmap.
        if (m_pImage->GetBuffer() || m_pImage->GetDibNode())
            canvas->DrawPicture(m_pImage, *rect, 0, info->wBandTop, 1);
        return 0;
    }
    // The buffer holds the packed picture, whose size need not be the one the line was laid
    // out with (an external image that failed to read falls back to it): its rows are read at
    // its own width, and only the rows it has that lie inside the buffer.
    int W = 0, H = 0;
    if (PicSize(fileNo, static_cast<WORD>(info->dwNumber), &W, &H) != 0 || W <= 0 || H <= 0 ||
        m_PicPitch <= 0 || info->wBandTop >= H)
        return 0;
    height = std::min<LONG>(height, H - info->wBandTop);
    const std::size_t offset = static_cast<std::size_t>(m_PicPitch) * info->wBandTop;
    const std::size_t row = (static_cast<std::size_t>(W) * m_PicBits + 7) / 8;
    if (offset >= KT_PIC_BUFFER_BYTES || row == 0 ||
        row * static_cast<std::size_t>(height) > KT_PIC_BUFFER_BYTES - offset)
        return 0;
    *rect = RECT{x, top, x + std::min<LONG>({available, info->wWidth, W}), top + height};
    canvas->DrawPicture(*rect, m_PicBuffer.get() + offset, W, m_PicBits, 0, 1);
    return 0;
}

int CKTTextViewDataMng::DrawLinePic(WORD x, WORD y, CCanvas* canvas, WORD picture, WORD fileNo,
                                    WORD band, WORD mode) {
    if (!canvas || !m_PicBuffer || (!m_pFontDisplay && !m_pPictures) || !m_pText)
        return 0;
    m_PicFileNo = -1; // the buffer is about to hold this picture
    int W = 0, H = 0, pitch = 0, bits = 0;
    if (PicSize(fileNo, picture, &W, &H) != 0 || W <= 0 || H <= 0 ||
        PicData(fileNo, picture, &pitch, &bits) != 0) {
        canvas->MoveCursorTo(static_cast<short>(x + std::max(W, 0)), static_cast<short>(y));
        return 0;
    }
    const int L = std::max<int>(1, m_pText->m_wLineHeight);
    const int n = (H + L - 1) / L;
    // The picture sits on its text line (its last band) with the line's glyphs: it ends on
    // their bottom row, above the gap the line keeps under them (at the large font sizes that
    // gap is several pixels, and the picture would sit below its text); the free rows are
    // above it in its first band. One that has fewer free rows than that gap starts on its
    // first band's top.
    const int gap = std::max(0, L - CFontDisplay::GetFontHigh(m_pText->m_dwBodyFontSize));
    const int pad = std::max(0, n * L - H - gap);
    const long r = (static_cast<long>(bits) * W + 7) / 8;
    const int topPad = band <= 1 ? pad : 0;
    const int usable = m_pText->m_wHeight;
    const int b0 = (m_pText->m_wTitleLines + m_pText->m_wBodyLines) * L + m_pText->m_wYOrigin - 1;
    const bool multiple = H % L == 0;
    long offset = 0;
    int height = 0;
    if (band <= 1) {
        offset = 0;
        height = mode == 0 ? H : L - pad;
    } else {
        offset = multiple ? r * (band - 1) * L : r * ((band - 1) * L - pad);
        height = mode == 0 ? (multiple ? H - (band - 1) * L : H + pad - (band - 1) * L) : L;
    }
    // A full redraw draws the rest of the picture at once and stops at the bottom of the
    // window's last line, whichever band it starts with: the strip under that line stays
    // clear, as the line scrolls, which draw one band a line, leave it.
    if (mode == 0 && y + topPad + height - 1 > b0)
        height = b0 - topPad - y + 1;
    if (y + topPad + height > usable)
        height = usable - topPad - y + 1;
    // Rows past the picture's end, or a band beyond its last, draw nothing.
    if (offset >= 0 && r > 0)
        height = static_cast<int>(std::min<long>(height, H - offset / r));
    if (height > 0 && offset >= 0 &&
        static_cast<std::size_t>(offset) + static_cast<std::size_t>(r) * height <= KT_PIC_BUFFER_BYTES)
        canvas->DrawPicture(RECT{x, y + topPad, x + W, y + topPad + height},
                            m_PicBuffer.get() + offset, W, bits, 0, 1);
    canvas->MoveCursorTo(static_cast<short>(x + W), static_cast<short>(y));
    return 0;
}

void CKTTextViewDataMng::InlinePicture(CCanvas* canvas, TUpdateTextInfoVDM* p, WORD* code,
                                       TPicInfoVDM* table, WORD originX, WORD mode) {
    WORD* const end = p->head->wCodes + KT_NODE_MAX_CODES;
    // The picture number, band, x and offset may each be 0; a sequence without its end code
    // was cut short.
    if (code + 6 > end ||
        code[5] != (p->unicode ? KTUnicodeCtrlCode(CC_PIC_END) : WORD{CC_PIC_END})) {
        // A cut sequence: stop at the node's end, never reading past its terminating 0.
        p->cur = code + 1;
        while (p->cur < end && p->cur < code + 6 && *p->cur)
            ++p->cur;
        return;
    }
    const WORD picture = code[1], band = code[2], seqX = code[3], offset = code[4];
    const COLORREF colour = canvas->GetCurrColor();
    if (m_pProject)
        canvas->SetCurrColor(m_pProject->GetColor(1));
    // The sequence's x counts from its screen line's start: the x of the line's first node (a
    // band node behind text on its line has no x of its own).
    const tagTextDataNode* first = p->head;
    while (first->pPrev && !(first->wLinkFlag & TD_LNK_SCR_BEGIN))
        first = first->pPrev;
    const WORD x = static_cast<WORD>(first->wX + seqX + (mode == 0 ? 1 : originX));
    if (table && p->head->wLineNo != table->line) {
        table->Clear();
        table->line = p->head->wLineNo;
    }
    bool drawn = false;
    if (table)
        for (int i = 0; i < table->count && !drawn; ++i)
            drawn = table->number[i] == picture && table->x[i] == x && table->offset[i] == offset;
    if (drawn) {
        int W = 0, H = 0;
        PicSize(p->fileNo, picture, &W, &H);
        canvas->MoveCursorTo(static_cast<short>(x + std::max(W, 0)), static_cast<short>(p->y));
    } else {
        DrawLinePic(x, p->y, canvas, picture, p->fileNo, band, mode);
        // A full table: the picture is drawn without being recorded.
        if (table && table->count < KT_PIC_TABLE_ROWS) {
            table->number[table->count] = picture;
            table->x[table->count] = x;
            table->offset[table->count] = offset;
            ++table->count;
        }
    }
    if (table && (p->head->wLinkFlag & TD_LNK_SCR_END) && !(p->head->wLinkFlag & TD_LNK_SCR_BEGIN))
        table->Clear();
    canvas->SetCurrColor(colour);
    p->cur = code + 6;
}
