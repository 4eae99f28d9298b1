// libFuzzer target of the bitmap font archive reader (package heads, index
// tables, faces, font heads and the four decoders).
#include "FontArchiveFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzFontArchiveInput(data, size);
    return 0;
}
