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
#include "platform/utf.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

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

/// A point "X,Y" as the view takes it (x low, y high); false when malformed.
bool ParsePoint(const std::string& text, unsigned long* point) {
    unsigned x = 0, y = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u,%u%c", &x, &y, &tail) != 2 || x > 0xFFFF || y > 0xFFFF)
        return false;
    *point = x | (static_cast<unsigned long>(y) << 16);
    return true;
}

using TModel = std::unique_ptr<CKTTextViewDataMng, void (*)(CKTTextViewDataMng*)>;

/// The model bound to the text and the canvas with its first drawing; null models on
/// failure (said).
TModel Bound(CKTProject* project, CKTCommText& text, unsigned short fileNo,
             const TRenderOptions& o, std::unique_ptr<CCanvas>* canvas) {
    TModel model(KTNewTextViewDataMngObject(project), KTDeleteTextViewDataMng);
    *canvas = Canvas(project, o);
    if (!model || !*canvas) {
        std::fprintf(stderr, "%s: no memory for the view\n", kEntryName);
        return TModel(nullptr, KTDeleteTextViewDataMng);
    }
    model->BindText(&text, fileNo, project->IsUnicodeFileNo(fileNo));
    model->UpdateText(canvas->get());
    return model;
}

/// The end of a command: 1 when the unit was lost under a guarded call or the PNG could
/// not be written, else status.
int Finish(CKTProject* project, CCanvas& canvas, const TRenderOptions& o, int status) {
    // A unit lost under a guarded call: the view answered its fixed values and went on.
    if (project->GetSoftExceptionState() == 1) {
        std::fprintf(stderr, "%s: the unit was lost while drawing\n", kEntryName);
        return 1;
    }
    if (!o.png.empty() && !WritePng(o.png, canvas))
        return 1;
    return status;
}

} // namespace

int SelectCommand(CKTProject* project, CKTCommText& text, unsigned short fileNo,
                  const TRenderOptions& o) {
    unsigned long from = 0, to = 0;
    if (!ParsePoint(o.from, &from) || !ParsePoint(o.to, &to)) {
        std::fprintf(stderr, "%s: a point is X,Y (window pixels)\n", kEntryName);
        return 2;
    }
    std::unique_ptr<CCanvas> canvas;
    TModel model = Bound(project, text, fileNo, o, &canvas);
    if (!model)
        return 1;
    model->TextLBDown(canvas.get(), static_cast<DWORD>(from));
    model->TextLBDrag(canvas.get(), static_cast<DWORD>(to));
    model->TextLBUp(canvas.get(), static_cast<DWORD>(to));
    std::u16string units;
    for (const WORD* p = model->TextGetPKStr(); p && *p; ++p)
        units.push_back(static_cast<char16_t>(*p));
    const std::string copy = plat::Utf16ToUtf8(units);
    std::fwrite(copy.data(), 1, copy.size(), stdout);
    return Finish(project, *canvas, o, 0);
}

int RenderCommand(CKTProject* project, CKTCommText& text, unsigned short fileNo,
                  const TRenderOptions& o) {
    std::unique_ptr<CCanvas> canvas;
    TModel model = Bound(project, text, fileNo, o, &canvas);
    if (!model)
        return 1;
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
                         kEntryName, step.c_str());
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
    return Finish(project, *canvas, o, status);
}
