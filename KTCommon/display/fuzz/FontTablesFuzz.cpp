// libFuzzer target of the glyph server's table readers: code types, extended
// attributes, replacement strings, external characters and external images.
#include "FontTablesFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFontTablesInput(data, size);
    return 0;
}
