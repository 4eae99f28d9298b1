// The engine's own message boxes (a missing card catalogue, a card or dictionary
// library that cannot be found, a failed page read): shown through the platform
// layer's MessageBoxW without an owner, with the caption "VARDELIN".
#pragma once

#include "platform/types.h"

/// Shows a box with the zero-ended text and the MB_ button and icon flags; the button's ID.
int KTMessageBox(const WCHAR* text, UINT type);
/// The same for a UTF-8 text.
int KTMessageBox(const char* text, UINT type);
