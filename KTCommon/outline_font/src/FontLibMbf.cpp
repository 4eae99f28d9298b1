// CFontLibMbf: the wrapper that owns an open outline font (image, pool,
// engine, glyph bitmap, line decorations) and maps sizes, style codes and
// character codes onto the engine's selection and rendering.
#include "KTCommon/FontLibMbf.h"

#include <algorithm>
#include <cstring>
#include <new>

std::uint32_t CFontLibMbf::s_poolSize = 614400;

TGlyphBitmap::~TGlyphBitmap() {
    delete[] bits;
}

void TGlyphBitmap::Allocate(int widthPixels, int rowCount, int bitDepth) {
    delete[] bits;
    bits = nullptr;
    depth = std::uint16_t(bitDepth);
    width = std::uint16_t(widthPixels > 0 ? widthPixels : 0);
    rows = std::uint16_t(rowCount > 0 ? rowCount : 0);
    const std::uint32_t size = Pitch() * rows;
    if (size > 0)
        bits = new (std::nothrow) std::uint8_t[size]();
    if (bits == nullptr)
        width = rows = 0;
}

TLineDecorations::~TLineDecorations() = default;

CFontLibMbf::CFontLibMbf(int poolSize) {
    if (poolSize > 0)
        s_poolSize = (std::uint32_t(poolSize) + 3u) & ~3u;
}

CFontLibMbf::~CFontLibMbf() {
    Close();
}

void CFontLibMbf::Close() {
    if (m_holder != nullptr) {
        delete[] m_holder->image;
        delete[] m_holder->pool;
        delete m_holder;
        m_holder = nullptr;
    }
    delete m_request;
    m_request = nullptr;
}

int CFontLibMbf::OpenFont(std::uint8_t* image, std::uint32_t size) {
    Close();
    if (image == nullptr || size == 0)
        return 0;
    m_request = new (std::nothrow) TFontStyleRequest();
    m_holder = new (std::nothrow) TFontEngineHolder();
    if (m_request == nullptr || m_holder == nullptr) {
        delete m_holder;
        m_holder = nullptr;
        Close();
        return 0;
    }
    m_holder->image = image;
    m_holder->imageSize = size;
    const std::uint32_t poolSize = s_poolSize & ~3u;
    m_holder->pool = new (std::nothrow) std::uint8_t[poolSize]();
    if (m_holder->pool == nullptr) {
        Close();
        return 0;
    }
    TFontEngine& e = m_holder->engine;
    e.pool = m_holder->pool;
    e.poolSize = poolSize;
    e.readMode = 0;
    e.chainCount = 0;
    e.userData = image;
    e.imageSize = size;
    m_holder->openResult = OpenFontEngine(&e);
    return m_holder->openResult > 0 ? 1 : 0;
}

namespace {

bool SameRequest(const TFontStyleRequest& a, const TFontStyleRequest& b) {
    return a.width == b.width && a.height == b.height && a.plane == b.plane &&
           a.outline == b.outline && a.gray == b.gray && a.slant == b.slant && a.bold == b.bold &&
           a.extra1 == b.extra1 && a.extra2 == b.extra2;
}

} // namespace

int CFontLibMbf::Select() {
    TFontEngine& e = m_holder->engine;
    // Face ID slots exist for planes 0-8 only, and the open fills only as many as the font has
    // faces: the 0 left in a slot past them names no face, not face ID 0.
    if (m_request->plane >= ofmt::kMaxFaces || m_request->plane >= e.faceCount ||
        e.faceIds == nullptr)
        return ofmt::kErrNoFace;
    e.codePageSelector = 0xFFFF;
    e.face = e.faceIds[m_request->plane];
    e.output = 0;
    e.renderMode = m_request->gray ? 2 : 0;
    e.spare = 0;
    e.xSize = m_request->width;
    e.ySize = m_request->height;
    e.style = std::uint32_t(m_request->slant) | std::uint32_t(m_request->bold) * 2 |
              std::uint32_t(m_request->outline) * 4;
    TSelectedState& last = m_holder->selected;
    const bool wasValid = last.valid;
    last.valid = false;
    if (const int r = ApplySelection(&e); r < 0)
        return r;
    // The box, the bitmap's size and the decorations follow from the request and the
    // engine's selection alone: when neither changed since the last selection they stand
    // as made then (the bitmap is cleared before every rendering). A glyph request selects
    // three times with the same values, and the next glyph of its style once more.
    TSelectedState now;
    now.valid = true;
    now.request = *m_request;
    now.engine = e.remembered;
    now.face = e.current;
    now.emboldenUsed = e.emboldenUsed;
    if (wasValid && SameRequest(now.request, last.request) &&
        SameSelectionInputs(now.engine, last.engine) && now.face == last.face &&
        now.emboldenUsed == last.emboldenUsed) {
        last = now;
        return 1;
    }
    std::int32_t width = 0, rows = 0;
    if (const int r = GetBitmapBox(&e, e.xSize, e.ySize, &width, &rows); r < 0)
        return r;
    // A damaged font can claim a glyph box of any size: no glyph is drawn
    // wider or taller than 20 times its size, so no buffer needs to be.
    const std::int32_t widthLimit = 20 * std::max<std::int32_t>(e.xSize, 4);
    const std::int32_t rowLimit = 20 * std::max<std::int32_t>(e.ySize, 4);
    rows = std::min(rows, rowLimit);
    width = std::min(width, m_request->gray ? widthLimit : (widthLimit + 7) / 8);
    if (m_request->gray)
        m_holder->bitmap.Allocate(width, rows, 8);
    else
        m_holder->bitmap.Allocate(width * 8, rows, 1);
    // A bitmap that could not be made is tried again at the next selection.
    now.valid = width <= 0 || rows <= 0 || m_holder->bitmap.bits != nullptr;
    TLineDecoration records[2];
    ComputeLineDecorations(&e, m_request->plane, records, &m_holder->decorations.referenceHeight);
    m_holder->decorations.underline = records[0];
    m_holder->decorations.second = records[1];
    last = now;
    return 1;
}

int CFontLibMbf::SetSizeAndStyle(int size, int styleCode) {
    if (m_holder == nullptr)
        return 0;
    m_request->width = m_request->height = std::uint16_t(size);
    m_request->slant = m_request->bold = m_request->extra1 = m_request->extra2 = 0;
    switch (styleCode) {
    case 2:
    case 10:
        m_request->slant = 1;
        break;
    case 3:
        m_request->slant = 1;
        m_request->extra2 = 1;
        break;
    case 4:
    case 12:
        m_request->bold = 1;
        break;
    case 5:
        m_request->extra1 = 1;
        break;
    case 6:
        m_request->bold = 1;
        m_request->extra1 = 1;
        break;
    case 7:
        m_request->slant = 1;
        m_request->extra1 = 1;
        break;
    case 11:
        m_request->width = std::uint16_t((m_request->height + 1) / 2);
        break;
    case 14:
        m_request->slant = 1;
        m_request->bold = 1;
        break;
    default:
        break;
    }
    return Select() == 1 ? 1 : 0;
}

int CFontLibMbf::SetCharSize(int width, int height) {
    if (m_holder == nullptr)
        return 0;
    m_request->width = std::uint16_t(width);
    m_request->height = std::uint16_t(height);
    return Select() == 1 ? 1 : 0;
}

int CFontLibMbf::SetGrayMode(int on) {
    if (m_holder == nullptr)
        return 0;
    m_request->gray = on != 0 ? 1 : 0;
    return Select() == 1 ? 1 : 0;
}

int CFontLibMbf::GetFontLineHeight() {
    if (m_holder == nullptr)
        return 0;
    TFontEngine& e = m_holder->engine;
    if (e.faceIds == nullptr)
        return 0;
    // Face ID 0's line height, whichever face is selected and whichever slot holds it.
    const std::uint16_t face = e.face;
    e.face = 0;
    ApplySelection(&e);
    const int height = GetLineHeight(&e);
    e.face = face;
    ApplySelection(&e);
    return height;
}

// Selects again when the code's plane differs from the selected one: 1, or the error of
// that selection (-4 for a plane without a face). A plane that cannot be selected is not
// kept: the request goes back to the plane of the engine's last good selection, so a code of
// that plane is missing every time it is asked for, never drawn with another plane's face.
int CFontLibMbf::SwitchPlane(std::uint32_t code) {
    const std::uint16_t plane = std::uint16_t(code >= 0x10000 ? code >> 16 : 0);
    if (plane == m_request->plane)
        return 1;
    if (plane >= ofmt::kMaxFaces)
        return ofmt::kErrNoFace;
    const std::uint16_t previous = m_request->plane;
    m_request->plane = plane;
    const int result = Select();
    if (result < 0) {
        m_request->plane = previous;
        Select();
    }
    return result;
}

bool CFontLibMbf::SelectPlaneOf(std::uint32_t code) {
    return m_holder != nullptr && SwitchPlane(code) == 1;
}

int CFontLibMbf::GetCharAdvance(std::uint32_t code, int base) {
    if (m_holder == nullptr)
        return 0;
    // A plane that cannot be selected measures nothing: its error is added as any engine
    // error is.
    if (const int selected = SwitchPlane(code); selected < 0)
        return base + selected;
    return base + GetGlyphAdvance(&m_holder->engine, code & 0xFFFF);
}

TGlyphBitmap* CFontLibMbf::RenderChar(std::uint32_t code, std::int16_t xOffset,
                                      std::int16_t baseline, std::uint8_t extra1,
                                      std::uint8_t extra2) {
    (void)extra1;
    (void)extra2;
    if (m_holder == nullptr)
        return nullptr;
    if (SwitchPlane(code) < 0)
        return nullptr;
    TGlyphBitmap& bitmap = m_holder->bitmap;
    if (bitmap.bits != nullptr)
        std::memset(bitmap.bits, 0, std::size_t(bitmap.Pitch()) * bitmap.rows);
    TGlyphRequest request;
    request.code = std::uint16_t(code);
    request.pitch = std::uint16_t(bitmap.Pitch());
    request.bits = bitmap.bits;
    request.rows = bitmap.rows;
    // No glyph for the code gives none; any other failure leaves the bitmap cleared or as far
    // as it was drawn, with what the request reported.
    const int result = RenderGlyph(&m_holder->engine, &request, 4);
    if (result == ofmt::kErrNoGlyph)
        return nullptr;
    bitmap.glyphWidth = std::uint16_t(request.glyphWidth);
    bitmap.glyphRows = std::uint16_t(request.glyphRows);
    bitmap.advance = bitmap.advanceCopy = request.advanceX;
    bitmap.left = std::int16_t(request.originX - xOffset);
    bitmap.top = std::int16_t(baseline - request.originY);
    return &bitmap;
}

int CFontLibMbf::GetUnderLineInfo(TLineDecoration* record) {
    if (m_holder == nullptr)
        return 0;
    *record = m_holder->decorations.underline;
    return 1;
}

int CFontLibMbf::GetSecondLineInfo(TLineDecoration* record) {
    if (m_holder == nullptr)
        return 0;
    *record = m_holder->decorations.second;
    return 1;
}
