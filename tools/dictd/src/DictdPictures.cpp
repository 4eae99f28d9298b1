// The demo's drawn pictures (see tools/DictdPictures.h).
//
// Shapes are drawn into an RGB raster by testing each pixel's centre against
// the shape (a disc, a square, a triangle, a five-pointed star), with the
// shape's colour shaded by the distance from its centre so that the JPEG
// carries gradients and the GIF a small palette. JPEG goes through
// libjpeg-turbo's memory destination; GIF through giflib's write callback
// into a byte vector, its palette holding the raster's distinct colours
// (the shading is quantised to 16 levels, so at most 32 colours).
#include "tools/DictdPictures.h"

#include "cli/FileIo.h"

#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>

namespace tools::dictd {

namespace {

struct TRgb {
    std::uint8_t r, g, b;
    bool operator<(const TRgb& o) const {
        // Packing the channels into one 24-bit number orders colours by red, then green, then
        // blue, and makes equal triples one map key.
        return (r << 16 | g << 8 | b) < (o.r << 16 | o.g << 8 | o.b);
    }
};

constexpr double kPi = 3.14159265358979323846;

/// Whether the point (x, y), in units of the picture (-1 to 1), lies inside the shape.
bool Inside(const std::string& shape, double x, double y) {
    if (shape == "circle")
        return x * x + y * y <= 0.8 * 0.8;
    if (shape == "square")
        return std::fabs(x) <= 0.7 && std::fabs(y) <= 0.7;
    // Raster rows grow downwards, so y = -0.8 is the top: the half-width grows from 0 there to
    // 0.85 at the base y = 0.7.
    if (shape == "triangle") // apex up, base at y = 0.7
        return y <= 0.7 && y >= -0.8 && std::fabs(x) <= (y + 0.8) * 0.85 / 1.5;
    // A star: inside when the radius is below the outline at the point's angle.
    const double r = std::sqrt(x * x + y * y);
    // Any name other than the three above is drawn as a star. The angle is measured from straight
    // up, then reduced to one of five 72-degree sectors and shifted to run from minus to plus half
    // a sector.
    double a = std::atan2(x, -y);
    const double sector = 2 * kPi / 5;
    a = std::fmod(a + 2 * kPi, sector) - sector / 2;
    const double outer = 0.85, inner = 0.35;
    // The outline between an outer point (angle 0) and an inner one (angle sector / 2).
    const double t = std::fabs(a) / (sector / 2);
    // The outline is a straight chord from the outer point (radius 0.85, t = 0) to the inner one
    // (radius 0.35 at half a sector, t = 1); edge is the radius of the point a fraction t along
    // it.
    const double px = outer + (inner * std::cos(sector / 2) - outer) * t;
    const double py = inner * std::sin(sector / 2) * t;
    const double edge = std::sqrt(px * px + py * py);
    return r <= edge;
}

TRgb ColourOf(const std::string& shape) {
    if (shape == "circle")
        return {40, 90, 200};
    if (shape == "square")
        return {200, 60, 40};
    if (shape == "triangle")
        return {30, 150, 60};
    // Names other than the three above take this colour, matching the star that Inside draws for
    // them.
    return {230, 170, 20};
}

std::vector<TRgb> Raster(const std::string& shape, int size) {
    std::vector<TRgb> px(static_cast<std::size_t>(size) * size, TRgb{255, 255, 255});
    const TRgb c = ColourOf(shape);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pixel centres map onto -1 to 1; with size 96, x = 0 gives u = 0.5 / 96 * 2 - 1,
            // about -0.99.
            const double u = (x + 0.5) / size * 2 - 1, v = (y + 0.5) / size * 2 - 1;
            if (!Inside(shape, u, v))
                continue;
            // 16 shading levels, lighter towards the upper left.
            const int level = static_cast<int>(std::lround(std::clamp(
                (u + v + 2) / 4 * 15, 0.0, 15.0)));
            auto shade = [&](std::uint8_t k) {
                // Level 15 (lower right) keeps the full colour and level 0 mixes halfway to white;
                // e.g. the circle's red 40 at level 0 becomes 40 + 215 * 15 / 30 = 147. A raster
                // thus holds white plus at most 16 shades.
                return static_cast<std::uint8_t>(k + (255 - k) * (15 - level) / 30);
            };
            px[static_cast<std::size_t>(y) * size + x] = {shade(c.r), shade(c.g), shade(c.b)};
        }
    return px;
}

std::vector<std::uint8_t> EncodeJpeg(const std::vector<TRgb>& px, int size) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // libjpeg allocates the output buffer; memSize is final only after jpeg_finish_compress, so
    // the copy comes after it, and the buffer is freed once copied.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = static_cast<JDIMENSION>(size);
    cinfo.image_height = static_cast<JDIMENSION>(size);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(size) * 3);
    // next_scanline advances with each written row, so it drives the loop and picks the source
    // row.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < size; ++x) {
            const TRgb& p = px[static_cast<std::size_t>(cinfo.next_scanline) * size + x];
            row[3 * x] = p.r;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

// Output callback for EGifOpen: appends the bytes to the vector passed as user data and reports
// all of them written.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

std::vector<std::uint8_t> EncodeGif(const std::vector<TRgb>& px, int size) {
    std::map<TRgb, int> index;
    for (const TRgb& p : px)
        index.emplace(p, 0);
    // Indices follow the map's colour order; more than 256 colours cannot fit a GIF palette and
    // give an empty result.
    if (index.size() > 256)
        return {};
    int n = 0;
    std::vector<GifColorType> colours;
    for (auto& [rgb, i] : index) {
        i = n++;
        colours.push_back({rgb.r, rgb.g, rgb.b});
    }
    int bits = 1;
    // bits is the smallest depth, at least 1, with 2^bits at least n; 17 colours give 5 bits and a
    // 32-entry palette, padded with black.
    while ((1 << bits) < n)
        ++bits;
    colours.resize(std::size_t(1) << bits, GifColorType{0, 0, 0});
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (!gif)
        return {};
    ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
    // Each step runs only if the ones before succeeded; the image has no local palette and is not
    // interlaced.
    bool ok = map && EGifPutScreenDesc(gif, size, size, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, size, size, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<std::size_t>(size));
    for (int y = 0; ok && y < size; ++y) {
        for (int x = 0; x < size; ++x)
            line[x] = static_cast<GifPixelType>(index[px[static_cast<std::size_t>(y) * size + x]]);
        ok = EGifPutLine(gif, line.data(), size) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The map and the handle are released on every path once EGifOpen succeeds; an empty vector
    // reports any failure, including one while closing, which writes the trailer.
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        return {};
    return out;
}

constexpr int kSmallSize = 96;
// The large pictures are three times the small ones across.
constexpr int kLargeSize = 288;

} // namespace

std::vector<TDrawnPicture> DemoPictures() {
    // Four demo shapes with their picture numbers; the flag picks GIF for the triangle and the
    // star, JPEG for the others.
    return {{"circle", 1, false}, {"square", 2, false}, {"triangle", 3, true}, {"star", 4, true}};
}

// A one-bit picture: rows are padded to whole bytes and the leftmost pixel is the high bit, so
// size 10 gives 2 bytes a row and x = 9 sets 0x40 in the second byte. size is clamped to 1 to
// 0xFFFF to fit the 16-bit width.
dictbuild::TSourcePicture DrawInlinePicture(const std::string& shape, int size) {
    dictbuild::TSourcePicture picture;
    size = std::clamp(size, 1, 0xFFFF);
    picture.wWidth = picture.wHeight = static_cast<std::uint16_t>(size);
    const std::size_t rowBytes = (static_cast<std::size_t>(size) + 7) / 8;
    picture.rows.assign(rowBytes * static_cast<std::size_t>(size), 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double px = (2.0 * x + 1) / size - 1, py = (2.0 * y + 1) / size - 1;
            if (Inside(shape, px, py))
                picture.rows[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    return picture;
}

std::vector<std::uint8_t> DrawPicture(const TDrawnPicture& picture, int size) {
    const std::vector<TRgb> px = Raster(picture.word, size);
    // An empty result means the chosen encoder failed.
    return picture.gif ? EncodeGif(px, size) : EncodeJpeg(px, size);
}

// Writes both sizes of every demo picture into folder, then pictures.desc with every small line
// before the large ones, and records each word's number in words. The first failure stops with a
// message in error, leaving files and words written before it in place.
bool WriteDemoPictures(const std::string& folder, std::map<std::string, std::uint32_t>& words,
                       std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    std::string small = "widths 4 6 4\n", large;
    for (const TDrawnPicture& p : DemoPictures()) {
        const char* ext = p.gif ? ".gif" : ".jpg";
        for (const int size : {kSmallSize, kLargeSize}) {
            const std::vector<std::uint8_t> bytes = DrawPicture(p, size);
            const std::string name = p.word + "-" + std::to_string(size) + ext;
            if (bytes.empty()) {
                error = name + ": the encoder failed";
                return false;
            }
            if (!files::WriteOutputFile(folder + "/" + name, bytes.data(), bytes.size(), error)) {
                error = folder + "/" + name + ": " + error;
                return false;
            }
            std::string& set = size == kSmallSize ? small : large;
            // The description's numbers are hexadecimal.
            char line[96];
            // E.g. picture 3 at 288 pixels gives "large 3 120 120 " before its file name.
            std::snprintf(line, sizeof line, "%s %X %X %X ", size == kSmallSize ? "small" : "large",
                          p.number, size, size);
            set += line + name + "\n";
        }
        words[p.word] = p.number;
    }
    const std::string desc = small + large;
    if (!files::WriteOutputFile(folder + "/pictures.desc", desc.data(), desc.size(), error)) {
        error = folder + "/pictures.desc: " + error;
        return false;
    }
    return true;
}

} // namespace tools::dictd
