// CDictTables: the two static tables the program hands the engine, which keeps
// them by address for the whole process: the factory table (which of the
// unit's dictionaries are built as the program's own classes) and the
// verify-files list (expected sizes of 36 data files; a listed file with
// another size makes the connect fail).
#pragma once

#include "KTCommon/KTProject.h"
#include "KTCommon/KeyText.h"

namespace desk {

class CDictTables {
public:
    /// The one object, built on the first call (the list filled with its 36 rows).
    static CDictTables* GetInstance();
    virtual ~CDictTables();
    CDictTables(const CDictTables&) = delete;
    CDictTables& operator=(const CDictTables&) = delete;

    /// The static factory table (the same address on every call), ended by ID 0xFFFF.
    const TCustomDict* GetCustomDictTbl() const;
    /// The verify-files list handed to CKTProject::SetVerifyFilesTable.
    const VerifyFilesTable* GetVerifyFilesTable() const { return &m_VerifyFiles; }
    /// Appends an item (key = expected size, text = path in the dictionary folder).
    void AddVerifyFile(int key, const WCHAR* text);
    /// Deletes every item.
    void ClearVerifyFiles();

private:
    CDictTables();
    VerifyFilesTable m_VerifyFiles;
};

} // namespace desk
