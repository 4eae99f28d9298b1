// Opening a font file with FreeType, shared by the font tools (header only, part of
// `vardelincli`; the including target links FreeType): the file passes the shared
// input check first (a regular file within kMaxFontFileBytes, so a fifo never blocks
// and a folder is no font), and FreeType's refusal is told apart: not a font at all,
// or not readable.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>

#include "cli/FileIo.h"

namespace tools::files {

/// Largest font file the font tools read (64 MiB).
inline constexpr std::uint64_t kMaxFontFileBytes = 64 * kMiB;

/// Opens face 0 of a font file; false with "PATH: reason" in `error`.
inline bool OpenFontFace(FT_Library library, const std::string& path, FT_Face* face,
                         std::string* error) {
    std::string why;
    if (!CheckInputFile(path, kMaxFontFileBytes, why)) {
        *error = path + ": " + why;
        return false;
    }
    const FT_Error code = FT_New_Face(library, path.c_str(), 0, face);
    if (code == 0)
        return true;
    if (code == FT_Err_Unknown_File_Format || code == FT_Err_Invalid_File_Format)
        *error = path + ": is not a TrueType or OpenType font";
    else if (code == FT_Err_Cannot_Open_Resource)
        *error = path + ": cannot be read";
    else
        *error = path + ": is not a font FreeType can read (FreeType error " +
                 std::to_string(code) + ")";
    return false;
}

} // namespace tools::files
