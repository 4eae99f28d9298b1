// libFuzzer target for the automatic test's script reader: any bytes are read
// as a script (UTF-16 or code page 932), every line parsed, and every command's
// messages asked for, with no window behind them (the headless back-end answers
// the syntax-error boxes).
#include "desktop/AutoTest.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    desk::CTestScript script;
    script.OpenBytes(std::string(reinterpret_cast<const char*>(data), size));
    // A loop of 100000 passes over many lines would take long: a bound on the commands.
    for (int n = 0; n < 20000; ++n) {
        std::unique_ptr<desk::CTestCommand> command(script.NextCommand());
        if (!command)
            break;
        desk::TTestMessage msg;
        for (int step = 0; step < 200000 && command->GetMessage(msg, step); ++step) {
        }
    }
    return 0;
}
