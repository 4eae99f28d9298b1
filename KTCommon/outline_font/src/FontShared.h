// Small pieces the outline font sources share: the glyph style bits, the error of a face with no
// outline table, and the engine's component area seen as glyph components.
#pragma once

#include "KTCommon/FontEngine.h"
#include "KTCommon/FontGlyph.h"

#include <cstdint>

namespace ofont {

inline constexpr std::uint32_t kStyleOblique = 1, kStyleBold = 2, kStyleOutline = 4,
                               kStyleShadow = 8;
inline constexpr int kErrNoOutlineTable = -37;

inline TGlyphComponent* Components(TFontEngine* e) {
    return reinterpret_cast<TGlyphComponent*>(e->components);
}

} // namespace ofont
