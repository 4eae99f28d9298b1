// CKTDllFile: a run-time library, loaded on the first lookup by its bare file
// name from the program's plug-in folder, freed with the object.
#include "KTCommon/KTDllFile.h"

#include "UsbTether/UsbTether.h"

namespace {

using GetCardProc = CKTCard* (*)(CKTProject*);
using GetDictionaryProc = CKTDictionary* (*)(TKTDictInfo*, CKTCard*, CKTProject*);

} // namespace

CKTDllFile::CKTDllFile(const WCHAR* path, BYTE flag)
    : m_strPath(path ? path : u""), m_bLoaded(0), m_bFlag(flag), m_hModule(nullptr),
      m_pLastEntry(nullptr) {}

CKTDllFile::~CKTDllFile() {
    if (m_hModule)
        plat::FreeLibrary(m_hModule);
}

std::u16string CKTDllFile::BareFileName(const WCHAR* path) {
    if (!path)
        return {};
    std::u16string s(path);
    const std::size_t cut = s.find_last_of(u"/\\");
    return cut == std::u16string::npos ? s : s.substr(cut + 1);
}

int CKTDllFile::LoadDll() {
    // A configuration may name a path (even one on the unit); only its bare
    // name is used, and the layer looks for it in the plug-in folder alone.
    const std::u16string name = BareFileName(m_strPath.c_str());
    plat::HMODULE module = plat::LoadLibraryW(name.c_str());
    if (!module)
        return 0;
    m_hModule = module;
    m_bLoaded = 1;
    return 1;
}

void* CKTDllFile::LookupEntry(const char* name) {
    if (!m_bLoaded && !LoadDll())
        return nullptr;
    m_pLastEntry = plat::GetProcAddress(m_hModule, name);
    return m_pLastEntry;
}

const TDllExportTable* CKTDllFile::GetUsbDllExportTable() {
    return static_cast<const TDllExportTable*>(LookupEntry(kDllExportTableName));
}

CKTCard* CKTDllFile::GetCustomedCard(CKTProject* project) {
    auto proc = reinterpret_cast<GetCardProc>(LookupEntry("GetCustomedCardObject"));
    return proc ? proc(project) : nullptr;
}

CKTDictionary* CKTDllFile::GetCustomedDictionary(TKTDictInfo* info, CKTCard* card,
                                                 CKTProject* project) {
    auto proc = reinterpret_cast<GetDictionaryProc>(LookupEntry("GetCustomedDictionaryObject"));
    return proc ? proc(info, card, project) : nullptr;
}
