// The S2 card glyph server: pictures through the data-file directory's
// pictures item (CDataMng reads the item header and unpacks packed pictures)
// and the address of the icons item.
#include "KTCommon/S2FontDisplay.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/KTProject.h"

CS2FontDisplay* CS2FontDisplay::GetDefaultObject(CKTProject* project) {
    static CS2FontDisplay object(project);
    if (!object.m_pProject)
        object.m_pProject = project;
    return &object;
}

int CS2FontDisplay::S2GetBitmapData(WORD fileNo, DWORD n, std::vector<BYTE>& out, WORD* width,
                                    WORD* height) {
    CDataMng* mng = m_pProject ? m_pProject->GetDataMng() : nullptr;
    return mng ? mng->GetBitmapData(fileNo, n, out, width, height) : -1;
}

DWORD CS2FontDisplay::GetIconAddr(WORD fileNo) {
    constexpr int kIconItem = 8;
    if (!m_pProject)
        return 0xFFFFFFFF;
    const WORD id = m_pProject->FileNo2ID(fileNo);
    if (id == 4105 || id == 4107)
        return 0;
    CDataMng* mng = m_pProject->GetDataMng();
    return mng ? mng->GetDictDataItemAddr(fileNo, kIconItem) : 0xFFFFFFFF;
}
