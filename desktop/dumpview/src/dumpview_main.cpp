// vardelin-dumpview: the viewer of the automatic test's screen dumps. Prints
// what the dump holds (size, frames on file and the header's count, build
// text) and writes chosen frames as 8-bit gray PNG files named frame-NNNN.png
// (numbered from 1, as the script's lines ran).
#include "desktop/TestDump.h"
#include "cli/Cli.h"
#include "cli/FileIo.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kName = "vardelin-dumpview";
/// Dump files are read whole; a long script's dump stays far below this.
constexpr std::uint64_t kMaxDumpBytes = 1024 * tools::files::kMiB;

/// The frame as an 8-bit gray PNG file in memory; false when libpng fails.
bool EncodePng(int width, int height, const std::vector<std::uint8_t>& pixels,
               std::vector<std::uint8_t>& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t n) {
                auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
                bytes->insert(bytes->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, pixels.data() +
                                   static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app("Reads a screen dump written by the desktop program's automatic test mode "
                         "(vardelin -T:SCRIPT) and writes its frames as gray PNG files "
                         "DIR/frame-0001.png, ... (one per script line as it ran).",
                         kName);
    tools::cli::AddVersion(app);
    app.Footer(tools::files::InputLimitHelp(kMaxDumpBytes));
    std::string dumpPath, pngDir, frames;
    bool info = false;
    app.Option("DUMP", dumpPath, "The dump file (SCRIPT.bin)").Required();
    app.Flag("--info", info, "Print the dump's size, frame counts and build text");
    app.Option("--png-dir", pngDir, "Write the frames as PNG files into this folder");
    app.Option("--frames", frames, "Only frames A-B (1-based, inclusive; A alone for one)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    std::size_t first = 1, last = static_cast<std::size_t>(-1);
    if (!frames.empty()) {
        unsigned long a = 0, b = 0;
        char dash = 0, extra = 0;
        const int n = std::sscanf(frames.c_str(), "%lu%c%lu%c", &a, &dash, &b, &extra);
        if (!((n == 1) || (n == 3 && dash == '-')) || a == 0 || (n == 3 && b < a))
            return tools::cli::UsageError(app,
                                          "--frames: " + frames + " is not A-B with 1 <= A <= B");
        first = a;
        last = n == 3 ? b : a;
    }
    desk::dump::TDumpFile dump;
    if (!tools::files::ReadInputOrSay(kName, dumpPath, kMaxDumpBytes, dump.m_data))
        return tools::files::kFileError;
    if (std::string error; !dump.Parse(error))
        return tools::files::FileError(kName, dumpPath, error);
    // Frames asked for that the dump does not hold are a mistake, not an empty folder.
    if (!pngDir.empty() && !frames.empty() && first > dump.m_records.size())
        return tools::files::FileError(
            kName, dumpPath,
            "--frames " + frames + ": the dump holds only " +
                tools::cli::Count(dump.m_records.size(), "frame", "frames"));
    // The folder is made before anything is printed, so a place that cannot take it ends the
    // run with the system's reason first.
    if (!pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pngDir, ec);
        if (ec)
            return tools::files::FileError(kName, pngDir, ec.message());
        if (!std::filesystem::is_directory(pngDir, ec))
            return tools::files::FileError(kName, pngDir, std::strerror(ENOTDIR));
    }
    // A damaged tail (a dump cut short) leaves the whole frames before it to show.
    if (!dump.m_strDamage.empty())
        std::fprintf(stderr, "%s: %s: the frames stop after frame %zu: %s\n", kName,
                     dumpPath.c_str(), dump.m_records.size(), dump.m_strDamage.c_str());
    const int status = dump.m_strDamage.empty() ? 0 : 1;
    const auto& h = dump.m_header;
    if (info || pngDir.empty()) {
        std::printf("%s: %s: %u x %u pixels, %s, build %s\n", kName, dumpPath.c_str(), h.m_nWidth,
                    h.m_nHeight,
                    tools::cli::Count(dump.m_records.size(), "frame", "frames").c_str(),
                    h.m_strBuildText.c_str());
        // The recorder writes the count into the header only when a file reaches its size
        // limit and the next file starts; the file a run ends in keeps the 0 it began with.
        if (h.m_nFrameCount == 0)
            std::printf("%s: the header's frame count is 0, as in the last file of every run: "
                        "the recorder writes the count only when a file is full and it goes on "
                        "in the next\n",
                        kName);
        else
            std::printf("%s: the header's frame count is %u: the recorder filled this file and "
                        "went on in the next\n",
                        kName, h.m_nFrameCount);
    }
    if (pngDir.empty())
        return status;
    std::vector<std::uint8_t> pixels;
    std::size_t written = 0;
    for (std::size_t i = first - 1; i < dump.m_records.size() && i < last; ++i) {
        if (!dump.Frame(i, pixels)) {
            std::fprintf(stderr, "%s: %s: frame %zu does not fill %u x %u pixels\n", kName,
                         dumpPath.c_str(), i + 1, h.m_nWidth, h.m_nHeight);
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04zu.png", i + 1);
        const std::string path = (std::filesystem::path(pngDir) / name).string();
        std::vector<std::uint8_t> png;
        if (!EncodePng(h.m_nWidth, h.m_nHeight, pixels, png))
            return tools::files::FileError(kName, path, "the PNG encoder failed");
        if (!tools::files::WriteOutputOrSay(kName, path, png.data(), png.size()))
            return tools::files::kFileError;
        ++written;
    }
    std::printf("%s: %s written to %s\n", kName,
                tools::cli::Count(written, "frame", "frames").c_str(), pngDir.c_str());
    return status;
}
