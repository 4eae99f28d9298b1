// The translation service the translation button registers the unit with:
// its host (a constant of the program, not a setting), its port, the request
// path and the page opened afterwards. Only tests point the request elsewhere
// (TranslateServiceTest.h), to a local server with a certificate of their own.
#pragma once

#include <string>

namespace desk {

/// Host name of the translation service.
inline constexpr char kTranslateServiceHost[] = "termid.vardelin.net";
inline constexpr int kTranslateServicePort = 443;
/// Whole exchange (connect, handshake, write, read) in milliseconds.
inline constexpr int kTranslateDeadlineMs = 20000;

struct TTranslateService {
    std::string host = kTranslateServiceHost;
    int port = kTranslateServicePort;
    /// Empty: the system's trust store; else a PEM file of the only trusted certificates.
    std::string trustFile;
    int deadlineMs = kTranslateDeadlineMs;
};

/// The service the request goes to.
const TTranslateService& TranslateService();

} // namespace desk
