// libFuzzer target of the Unicode font reader (CUCFontDisplay).
#include "UCFontFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzUCFontInput(data, size);
    return 0;
}
