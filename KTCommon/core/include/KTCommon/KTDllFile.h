// CKTDllFile: one library that the engine loads at run time.
//
// The transport library "UsbTether.Dll" is loaded through it at every connect,
// card and dictionary libraries named by the unit's configuration (keys
// CustomCardDLL, CustomDictDLL) on first use. The library is loaded on the
// first lookup of an entry point and freed when the object is destroyed.
//
// Safety: whatever path the configuration gives, only its bare file name is
// used, and the platform layer loads that name only from the program's
// plug-in folder (plat::LoadLibraryW). A file copied from the unit is never
// loaded.
#pragma once

#include "platform/library.h"
#include "platform/types.h"

#include <string>

struct TDllExportTable;
class CKTProject;
class CKTCard;
class CKTDictionary;
struct TKTDictInfo;

class CKTDllFile {
public:
    /// Stores the path and the flag (1 transport, 0 card or dictionary library); loads nothing.
    CKTDllFile(const WCHAR* path, BYTE flag);
    /// Frees the library when one was loaded.
    virtual ~CKTDllFile();
    CKTDllFile(const CKTDllFile&) = delete;
    CKTDllFile& operator=(const CKTDllFile&) = delete;

    /// The transport's "DllExportTable"; null when the library or the export is missing.
    const TDllExportTable* GetUsbDllExportTable();
    /// Calls the card library's "GetCustomedCardObject"; null when it cannot be called.
    CKTCard* GetCustomedCard(CKTProject* project);
    /// Calls the dictionary library's "GetCustomedDictionaryObject"; null when it cannot be called.
    CKTDictionary* GetCustomedDictionary(TKTDictInfo* info, CKTCard* card, CKTProject* project);

    /// The path as given to the constructor.
    const WCHAR* GetPath() const { return m_strPath.c_str(); }
    /// 1 once the library is loaded.
    BYTE IsLoaded() const { return m_bLoaded; }
    BYTE GetFlag() const { return m_bFlag; }

    /// The bare file name of a path: what follows its last '/' or '\\' (the whole text without one).
    static std::u16string BareFileName(const WCHAR* path);

protected:
    /// Loads the library (bare name, plug-in folder); 1 on success, else 0.
    int LoadDll();
    /// Looks an entry up, loading the library first when needed; null when missing.
    void* LookupEntry(const char* name);

    std::u16string m_strPath;
    BYTE m_bLoaded;
    BYTE m_bFlag;
    plat::HMODULE m_hModule;
    void* m_pLastEntry;
};
