// libFuzzer entry of the entry layout over one line of outside codes
// (TextLayoutFuzzEntry.h).
#include "TextLayoutFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    layoutfuzz::TextLayoutFuzzOne(data, size);
    return 0;
}
