// libFuzzer entry of the custom dictionaries' walks (WalkFuzzEntry.h) over the fixture
// unit's rules.
#include "FixtureSources.h"
#include "WalkFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    walkfuzz::WalkFuzzOne(customdicttest::kRules, data, size);
    return 0;
}
