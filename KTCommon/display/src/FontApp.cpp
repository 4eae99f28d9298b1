// Glyph images: CFontApp turns the glyph server's records into images.
//
// 1-bit glyphs of the four common square-ish cell heights (12, 16, 24, 32,
// height at least width) reuse the node of their size index, whose buffer
// is made once as a height x height image and refilled per glyph; every
// other glyph goes to the spare node 6. 8-bit outline glyphs are copied
// into an image as wide as the glyph but no wider than its advance plus a
// quarter of its height, placed at the glyph's vertical offset in the cell,
// with the glyph's underline band; their palette kind 2 marks them for the
// screen's blend palette. 4-bit glyphs become 4-bit images of the gray
// palette, row by row.
#include "KTCommon/Canvas.h"

#include "KTCommon/KTProject.h"

#include <algorithm>
#include <cstring>

CFontApp::CFontApp() = default;
CFontApp::~CFontApp() = default;

CFontApp* CFontApp::GetInstance() {
    static CFontApp object;
    return &object;
}

CImgNode* CFontApp::GetFontNode(int index) {
    return &m_Node[index >= 0 && index <= 5 ? index : 6];
}

tagSize CFontApp::GetFontSize(WORD code, DWORD style, WORD fileNo) {
    int width = 0, height = 0;
    CFontDisplay::GetDefaultObject(CKTProject::GetDefaultObject())
        ->GetFontInfo(fileNo, code, style, &width, &height);
    return tagSize{static_cast<WORD>(width), static_cast<WORD>(height)};
}

int CFontApp::GetFontWidth(WORD code, DWORD style, WORD fileNo) {
    return GetFontSize(code, style, fileNo).cx;
}

namespace {

// Copies `rows` rows of `bytes` bytes from rows `pitch` apart into packed rows.
void CopyRows(BYTE* dst, std::size_t dstRow, const BYTE* src, std::size_t pitch, std::size_t bytes,
              int rows) {
    for (int r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<std::size_t>(r) * dstRow,
                    src + static_cast<std::size_t>(r) * pitch, bytes);
}

} // namespace

CImgNode* CFontApp::Search(WORD code, DWORD style, WORD fileNo) {
    CFontDisplay* server = CFontDisplay::GetDefaultObject(CKTProject::GetDefaultObject());
    const DWORD run =
        server->HasGlyphSource() || (style & FONTSTYLE_ICON) ? 0 : CGlyphRun::Current();
    if (!run)
        return MakeImage(code, style, fileNo);
    if (run != m_dwKeptRun) {
        m_Kept.clear();
        m_dwKeptRun = run;
    }
    const std::uint64_t key = std::uint64_t{fileNo} << 48 | std::uint64_t{code} << 32 | style;
    if (const auto kept = m_Kept.find(key); kept != m_Kept.end())
        return kept->second.get();
    CImgNode* image = MakeImage(code, style, fileNo);
    // The run's number is asked again: the request may have reset the glyph server.
    if (image && run == CGlyphRun::Current()) {
        auto copy = std::make_unique<CImgNode>();
        if (copy->CopyOf(*image))
            return m_Kept.emplace(key, std::move(copy)).first->second.get();
    }
    return image;
}

CImgNode* CFontApp::MakeImage(WORD code, DWORD style, WORD fileNo) {
    CKTProject* project = CKTProject::GetDefaultObject();
    if (project->IsUnicodeFileNo(fileNo))
        style |= FONTSTYLE_UNICODE;
    const TKTFontUnitInfo* glyph =
        CFontDisplay::GetDefaultObject(project)->GetFontData(fileNo, code, style);
    if (!glyph || !glyph->m_pBits)
        return nullptr;
    const int width = glyph->m_wWidth, height = glyph->m_wHeight;
    const std::size_t pitch = glyph->m_wPitch;
    CImgNode* node = nullptr;
    if (glyph->m_bBits == 1) {
        const std::size_t rowBytes = static_cast<std::size_t>(width + 7) / 8;
        if (pitch < rowBytes)
            return nullptr;
        const bool perSize =
            height >= width && (height == 12 || height == 16 || height == 24 || height == 32);
        if (perSize) {
            node = GetFontNode(static_cast<int>(style & FONTSTYLE_SIZE_MASK));
            // The node's buffer is a height x height image; one made for another
            // cell height is made again.
            if (!node->GetBuffer() || node->GetHeight() != height || node->GetBitCount() != 1 ||
                node->GetBufferSize() < rowBytes * static_cast<std::size_t>(height)) {
                if (!node->Create(height, height, 1, nullptr,
                                  CPaletteService::GetMonoPaletteInverse()))
                    return nullptr;
                node->SetFlags(1);
            }
            node->GetHead()->m_wBuffWidth = static_cast<WORD>(width);
            node->SetAdvance(width);
            CopyRows(node->GetBuffer(), rowBytes, glyph->m_pBits, pitch, rowBytes, height);
        } else {
            node = GetFontNode(6);
            if (!node->Create(width, height, 1, nullptr, CPaletteService::GetMonoPaletteInverse()))
                return nullptr;
            CopyRows(node->GetBuffer(), rowBytes, glyph->m_pBits, pitch, rowBytes, height);
        }
    } else if (glyph->m_bBits == 8) {
        node = GetFontNode(6);
        const int w = std::min(width, glyph->m_nAdvance + height / 4);
        if (w <= 0 || pitch < static_cast<std::size_t>(w) ||
            !node->Create(w, height, 8, nullptr,
                          CPaletteService::GetPalette(glyph->m_bPaletteKind, 8)))
            return nullptr;
        node->SetUnderLineBand(glyph->m_bBand[0], glyph->m_bBand[1], glyph->m_bBand[2],
                               glyph->m_bBand[3], glyph->m_bBandRows);
        // Rows above the cell are skipped; the glyph's bitmap holds `height` rows.
        int y = glyph->m_nYOffset, skip = 0;
        if (y < 0) {
            skip = -y;
            y = 0;
        }
        const int rows = std::min(height - y, height - skip);
        if (rows > 0)
            CopyRows(node->GetBuffer() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                     static_cast<std::size_t>(w),
                     glyph->m_pBits + static_cast<std::size_t>(skip) * pitch, pitch,
                     static_cast<std::size_t>(w), rows);
        if (glyph->m_bPaletteKind == 2)
            node->SetFlags(3);
    } else if (glyph->m_bBits == 4) {
        node = GetFontNode(6);
        const std::size_t rowBytes = static_cast<std::size_t>(width + 1) / 2;
        if (pitch < rowBytes ||
            !node->Create(width, height, 4, nullptr,
                          CPaletteService::GetPalette(glyph->m_bPaletteKind, 4)))
            return nullptr;
        CopyRows(node->GetBuffer(), rowBytes, glyph->m_pBits, pitch, rowBytes, height);
    } else {
        return nullptr;
    }
    node->SetKey(code);
    node->SetOriginX(glyph->m_nXOrigin);
    if (glyph->m_nAdvance != 0)
        node->SetAdvance(glyph->m_nAdvance);
    return node;
}
