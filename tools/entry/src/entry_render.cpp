// vardelin-entry render: binds the laid-out entry to a text view model, draws it in the
// project's colours, takes the scroll and font steps through the model's own operations
// (line scrolls move the canvas rows and draw only the exposed line) and checks after each
// step that the canvas equals a full redraw of the same state.
#include "entry_render.h"

#include "entry_list.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTText.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/ProjectSeams.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kName = "vardelin-entry";

std::unique_ptr<CCanvas> Canvas(CKTProject* project, const TRenderOptions& o) {
    auto c = std::make_unique<CCanvas>();
    if (c->Create(static_cast<int>(o.width) + 2, static_cast<int>(o.height) + 2, 7) != 1)
        return nullptr;
    c->SetBkColor(project->GetColor(0));
    c->SetCurrColor(project->GetColor(1));
    c->ClearScreen();
    return c;
}

bool Same(CCanvas& a, CCanvas& b) {
    for (int y = 0; y < a.GetCanvasHeight(); ++y)
        for (int x = 0; x < a.GetCanvasWidth(); ++x)
            if (a.GetLCD()->GetPixel(x, y) != b.GetLCD()->GetPixel(x, y))
                return false;
    return true;
}

} // namespace

int RenderCommand(CKTProject* project, CKTCommText& text, unsigned short fileNo,
                  const TRenderOptions& o) {
    std::unique_ptr<CKTTextViewDataMng, void (*)(CKTTextViewDataMng*)> model(
        KTNewTextViewDataMngObject(project), KTDeleteTextViewDataMng);
    auto canvas = Canvas(project, o);
    if (!model || !canvas) {
        std::fprintf(stderr, "%s: no memory for the view\n", kName);
        return 1;
    }
    model->BindText(&text, fileNo, project->IsUnicodeFileNo(fileNo));
    model->UpdateText(canvas.get());
    int status = 0;
    for (const std::string& step : o.steps) {
        int result = 0;
        if (step == "down")
            result = model->TextScrollUp(canvas.get());
        else if (step == "up")
            result = model->TextScrollDn(canvas.get());
        else if (step == "pagedown")
            result = model->TextScrollPageDown(canvas.get());
        else if (step == "pageup")
            result = model->TextScrollPageUp(canvas.get());
        else if (step.rfind("font=", 0) == 0 && step.size() == 6 && step[5] >= '0' &&
                 step[5] <= '5') {
            text.RequestTextGeometry(static_cast<WORD>(o.width), static_cast<WORD>(o.height),
                                     static_cast<DWORD>(step[5] - '0'));
            result = model->TextFontSwitch(canvas.get());
        } else {
            std::fprintf(stderr, "%s: unknown step \"%s\" (down, up, pagedown, pageup, font=N)\n",
                         kName, step.c_str());
            return 1;
        }
        auto full = Canvas(project, o);
        if (!full)
            return 1;
        model->UpdateText(full.get());
        const bool same = Same(*canvas, *full);
        std::printf("%s\t%d\t%s\n", step.c_str(), result, same ? "same" : "differs");
        if (!same)
            status = 1;
    }
    // A unit lost under a guarded call: the view answered its fixed values and went on.
    if (project->GetSoftExceptionState() == 1) {
        std::fprintf(stderr, "%s: the unit was lost while drawing\n", kName);
        return 1;
    }
    if (!o.png.empty() && !WritePng(o.png, *canvas)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kName, o.png.c_str());
        return 1;
    }
    return status;
}
