// libFuzzer target for the screen dump reader (desktop/TestDump.h) that
// vardelin-dumpview uses: any bytes as a dump file, every frame unpacked.
#include "desktop/TestDump.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    desk::dump::TDumpFile dump;
    dump.m_data.assign(data, data + size);
    std::string error;
    if (!dump.Parse(error))
        return 0;
    std::vector<std::uint8_t> pixels;
    for (std::size_t i = 0; i < dump.m_records.size(); ++i)
        dump.Frame(i, pixels);
    return 0;
}
