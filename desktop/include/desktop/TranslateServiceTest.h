// For tests only: points the translation request at a local server.
#pragma once

#include "desktop/TranslateService.h"

namespace desk::test {

void SetTranslateService(const TTranslateService& service);
/// Back to the program's own service.
void ResetTranslateService();

} // namespace desk::test
