// The translation button's request: the unit's device ID sent in one HTTPS
// POST to the translation service, whose answer (a code) becomes part of the
// service's page address opened in the browser. Any failure opens the page
// with the code "ERR".
#pragma once

#include <string>

namespace desk {

/// Form body room in bytes (with its zero), reply room, code and page address room in units.
inline constexpr std::size_t kTranslateBodyBytes = 64, kTranslateReplyBytes = 1024,
                             kTranslateCodeUnits = 128, kTranslatePageUnits = 128;

/// The request text for a device ID; false (nothing to send) when the ID has a
/// unit above 0xFF or its escaped form does not fit the form body.
bool BuildTranslateRequest(const std::u16string& deviceId, std::string& request);
/// The code in a reply: the body after the first blank line, up to the first
/// byte that is not a letter, digit, '.', '_' or '-', at most 127 bytes;
/// "ERR" when there is no blank line or no such byte.
std::u16string TranslateCode(const char* reply);
/// "https://" host "/vdln/termcd.php?termcd=" code, the code cut so that it fits 127 units.
std::u16string TranslatePageAddress(const std::string& host, const std::u16string& code);
/// Sends the request for the device ID; the code of the reply ("ERR" on any failure).
std::u16string RequestTranslateCode(const std::u16string& deviceId);

} // namespace desk
