// The bars' pictures, drawn at start-up so that no binary picture is kept in
// the sources: each button's four looks (normal, hover, pressed, disabled)
// and its mask from a short label in IPA Gothic, the bar background 206, and
// the SD-card mark 140. Each becomes a bitmap resource under the number the
// button tables name.
#pragma once

#include "desktop/Buttons.h"

namespace desk {

/// The main bar's command buttons (66 x 62) and mode buttons (24 high), in table order.
extern const TButtonRow kCommandButtons[13];
extern const TButtonRow kModeButtons[7];
/// The mini bar's buttons (35 x 35), in table order.
extern const TButtonRow kSimpleButtons[4];

/// Draws and registers every picture (once, from RegisterResources).
void RegisterButtonArt();

} // namespace desk
