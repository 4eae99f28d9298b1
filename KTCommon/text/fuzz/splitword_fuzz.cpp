// libFuzzer entry of the word splitter (SplitWordFuzzEntry.h).
#include "SplitWordFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SplitWordFuzzOne(data, size);
    return 0;
}
