// Minimal bodies of the collaborators declared in KTSeams.h, and the two
// simple-mode menu steps of the engine root. Each block goes when the work
// that builds its collaborator lands; none of them reads the unit.
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSeams.h"

// Jump history.
CKTHistory* CKTHistory::GetDefaultObject(CKTProject*) {
    static CKTHistory object;
    return &object;
}

// Glyph servers.
CUCFontDisplay* CUCFontDisplay::GetDefaultObject(CKTProject*) {
    static CUCFontDisplay object;
    return &object;
}
CS2FontDisplay* CS2FontDisplay::GetDefaultObject(CKTProject*) {
    static CS2FontDisplay object;
    return &object;
}

// Simple-mode menus of the engine root (built by the text-window work).
void CKTProject::InitSMMenuItem() {}
void CKTProject::ResetSMMenuItem() {}
