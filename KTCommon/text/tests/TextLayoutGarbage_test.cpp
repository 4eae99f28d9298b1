// The entry layout over garbage lines: the fuzz target's entry run on
// generated inputs (references and pictures cut short, lines longer than a
// node, windows of no width or height, glyphs of no width). Under the
// sanitizer build this checks that no input reads or writes outside a node.
#include "TextLayoutFuzzEntry.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(TextLayoutGarbage, GeneratedLinesLayOutWithoutFault) {
    std::mt19937 random(2024);
    for (int run = 0; run < 400; ++run) {
        std::vector<std::uint8_t> bytes(16 + random() % 1300);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        layoutfuzz::TextLayoutFuzzOne(bytes.data(), bytes.size());
    }
}

TEST(TextLayoutGarbage, EdgeInputs) {
    // A jump end code as the last code (its address cut off), a 600-code line, a window of
    // no width and no height, a picture of the largest size on the first line.
    std::vector<std::uint8_t> bytes(16 + 1200, 0x41);
    bytes[9] = 0;   // width 0
    bytes[10] = 0;  // height 0
    bytes[7] = bytes[8] = 255;
    bytes[1214] = 0x55;
    bytes[1215] = 0xFF;
    layoutfuzz::TextLayoutFuzzOne(bytes.data(), bytes.size());
    bytes[9] = 60;
    bytes[10] = 250;
    bytes[0] = 0x01; // change lines
    bytes[3] = 0x04; // centred
    layoutfuzz::TextLayoutFuzzOne(bytes.data(), bytes.size());
}

} // namespace
