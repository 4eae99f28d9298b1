// libFuzzer target of the unit configuration reader: every input goes through
// ConfigFuzzEntry.h (the same entry as the garbage-input test), which feeds it
// as a plain configuration text, as the unit's scrambled "ProjUnit.bin", as a
// text scrambled at the reader's own chunk cuts, as ASCII text widened to
// UTF-16, and as the card container "AllCard.dat", and then reads the card,
// the mini-menu, both dictionary lists, every dictionary section with its
// search configuration, and the clean-list rules. A broken check aborts, so
// the fuzzer keeps the input; crashes, overruns and hangs are the sanitizers'
// and the fuzzer's own findings.
#include <cstdio>
#include <cstdlib>

#include "ConfigFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cfgfuzz::TRunReport report = cfgfuzz::RunConfigInput(data, size);
    if (!report.faults.empty()) {
        for (const std::string& fault : report.faults) std::fprintf(stderr, "config_fuzz: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
