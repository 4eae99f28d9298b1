// libFuzzer entry of the example, inflection, kanji-pick and kanji phrase
// index readers and the idiom search: the first byte picks the words and
// entries, the rest is served as an index container and as the system's
// multi-index file (ExampleIndexFuzzEntry.h); a word past its room aborts.
#include "ExampleIndexFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ExampleIndexFuzzOne(data, size);
    return 0;
}
