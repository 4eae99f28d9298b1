// The engine's entry points to the list objects (declared in ProjectSeams.h
// and DictSeams.h): the engine root makes one list-string object and one list
// model, dictionaries re-bind the list string to their ID, and the active
// dictionary binds the list model to its search. Null objects answer "none".
#include "KTCommon/DictSeams.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTListString.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/ProjectSeams.h"

#include <new>

CKTListString* KTNewListStringObject(CKTProject*, WORD dictID) {
    return new (std::nothrow) CKTListString(dictID);
}

CKTListViewDataMng* KTNewListViewDataMngObject(CKTProject* project) {
    return new (std::nothrow) CKTListViewDataMng(project);
}

void KTListDataMngInitObject(CKTListViewDataMng* model, WORD dictID, CKTSearch* search) {
    if (!model)
        return;
    // The engine hands out a live search here, even at an address the jump history freed.
    if (CKTProject* project = CKTProject::GetDefaultObject(); project && project->GetHistory())
        project->GetHistory()->SearchInUse(search);
    model->InitObject(dictID, search);
}

void KTDeleteListString(CKTListString* listString) {
    delete listString;
}

void KTDeleteListViewDataMng(CKTListViewDataMng* model) {
    delete model;
}

WORD KTListStringGetDictID(CKTListString* listString) {
    return listString ? listString->GetDictID() : 0xFFFF;
}

void KTListStringSetDictID(CKTListString* listString, WORD dictID) {
    if (listString)
        listString->InitObject(dictID);
}
