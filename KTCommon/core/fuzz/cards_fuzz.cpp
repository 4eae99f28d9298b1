// libFuzzer target of the history, word-collection and user-dictionary list
// readers: every input goes through CardsFuzzEntry.h (the same entry as the
// garbage-input test). A broken invariant aborts, so the fuzzer keeps the
// input; crashes, overruns and hangs are the sanitizers' and the fuzzer's own.
#include <cstdio>
#include <cstdlib>

#include "CardsFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::string& fault : cardsfuzz::RunInput(data, size)) {
        std::fprintf(stderr, "cards_fuzz: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
