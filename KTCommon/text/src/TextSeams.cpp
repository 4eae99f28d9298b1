// The engine root's text-object entry points of ProjectSeams.h, answered by
// the entry layout: every text window gets a CKTCommText.
#include "KTCommon/KTText.h"
#include "KTCommon/ProjectSeams.h"

#include <new>

CKTText* KTNewTextObject(CKTProject* project, WORD) {
    return new (std::nothrow) CKTCommText(project);
}

void KTDeleteTextObject(CKTText* text) {
    delete text;
}
