// The `render` subcommand of vardelin-entry: a laid-out entry drawn by the text view model.
#pragma once

#include <string>
#include <vector>

class CKTProject;
class CKTCommText;

struct TRenderOptions {
    std::string png;
    std::vector<std::string> steps; // down, up, pagedown, pageup, font=N
    unsigned width = 240;
    unsigned height = 400;
};

/// Draws the laid-out text of the dictionary file on a canvas of the window's size (the text area and a one-pixel
/// border), then takes each step, printing "STEP<TAB>RESULT<TAB>same|differs" (whether the
/// canvas equals a full redraw of the state reached); writes the last canvas to the PNG.
/// 0 done, 1 a bad step, a step drawn unlike the full redraw, the unit lost under a guarded
/// call (said once), or a file not written.
int RenderCommand(CKTProject* project, CKTCommText& text, unsigned short fileNo,
                  const TRenderOptions& o);
