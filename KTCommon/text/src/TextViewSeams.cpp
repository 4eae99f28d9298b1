// The engine root's makers of the text view models (ProjectSeams.h).
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/ProjectSeams.h"

#include <new>

CKTTextViewDataMng* KTNewTextViewDataMngObject(CKTProject* project) {
    auto* model = new (std::nothrow) CKTTextViewDataMng(project);
    // A model without its picture buffer or selection manager is no model.
    if (model && (!model->m_PicBuffer || !model->GetPickMng())) {
        delete model;
        return nullptr;
    }
    return model;
}

void KTDeleteTextViewDataMng(CKTTextViewDataMng* model) {
    delete model;
}
