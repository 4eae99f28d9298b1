// The engine's message boxes, through the platform layer (the back-end shows them;
// the headless one answers with the default button and logs them).
#include "KTCommon/KTMessageBox.h"

#include "platform/clipboard.h"
#include "platform/utf.h"

#include <string>

int KTMessageBox(const WCHAR* text, UINT type) {
    return plat::MessageBoxW(nullptr, text ? text : u"", u"VARDELIN", type);
}

int KTMessageBox(const char* text, UINT type) {
    const std::u16string wide = plat::Utf8ToUtf16(text ? text : "");
    return KTMessageBox(wide.c_str(), type);
}
