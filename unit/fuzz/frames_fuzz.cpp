// libFuzzer target: feeds arbitrary bytes as the request frames of one
// connection to the unit's frame parser, over a small served folder.
#include "unit/UnitCore.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

unit::CUnitCore& Core() {
    static unit::CUnitCore* core = [] {
        // Under $TMPDIR: the smoke run points it into its scratch folder, which it removes.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/vardelin-unit-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        const std::string root = pattern;
        mkdir((root + "/e-dict").c_str(), 0755);
        if (FILE* f = fopen((root + "/e-dict/a.txt").c_str(), "wb")) {
            fputs("hello unit", f);
            fclose(f);
        }
        unit::TUnitOptions o;
        o.root = root;
        auto* c = new unit::CUnitCore(o);
        std::string error;
        if (!c->Init(error))
            std::abort();
        return c;
    }();
    return *core;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    unit::FeedFrames(Core(), data, size);
    return 0;
}
