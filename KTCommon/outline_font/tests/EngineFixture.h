// An engine context over a font built in memory by the outline font builder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KTCommon/FontEngine.h"
#include "tools/OutlineFontBuilder.h"

namespace enginetest {

/// The faces of a font description in the outline font tool's text form.
inline std::vector<tools::TFaceSpec> ParseFaces(const std::string& text) {
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    EXPECT_TRUE(tools::ParseOutlineDescription(text, &faces, &error)) << error;
    return faces;
}

struct TEngine {
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> pool;
    std::unique_ptr<TFontEngine> engine = std::make_unique<TFontEngine>();
    int result = 0;

    explicit TEngine(std::vector<std::uint8_t> bytes, std::uint32_t poolSize = 0x40000)
        : image(std::move(bytes)), pool(poolSize, 0) {
        engine->pool = pool.data();
        engine->poolSize = poolSize;
        engine->readMode = 0;
        engine->userData = image.data();
        engine->imageSize = std::uint32_t(image.size());
        result = OpenFontEngine(engine.get());
    }
    TFontEngine* operator->() { return engine.get(); }
    TFontEngine* get() { return engine.get(); }
};

/// A face with a few glyph records, metrics and a segment map.
inline tools::TFaceSpec SimpleFace(std::uint16_t id = 0) {
    tools::TFaceSpec f;
    f.faceId = id;
    for (int i = 0; i < 100; ++i)
        f.glyphs.push_back(std::vector<tools::TComponentRef>{{std::uint32_t(300 + i), 8, 8}});
    f.glyphs[50] = std::nullopt;
    f.charMap = tools::SegmentCharMap({{0x41, 1}, {0x42, 2}, {0x43, 50}, {0x3042, 99}});
    return f;
}

inline std::vector<std::uint8_t> Build(const std::vector<tools::TFaceSpec>& faces) {
    return tools::BuildOutlineFont(faces);
}

} // namespace enginetest
