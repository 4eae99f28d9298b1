// libFuzzer entry of the index container and headword index readers: the
// first byte picks the input language, the rest is served as an index
// container and read by every index reader (HeadwordIndexFuzzEntry.h); a
// rebuilt word past its room aborts.
#include "HeadwordIndexFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HeadwordIndexFuzzOne(data, size);
    return 0;
}
