// Colour marks in entry and list text: measured, parsed and applied by the
// text view, the selection, the entry layout and the result list.
//
// Display-code form: 0xFF66 and 4 hex-digit display codes (148-163 for 0-F),
// a project colour index (0-8 the user's colours, 0x1001-0x1008 fixed ones).
// Unicode form: 0xE066 followed by 8 ASCII hex digits AARRGGBB (an alpha other
// than 0 and 255 blends the colour with the background), or by 'T', a colour
// name and '#'. 0xFF67 / 0xE067 end the span.
#pragma once

#include "platform/types.h"

class CCanvas;

/// Number of codes in the colour mark at p: display form 5, Unicode form 9 or the 'T' form
/// up to and including its '#'; 0 when p holds no mark. A mark cut short by the text's
/// terminating 0 counts only the codes before it.
DWORD GetColorMarkLen(const WORD* p, int unicode);
/// Parses the mark at p (p at the mark code); display form: the colour index, where 0x1002
/// also sets the canvas background to 0xFF5000; Unicode form: the COLORREF.
int ApplyColorMark(CCanvas* canvas, const WORD* p, int unicode);
/// The value of the codes after a mark code (p past it): colour index or COLORREF; 0 for a
/// malformed mark.
int ParseColorMark(CCanvas* canvas, const WORD* p, int unicode);
/// COLORREF of a key "=name;" from the 15 named colours; 0 (black) when not found.
COLORREF LookupColorName(const char* key);
