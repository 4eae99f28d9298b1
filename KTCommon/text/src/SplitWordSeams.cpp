// The engine root's entry points to the word splitters (declared in
// ProjectSeams.h): the shared display-text splitter, the Unicode splitter of
// user custom dictionaries (both process-wide) and the further display-text
// splitter the root owns for dictionaries 1024 and 0x8400.
#include "KTCommon/KTSplitWord.h"
#include "KTCommon/ProjectSeams.h"

#include <new>

CKTSplitWord* KTSplitWordObject(CKTProject* project, int kind) {
    switch (kind) {
    case 0:
        return CKTCommSplitWord::GetDefaultObject(project);
    case 1:
        return CKTUCSplitWord::GetDefaultObject(project);
    default:
        return new (std::nothrow) CKTCommSplitWord(project);
    }
}

void KTDeleteSplitWord(CKTSplitWord* splitter) {
    delete splitter;
}

void KTResetSplitWordCaches() {
    CKTCommSplitWord::ResetTypeCaches();
}
