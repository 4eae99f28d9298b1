// libFuzzer target of the outline font wrapper (CFontLibMbf) as the program
// drives it, over fonts that carry the per-size and per-glyph tables.
//   ./outline_lib_fuzz -max_total_time=600 KTCommon/outline_font/fuzz/lib_corpus
#include "FontLibFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFontLib(data, size);
    return 0;
}
