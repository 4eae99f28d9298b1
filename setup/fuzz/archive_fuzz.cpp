// libFuzzer target of the installer archive reader: checks, directory and
// extraction over arbitrary archive bytes.
#include "ArchiveFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    archfuzz::RunArchiveInput(data, size);
    return 0;
}
