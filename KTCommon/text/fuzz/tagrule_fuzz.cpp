// libFuzzer entry of the mark-up rule item reader (TagRuleFuzzEntry.h).
#include "TagRuleFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TagRuleFuzzOne(data, size);
    return 0;
}
