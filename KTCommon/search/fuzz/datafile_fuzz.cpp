// libFuzzer entry of the dictionary data file readers: each input is served
// as a data file and read by every reader of CDataMng and CKTDecodeDict
// (DataFileFuzzEntry.h); a broken check aborts.
#include "DataFileFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string finding = datafuzz::RunDataFileInput(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "data file reader: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
