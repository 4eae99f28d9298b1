// CFontLibMbf: the outline font engine behind one small class. It owns the
// engine context, its memory pool, the font image and one glyph bitmap; it
// turns a pixel size and a style code into the engine's selection and a
// character code into a rendered glyph bitmap with its placement and advance.
#pragma once

#include <cstdint>

#include "KTCommon/FontEngine.h"

/// Size and style asked for by the caller.
struct TFontStyleRequest {
    std::uint16_t width = 16;
    std::uint16_t height = 16;
    std::uint16_t plane = 0;
    std::uint8_t outline = 0;
    std::uint8_t gray = 0;
    std::uint8_t slant = 0;
    std::uint8_t bold = 0;
    std::uint8_t extra1 = 0, extra2 = 0;
};

/// The glyph bitmap handed to the caller (valid until the next rendering).
class TGlyphBitmap {
public:
    virtual ~TGlyphBitmap();
    std::uint8_t* bits = nullptr; // owned; sized at every selection for the largest glyph box
    std::uint16_t width = 0;      // buffer width in pixels
    std::uint16_t rows = 0;
    std::uint16_t glyphWidth = 0;
    std::uint16_t glyphRows = 0;
    std::uint16_t depth = 1; // 1 or 8 bits a pixel
    std::int16_t advance = 0;
    std::int16_t left = 0; // glyph origin x minus the caller's x offset
    std::int16_t top = 0;  // caller's baseline minus the glyph origin y
    std::int16_t advanceCopy = 0;

    /// Bytes per row: width (depth 8) or (width + 7) / 8 (depth 1).
    std::uint32_t Pitch() const { return depth == 8 ? width : (width + 7u) / 8u; }
    /// Replaces the buffer with a cleared one of the given size (none for 0 or less).
    void Allocate(int widthPixels, int rowCount, int bitDepth);
};

/// The underline and second-line records of the selection.
class TLineDecorations {
public:
    virtual ~TLineDecorations();
    TLineDecoration underline;
    TLineDecoration second;
    std::int16_t referenceHeight = 0; // line height at the last selection of plane 0
};

/// What a selection's box, bitmap and decorations are made from: the request and the
/// engine's selection as it stood when they were made.
struct TSelectedState {
    bool valid = false;
    TFontStyleRequest request;
    TSelection engine{};
    const void* face = nullptr; // the engine's current face record
    std::uint32_t emboldenUsed = 0;
};

/// Everything an open font owns (one allocation).
struct TFontEngineHolder {
    std::uint8_t* pool = nullptr;
    std::uint32_t imageSize = 0;
    int openResult = 0;
    TGlyphBitmap bitmap;
    std::uint8_t* image = nullptr; // owned, freed with delete[]
    TFontEngine engine;
    TLineDecorations decorations;
    TSelectedState selected; // of the last selection, when it succeeded
};

class CFontLibMbf {
public:
    /// No font open; a positive poolSize (rounded up to 4) becomes the class-wide pool size.
    explicit CFontLibMbf(int poolSize = 0);
    virtual ~CFontLibMbf();
    CFontLibMbf(const CFontLibMbf&) = delete;
    CFontLibMbf& operator=(const CFontLibMbf&) = delete;

    /// Closes any open font; with an image (allocated with new[]) takes it over and
    /// opens the engine. 1 when at least one face was found, else 0.
    int OpenFont(std::uint8_t* image, std::uint32_t size);
    /// Square size and a style code; 1 when the selection succeeded, else 0.
    int SetSizeAndStyle(int size, int styleCode);
    /// Width and height in pixels; 1 or 0.
    int SetCharSize(int width, int height);
    /// 8-bit gray glyphs when on, 1-bit glyphs when off; 1 or 0.
    int SetGrayMode(int on);
    /// Line height of face ID 0 at the selected size; 0 without a font.
    int GetFontLineHeight();
    /// base + the advance of a code (an engine error is added as it is); 0 without a font.
    int GetCharAdvance(std::uint32_t code, int base);
    /// Selects the plane of a code as rendering it does (nothing when it is the selected one);
    /// false without a font or when the plane has no face.
    bool SelectPlaneOf(std::uint32_t code);
    /// The rendered glyph, or null without a font or when the font has no such glyph.
    TGlyphBitmap* RenderChar(std::uint32_t code, std::int16_t xOffset, std::int16_t baseline,
                             std::uint8_t extra1 = 0, std::uint8_t extra2 = 0);
    /// Copies the underline record; 1, or 0 without a font.
    int GetUnderLineInfo(TLineDecoration* record);
    /// Copies the second-line record; 1, or 0 without a font.
    int GetSecondLineInfo(TLineDecoration* record);

    /// The engine context of the open font, or null.
    TFontEngine* Engine() { return m_holder != nullptr ? &m_holder->engine : nullptr; }
    /// The size and style request of the open font, or null.
    const TFontStyleRequest* Request() const { return m_request; }
    /// The class-wide pool size.
    static std::uint32_t PoolSize() { return s_poolSize; }

private:
    void Close();
    /// Selects the request: 1, or the failure's negative error.
    int Select();
    int SwitchPlane(std::uint32_t code);

    TFontStyleRequest* m_request = nullptr;
    TFontEngineHolder* m_holder = nullptr;
    static std::uint32_t s_poolSize;
};
