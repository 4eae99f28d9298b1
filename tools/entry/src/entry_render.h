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
    std::string from, to; // select: the press and the release point, "X,Y"
};

/// Draws the laid-out text of the dictionary file on a canvas of the window's size (the text area and a one-pixel
/// border), then takes each step, printing "STEP<TAB>RESULT<TAB>same|differs" (whether the
/// canvas equals a full redraw of the state reached); writes the last canvas to the PNG.
/// 0 done, 1 a bad step, a step drawn unlike the full redraw, the unit lost under a guarded
/// call (said once), or a file not written.
int RenderCommand(CKTProject* project, CKTCommText& text, unsigned short fileNo,
                  const TRenderOptions& o);

/// Draws the laid-out text as RenderCommand does, presses at `from`, drags to and releases
/// at `to` through the text view model and prints the copy text as UTF-8, exactly (line
/// breaks as CR LF, no newline added; nothing without a selection); writes the canvas with
/// its highlight to the PNG. 0 done, 2 a malformed point, 1 the unit lost or a file not
/// written.
int SelectCommand(CKTProject* project, CKTCommText& text, unsigned short fileNo,
                  const TRenderOptions& o);
