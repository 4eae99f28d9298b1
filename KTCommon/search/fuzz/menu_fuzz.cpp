// libFuzzer entry of the menu reader and the menu search: the first byte picks
// the input language, the rest is served as a dictionary data file whose menus
// are searched (MenuFuzzEntry.h).
#include "MenuFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MenuFuzzOne(data, size);
    return 0;
}
