// Fuzz target of the settings file reader: any bytes are either a bad file
// (nothing taken) or a file whose values all lie in their ranges and that
// writes back to the same bytes after clamping.
#include "desktop/Settings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    desk::TSettingsData d;
    if (!desk::DecodeSettings(data, size, 100, d))
        return 0;
    if (d.fontSize < 1 || d.fontSize > 4 || d.mainHistory.size() > 100 ||
        d.miniHistory.size() > 100)
        std::abort();
    const std::vector<BYTE> again = desk::EncodeSettings(d);
    desk::TSettingsData back;
    if (!desk::DecodeSettings(again.data(), again.size(), 100, back) || !(back == d))
        std::abort();
    return 0;
}
