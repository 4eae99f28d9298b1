// libFuzzer target of the outline font reader: the face parse, selection,
// code mapping and metrics over arbitrary font files; the same bytes as a
// stroke program and as the strokes of a part drawn directly.
//   ./outline_font_fuzz -max_total_time=180 KTCommon/outline_font/fuzz/corpus
#include "OutlineFuzzEntry.h"
#include "StrokeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzOutlineFont(data, size);
    FuzzStrokeProgram(data, size);
    return 0;
}
