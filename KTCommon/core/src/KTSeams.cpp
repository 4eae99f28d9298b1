// Minimal bodies of the collaborators declared in KTSeams.h, and the two
// simple-mode menu steps of the engine root. Each block goes when the work
// that builds its collaborator lands; none of them reads the unit.
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSeams.h"

// Cards and dictionary list.
CKTCardApp* CKTCardApp::GetDefaultObject(CKTProject*) {
    static CKTCardApp object;
    return &object;
}
CKTDictionaryApp* CKTDictionaryApp::GetDefaultObject(CKTProject*) {
    static CKTDictionaryApp object;
    return &object;
}

// Unit configuration: CKTConfig needs its IKTConfigHost (the card and
// dictionary lists) and its profile source, which arrive with the lists; until
// then the unit's card never loads.
int KTRunUnitConfiguration(CKTProject*) { return -1; }

// Card catalogue.
CKTAllCards::CKTAllCards(const WCHAR*, CKTProject*) {}

// Jump history.
CKTHistory* CKTHistory::GetDefaultObject(CKTProject*) {
    static CKTHistory object;
    return &object;
}

// History and word-collection files.
CProxy* GetHistProxy() {
    static CProxy proxy;
    return &proxy;
}
CProxy* GetMemoProxy() {
    static CProxy proxy;
    return &proxy;
}

// Glyph servers.
CFontDisplay* CFontDisplay::GetDefaultObject(CKTProject*) {
    static CFontDisplay object;
    return &object;
}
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
