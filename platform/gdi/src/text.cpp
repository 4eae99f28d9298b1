// Text: fonts through fontconfig and FreeType, glyph drawing, measuring and
// formatted drawing (DrawText).
//
// A logical font's face name is matched by fontconfig with the Japanese
// language preferred; the names of the original's Japanese faces map to the
// IPA fonts (Gothic and Mincho, fixed or proportional). A character the face
// lacks comes from IPAGothic. Heights follow Win32: a negative height is the
// character (em) height in pixels, a positive one the cell height (ascent +
// descent from the face's Windows metrics). Glyphs are rendered as 8-bit
// coverage and blended with the text colour on targets of 16 bits or more;
// smaller targets take a pixel where the coverage is at least half.
#include "gdiobj.h"
#include "platform/utf.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace plat {

using namespace gdi;

namespace {

// Cached bitmap of one code point. It holds the pixel advance, the bitmap offset from the pen
// origin (m_left to the right, m_top above the baseline) and row-major coverage of
// m_width*m_height bytes. The coverage is empty when loading or rendering failed.
struct TGlyph {
    int m_advance = 0;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_coverage;
};

// One realised logical font: a sized primary face, the sized IPAGothic face for missing
// characters, pixel metrics worked out by Realize, style flags applied while rendering, and a
// glyph cache keyed by code point. The faces belong to CFonts::m_sized and are shared with other
// fonts.
struct TRealFont {
    FT_Face m_face = nullptr;
    FT_Face m_fallback = nullptr;
    int m_em = 12;
    int m_ascent = 0;
    int m_descent = 0;
    int m_avgWidth = 0;
    int m_maxWidth = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strike = false;
    std::u16string m_faceName;
    std::map<std::uint32_t, TGlyph> m_glyphs;
};

// Process-wide caches, all read and written under m_mutex. Nothing is ever erased, so the pointers
// and references handed out from them stay valid for the life of the process.
struct CFonts {
    std::mutex m_mutex;
    FT_Library m_library = nullptr;
    std::map<std::string, std::pair<const FT_Byte*, FT_Long>> m_files; // file -> its mapping
    std::map<std::tuple<std::string, int, int>, FT_Face> m_sized;      // (file, index, em)
    std::map<std::string, std::pair<std::string, int>> m_matches;      // family -> file
    // Only the face name, height, weight, italic, underline and strike-out form the key, so
    // LOGFONTs that differ only in width, escapement or the other fields share one realised font.
    std::map<std::tuple<std::u16string, int, int, int, int, int>, std::unique_ptr<TRealFont>>
        m_real;
};

CFonts& Fonts() {
    // Allocated and never deleted, so no destructor runs at exit and the caches stay usable until
    // the process ends.
    static CFonts* fonts = new CFonts; // lives until exit
    return *fonts;
}

// The family fontconfig is asked for, from a Win32 face name.
std::string FamilyFor(const std::u16string& face) {
    const std::string f = Utf16ToUtf8(face);
    auto has = [&](const char* s) { return f.find(s) != std::string::npos; };
    // A full-width P, " P" or "UI" anywhere in the name selects the proportional variant; for
    // example, the Gothic word plus " P" gives IPAPGothic.
    const bool proportional = has("\xEF\xBC\xB0") /* Ｐ */ || has(" P") || has("UI");
    // Mincho is tested before Gothic, so a name containing both words maps to a Mincho family.
    if (has("\xE6\x98\x8E\xE6\x9C\x9D") /* 明朝 */ || has("Mincho") || has("mincho"))
        return proportional ? "IPAPMincho" : "IPAMincho";
    if (has("\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF") /* ゴシック */ || has("Gothic") ||
        has("gothic"))
        return proportional ? "IPAPGothic" : "IPAGothic";
    // An empty name and the common Win32 UI face names map to the proportional Gothic; any other
    // name goes to fontconfig unchanged.
    if (f.empty() || f == "System" || f == "MS Shell Dlg" || f == "MS Shell Dlg 2" ||
        f == "MS Sans Serif" || f == "Tahoma" || f == "Terminal" || f == "Fixedsys")
        return "IPAPGothic";
    return f;
}

// File of the best match for a family (caller holds the font lock).
std::pair<std::string, int> Match(const std::string& family) {
    CFonts& fs = Fonts();
    // Every result is cached, including a failed one with an empty path, so fontconfig is asked
    // once per family.
    auto it = fs.m_matches.find(family);
    if (it != fs.m_matches.end())
        return it->second;
    std::pair<std::string, int> result{"", 0};
    // A function-local static, so FcInit runs only on the first call, and the language makes that
    // initialisation thread-safe.
    static const bool initialised = [] {
        // fontconfig's configuration is released at exit (it would otherwise show as a leak).
        FcInit();
        std::atexit([] { FcFini(); });
        return true;
    }();
    (void)initialised;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Asking for language ja makes fontconfig prefer faces covering Japanese when the named family
    // is not installed.
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    // The configuration and default substitutions must be applied to the pattern before
    // FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &res)) {
        FcChar8* file = nullptr;
        int index = 0;
        // The path stays empty when the match has no file; SizedFace then yields null for it.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            result.first = reinterpret_cast<const char*>(file);
        // The index selects a face inside a collection file and stays 0 when the match has none.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        result.second = index;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    fs.m_matches.emplace(family, result);
    return result;
}

// The bytes of a font file, mapped once for the process (the faces over it are never freed);
// null when it cannot be mapped (caller holds the font lock).
std::pair<const FT_Byte*, FT_Long> Mapped(const std::string& path) {
    CFonts& fs = Fonts();
    // Only successful mappings are stored, so a path that failed is tried again on a later call.
    auto it = fs.m_files.find(path);
    if (it != fs.m_files.end())
        return it->second;
    std::pair<const FT_Byte*, FT_Long> result{nullptr, 0};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        // The mapping outlives the descriptor, so the file is closed right after mapping; it is
        // never unmapped because memory faces read from it.
        void* at =
            ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED)
            result = {static_cast<const FT_Byte*>(at), static_cast<FT_Long>(st.st_size)};
    }
    if (fd >= 0)
        ::close(fd);
    if (result.first)
        fs.m_files.emplace(path, result);
    return result;
}

// Returns the cached FreeType face for a file and face index at a pixel em size, creating the
// FreeType library on first use. It returns null for an empty path or a failed load, and failures
// are not cached. The caller holds the font lock.
FT_Face SizedFace(const std::pair<std::string, int>& file, int em) {
    CFonts& fs = Fonts();
    if (file.first.empty())
        return nullptr;
    auto key = std::make_tuple(file.first, file.second, em);
    auto it = fs.m_sized.find(key);
    if (it != fs.m_sized.end())
        return it->second;
    if (!fs.m_library && FT_Init_FreeType(&fs.m_library))
        return nullptr;
    // A face per size, all of a file's faces over one mapping of it: its pages are in memory
    // once, not once for every size.
    FT_Face face = nullptr;
    const auto [bytes, length] = Mapped(file.first);
    // When the file could not be mapped, FreeType opens the path itself.
    const FT_Error error = bytes
                               ? FT_New_Memory_Face(fs.m_library, bytes, length, file.second, &face)
                               : FT_New_Face(fs.m_library, file.first.c_str(), file.second, &face);
    if (error)
        return nullptr;
    // A width of 0 makes the width follow the height; em values below 1 are raised to 1.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, em)));
    fs.m_sized.emplace(key, face);
    return face;
}

// Windows ascent and descent of a face in font units.
std::pair<int, int> WinMetrics(FT_Face face) {
    // The OS/2 Windows ascent and descent set the Win32 cell height. Without that table, or when
    // both are zero, the ascender and the negated descender are used, since FreeType reports the
    // descender as negative.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
        if (os2->usWinAscent + os2->usWinDescent > 0)
            return {os2->usWinAscent, os2->usWinDescent};
    return {face->ascender, -face->descender};
}

// Returns the cached realised font for a LOGFONT, building it on first use. The face name is read
// up to LF_FACESIZE characters or the first NUL.
TRealFont* Realize(const LOGFONTW& lf) {
    CFonts& fs = Fonts();
    std::u16string name;
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i)
        name += lf.lfFaceName[i];
    auto key = std::make_tuple(name, static_cast<int>(lf.lfHeight), static_cast<int>(lf.lfWeight),
                               static_cast<int>(lf.lfItalic), static_cast<int>(lf.lfUnderline),
                               static_cast<int>(lf.lfStrikeOut));
    auto it = fs.m_real.find(key);
    if (it != fs.m_real.end())
        return it->second.get();
    auto font = std::make_unique<TRealFont>();
    const auto file = Match(FamilyFor(name));
    const auto fallbackFile = Match("IPAGothic");
    // The em size comes from the face's own proportions for a cell height.
    int em = 12;
    // A negative height is the em itself (-16 gives 16). A positive height is a cell: em =
    // height*unitsPerEM/(winAscent+winDescent). For example, 16 with 1000 units and 1250 total
    // gives 12.8, rounded to 13. A zero height keeps 12.
    if (lf.lfHeight < 0) {
        em = -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        // The probe's pixel size does not matter, because only font-unit metrics and units_per_EM
        // are read from it.
        FT_Face probe = SizedFace(file, 100);
        if (probe) {
            const auto [a, d] = WinMetrics(probe);
            em = std::max(1, static_cast<int>(std::lround(lf.lfHeight *
                                                          static_cast<double>(probe->units_per_EM) /
                                                          std::max(1, a + d))));
        } else {
            em = lf.lfHeight;
        }
    }
    // The em is capped at 2000 pixels.
    font->m_em = std::min(em, 2000);
    font->m_face = SizedFace(file, font->m_em);
    font->m_fallback = SizedFace(fallbackFile, font->m_em);
    // If the primary face failed to load, the fallback draws everything. If both are null, the
    // else branch below estimates the metrics.
    if (!font->m_face)
        font->m_face = font->m_fallback;
    font->m_bold = lf.lfWeight >= 600;
    font->m_italic = lf.lfItalic != 0;
    font->m_underline = lf.lfUnderline != 0;
    font->m_strike = lf.lfStrikeOut != 0;
    // GetTextFaceW reports this value: the requested name rather than the matched family, or
    // IPAPGothic when no name was given.
    font->m_faceName = name.empty() ? u"IPAPGothic" : name;
    if (font->m_face) {
        const auto [a, d] = WinMetrics(font->m_face);
        const double scale = font->m_em / static_cast<double>(font->m_face->units_per_EM);
        // Rounds up with 0.01 of slack, so a product that is an integer up to floating-point error
        // gains no pixel. For example, 880 units at scale 0.016 gives 14.08, which becomes 15.
        font->m_ascent = static_cast<int>(std::ceil(a * scale - 0.01));
        font->m_descent = static_cast<int>(std::ceil(d * scale - 0.01));
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font->m_face, FT_SFNT_OS2));
        font->m_avgWidth = os2 && os2->xAvgCharWidth > 0
                               ? static_cast<int>(std::lround(os2->xAvgCharWidth * scale))
                               : font->m_em / 2;
        font->m_maxWidth = static_cast<int>(std::lround(font->m_face->max_advance_width * scale));
    } else {
        // Without any face the em is split 7/8 above the baseline; em 16 gives ascent 14 and
        // descent 2.
        font->m_ascent = font->m_em * 7 / 8;
        font->m_descent = font->m_em - font->m_ascent;
        font->m_avgWidth = font->m_em / 2;
        font->m_maxWidth = font->m_em;
    }
    TRealFont* result = font.get();
    fs.m_real.emplace(key, std::move(font));
    return result;
}

// Renders (or finds) the glyph of a code point; caller holds the font lock.
const TGlyph& Glyph(TRealFont& font, std::uint32_t code) {
    auto it = font.m_glyphs.find(code);
    if (it != font.m_glyphs.end())
        return it->second;
    TGlyph g;
    FT_Face face = font.m_face;
    // The fallback is used only when the primary face lacks the character and the fallback has it.
    // Otherwise the primary face's missing-glyph shape (index 0) is drawn.
    if (face && FT_Get_Char_Index(face, code) == 0 && font.m_fallback &&
        FT_Get_Char_Index(font.m_fallback, code) != 0)
        face = font.m_fallback;
    // NO_BITMAP skips embedded bitmap strikes so that an outline is loaded, which the shear and
    // embolden steps can transform.
    if (face && FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = face->glyph;
        int extra = 0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (font.m_italic) {
                // A 16.16 fixed-point matrix: the identity plus a term that adds a fraction of y
                // to x, slanting the glyph.
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
                FT_Outline_Transform(&slot->outline, &shear);
            }
            if (font.m_bold) {
                // Strength is in 26.6 units and is at least one pixel. Em 12 gives 32, raised to
                // 64 (1 px); em 48 gives 128 (2 px). The whole pixels are added to the advance.
                const FT_Pos strength = std::max<FT_Pos>(64, font.m_em * 64 / 24);
                FT_Outline_Embolden(&slot->outline, strength);
                extra = static_cast<int>(strength >> 6);
            }
        }
        // If rendering fails the glyph keeps an empty bitmap, but its advance is still set below.
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            g.m_width = static_cast<int>(bm.width);
            g.m_height = static_cast<int>(bm.rows);
            g.m_left = slot->bitmap_left;
            g.m_top = slot->bitmap_top;
            g.m_coverage.resize(static_cast<std::size_t>(g.m_width) * g.m_height);
            for (int y = 0; y < g.m_height; ++y)
                for (int x = 0; x < g.m_width; ++x) {
                    // The row start is taken from pitch, so bitmaps with a negative pitch
                    // (bottom-up) are read correctly too.
                    const unsigned char* row =
                        bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
                    std::uint8_t v = 0;
                    // Grey pixels are copied; mono bits are read most significant first and
                    // expanded to 0 or 255; any other pixel mode leaves zero coverage.
                    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                        v = row[x];
                    else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                        v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    g.m_coverage[static_cast<std::size_t>(y) * g.m_width + x] = v;
                }
        }
        // Rounds the 26.6 advance to the nearest pixel: 650 (about 10.16 px) plus 32, shifted
        // right by 6, gives 10.
        g.m_advance = static_cast<int>((slot->advance.x + 32) >> 6) + extra;
    } else {
        // A character that cannot be loaded takes half an em and has no bitmap.
        g.m_advance = font.m_em / 2;
    }
    return font.m_glyphs.emplace(code, std::move(g)).first->second;
}

// Turns UTF-16 into code points. A high surrogate followed by a low one is combined, so D83D DE00
// gives 0x1F600; an unpaired surrogate passes through as its own value. The result can be shorter
// than count.
std::vector<std::uint32_t> CodePoints(const WCHAR* text, int count) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < count; ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

// Uses the DC's selected font, or the SYSTEM_FONT stock object when the handle does not resolve to
// a font. The caller holds the font lock.
TRealFont* FontOf(const CDCObj& dc) {
    auto f = LookupAs<CFontObj>(dc.m_s.m_font);
    if (!f)
        f = LookupAs<CFontObj>(GetStockObject(SYSTEM_FONT));
    return Realize(f->m_log);
}

// The sum of the rounded glyph advances; every glyph measured is rendered and cached as a side
// effect.
int Measure(TRealFont& font, const std::vector<std::uint32_t>& codes) {
    int w = 0;
    for (std::uint32_t c : codes)
        w += Glyph(font, c).m_advance;
    return w;
}

// Blends each 0x00RRGGBB channel by coverage a (0..255) with rounding; for example, d=0, s=255,
// a=128 gives 32767/255 = 128. The top byte is dropped.
std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, int a) {
    auto ch = [&](int shift) {
        const int d = static_cast<int>((dst >> shift) & 0xFF),
                  s = static_cast<int>((src >> shift) & 0xFF);
        return static_cast<std::uint32_t>((d * (255 - a) + s * a + 127) / 255) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

// Draws glyphs with their pen origin at target (x, baseline); caller holds the font lock.
void DrawGlyphs(CDCObj& dc, TRealFont& font, const std::vector<std::uint32_t>& codes, int x,
                int baseline, const int* dx, const RECT* clip) {
    if (!dc.m_target)
        return;
    CBitmapObj& bmp = *dc.m_target;
    // COLORREF is 0x00BBGGRR; red and blue are swapped to get 0x00RRGGBB for the bitmap
    // conversions.
    const std::uint32_t rgb =
        ((dc.m_s.m_text & 0xFF) << 16) | (dc.m_s.m_text & 0xFF00) | ((dc.m_s.m_text >> 16) & 0xFF);
    const std::uint32_t raw = bmp.RgbToRaw(rgb);
    // Targets of 16 bits or more blend per pixel; shallower targets use the precomputed raw colour
    // where coverage is at least 128.
    const bool blend = bmp.m_bpp >= 16;
    int penX = x;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const TGlyph& g = Glyph(font, codes[i]);
        for (int gy = 0; gy < g.m_height; ++gy) {
            // m_top is measured upward from the baseline, so bitmap row gy lands at baseline -
            // m_top + gy.
            const int ty = baseline - g.m_top + gy;
            for (int gx = 0; gx < g.m_width; ++gx) {
                const int a = g.m_coverage[static_cast<std::size_t>(gy) * g.m_width + gx];
                if (!a)
                    continue;
                const int tx = penX + g.m_left + gx;
                // A pixel is drawn only if it lies inside the optional clip rectangle and inside
                // one of the DC's effective rectangles, all in target coordinates.
                if (clip && !PtInRect(clip, POINT{tx, ty}))
                    continue;
                bool inside = false;
                for (const RECT& r : dc.m_effective)
                    if (PtInRect(&r, POINT{tx, ty})) {
                        inside = true;
                        break;
                    }
                if (!inside)
                    continue;
                if (blend)
                    bmp.SetRaw(tx, ty, bmp.RgbToRaw(Blend(bmp.RawToRgb(bmp.Raw(tx, ty)), rgb, a)));
                else if (a >= 128)
                    bmp.SetRaw(tx, ty, raw);
            }
        }
        // dx entries replace the advances and are indexed per code point, not per UTF-16 unit.
        penX += dx ? dx[i] : g.m_advance;
    }
    // Underline and strike-out lines across the advance.
    auto line = [&](int y, int thickness) {
        for (int t = 0; t < thickness; ++t)
            for (int tx = x; tx < penX; ++tx) {
                const int ty = y + t;
                if (clip && !PtInRect(clip, POINT{tx, ty}))
                    continue;
                for (const RECT& r : dc.m_effective)
                    if (PtInRect(&r, POINT{tx, ty})) {
                        bmp.SetRaw(tx, ty, raw);
                        break;
                    }
            }
    };
    // The thickness is em/14 with a minimum of 1; em 28 gives 2.
    const int thickness = std::max(1, font.m_em / 14);
    if (font.m_underline)
        line(baseline + std::max(1, font.m_descent / 2), thickness);
    if (font.m_strike)
        line(baseline - font.m_ascent / 3, thickness);
}

} // namespace

namespace gdi {

// Nothing is released here, because the caches are kept for the whole process.
void ShutdownFonts() {}

/// Width of a run of text in the DC's font (for DrawText and the controls).
int TextWidth(HDC h, const WCHAR* text, int count) {
    auto dc = LookupAs<CDCObj>(h);
    if (!dc || !text)
        return 0;
    // Realising and measuring both touch the shared caches, so they run under the font lock; a
    // count of zero or less gives 0.
    std::lock_guard lock(Fonts().m_mutex);
    return Measure(*FontOf(*dc), CodePoints(text, count));
}

} // namespace gdi

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf)
        return nullptr;
    auto f = std::make_shared<CFontObj>();
    f->m_log = *lf;
    // Forces a terminator into the face name; the font is realised only when text is first drawn
    // or measured with it.
    f->m_log.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Register(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const WCHAR* faceName) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Copies at most LF_FACESIZE-1 characters. Of the fields set here, only height, weight,
    // italic, underline, strike-out and face name affect rendering.
    for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = faceName[i];
    return CreateFontIndirectW(&lf);
}

BOOL TextOutW(HDC h, int x, int y, const WCHAR* text, int count) {
    // A negative count is treated as zero; with no rectangle, nothing is then drawn.
    return ExtTextOutW(h, x, y, 0, nullptr, text, static_cast<UINT>(std::max(0, count)), nullptr);
}

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                 const int* dx) {
    auto dc = LookupAs<CDCObj>(h);
    if (!dc || !dc->m_target || (!text && count))
        return 0;
    // The offset from logical coordinates to target pixels: the viewport origin plus the DC
    // origin.
    const POINT vp{dc->m_s.m_viewport.x + dc->m_origin.x, dc->m_s.m_viewport.y + dc->m_origin.y};
    RECT targetRect{0, 0, 0, 0};
    if (rect) {
        targetRect = *rect;
        OffsetRect(&targetRect, vp.x, vp.y);
    }
    // The background fill runs before the count check, so ETO_OPAQUE still fills the rectangle
    // when there is no text.
    if ((options & ETO_OPAQUE) && rect) {
        HBRUSH bk = CreateSolidBrush(dc->m_s.m_bk);
        FillRect(h, rect, bk);
        DeleteObject(bk);
    }
    if (!count)
        return 1;
    std::lock_guard lock(Fonts().m_mutex);
    TRealFont& font = *FontOf(*dc);
    const auto codes = CodePoints(text, static_cast<int>(count));
    int width = 0;
    // With dx, the width is the sum of one entry per code point.
    if (dx)
        for (std::size_t i = 0; i < codes.size(); ++i)
            width += dx[i];
    else
        width = Measure(font, codes);
    const UINT align = dc->m_s.m_align;
    if (align & TA_UPDATECP) {
        x = dc->m_s.m_pos.x;
        y = dc->m_s.m_pos.y;
    }
    int left = x;
    // The TA_CENTER bits include TA_RIGHT's, so centre is tested first by equality; width 40 at x
    // 100 gives left 80. Baseline and bottom are ordered the same way.
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (align & TA_RIGHT)
        left = x - width;
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - font.m_ascent;
    else if (align & TA_BOTTOM)
        top = y - (font.m_ascent + font.m_descent);
    // In OPAQUE background mode the text cell (width by ascent+descent) is painted with the
    // background colour, unless ETO_OPAQUE already filled the area. The cell is clipped to the
    // rectangle under ETO_CLIPPED.
    if (dc->m_s.m_bkMode == OPAQUE && !(options & ETO_OPAQUE)) {
        RECT cell{left, top, left + width, top + font.m_ascent + font.m_descent};
        if (options & ETO_CLIPPED && rect)
            IntersectRect(&cell, &cell, rect);
        const RECT targetCell{cell.left + vp.x, cell.top + vp.y, cell.right + vp.x,
                              cell.bottom + vp.y};
        const std::uint32_t bkRaw =
            dc->m_target->RgbToRaw(((dc->m_s.m_bk & 0xFF) << 16) | (dc->m_s.m_bk & 0xFF00) |
                                   ((dc->m_s.m_bk >> 16) & 0xFF));
        for (const RECT& clip : dc->m_effective) {
            RECT c;
            if (!IntersectRect(&c, &clip, &targetCell))
                continue;
            for (int ty = c.top; ty < c.bottom; ++ty)
                for (int tx = c.left; tx < c.right; ++tx)
                    dc->m_target->SetRaw(tx, ty, bkRaw);
        }
    }
    // The baseline is top plus ascent, converted to target coordinates.
    DrawGlyphs(*dc, font, codes, left + vp.x, top + font.m_ascent + vp.y, dx,
               (options & ETO_CLIPPED) && rect ? &targetRect : nullptr);
    if (align & TA_UPDATECP)
        dc->m_s.m_pos.x = (align & TA_RIGHT) ? x - width : x + width;
    return 1;
}

BOOL GetTextExtentPoint32W(HDC h, const WCHAR* text, int count, SIZE* size) {
    auto dc = LookupAs<CDCObj>(h);
    if (!dc || !size || count < 0 || (!text && count))
        return 0;
    std::lock_guard lock(Fonts().m_mutex);
    TRealFont& font = *FontOf(*dc);
    size->cx = Measure(font, CodePoints(text, count));
    // The height is the cell height whatever the text; empty text gives cx 0.
    size->cy = font.m_ascent + font.m_descent;
    return 1;
}

BOOL GetTextMetricsW(HDC h, TEXTMETRICW* tm) {
    auto dc = LookupAs<CDCObj>(h);
    if (!dc || !tm)
        return 0;
    std::lock_guard lock(Fonts().m_mutex);
    TRealFont& font = *FontOf(*dc);
    // Fields not assigned below stay zero.
    std::memset(tm, 0, sizeof *tm);
    tm->tmHeight = font.m_ascent + font.m_descent;
    tm->tmAscent = font.m_ascent;
    tm->tmDescent = font.m_descent;
    // Internal leading is the cell height minus the em: ascent 14 plus descent 3 with em 16 gives
    // 1.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - font.m_em);
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = font.m_avgWidth;
    tm->tmMaxCharWidth = font.m_maxWidth;
    tm->tmWeight = font.m_bold ? FW_BOLD : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x30FB;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = font.m_italic;
    tm->tmUnderlined = font.m_underline;
    tm->tmStruckOut = font.m_strike;
    tm->tmCharSet = SHIFTJIS_CHARSET;
    return 1;
}

BOOL GetCharWidth32W(HDC h, UINT first, UINT last, int* widths) {
    auto dc = LookupAs<CDCObj>(h);
    // widths must hold last-first+1 entries; the span limit keeps the loop bounded.
    if (!dc || !widths || last < first || last - first > 0x10FFFF)
        return 0;
    std::lock_guard lock(Fonts().m_mutex);
    TRealFont& font = *FontOf(*dc);
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = Glyph(font, c).m_advance;
    return 1;
}

int GetTextFaceW(HDC h, int count, WCHAR* name) {
    auto dc = LookupAs<CDCObj>(h);
    if (!dc)
        return 0;
    std::lock_guard lock(Fonts().m_mutex);
    const std::u16string& face = FontOf(*dc)->m_faceName;
    // With a null buffer the length including the terminator is returned. Otherwise at most
    // count-1 characters are copied and terminated, and the number copied is returned without the
    // terminator.
    if (!name)
        return static_cast<int>(face.size()) + 1;
    if (count <= 0)
        return 0;
    const int n = std::min<int>(count - 1, static_cast<int>(face.size()));
    std::copy_n(face.begin(), n, name);
    name[n] = 0;
    return n;
}

} // namespace plat
