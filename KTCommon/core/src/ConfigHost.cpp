// KTRunUnitConfiguration: the configuration steps of LoadDictionary, with the
// configuration reader joined to the engine's card list, dictionary list,
// user-dictionary object and unit file object through its IKTConfigHost.
#include "KTCommon/Card.h"
#include "KTCommon/Config.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/HistMemo.h"
#include "KTCommon/KTDllFile.h"
#include "KTCommon/KTMessageBox.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"
#include "KTCommon/SearchInfo.h"
#include "KTCommon/UserDict.h"
#include "platform/clipboard.h"
#include "platform/library.h"

#include <cstdio>
#include <string>

namespace {

/// The engine around the configuration reader.
class CKTProjectConfigHost : public IKTConfigHost {
public:
    // The project is not owned by the host, and every forwarding method below dereferences it
    // without a null check.
    explicit CKTProjectConfigHost(CKTProject* project) : m_pProject(project) {}

    WORD GetSDCardNo() override { return m_pProject->GetSDCardNo(); }
    void SetDefaultSMMenuSel(int menu, int selection) override {
        m_pProject->SetDefaultSMMenuSel(static_cast<DWORD>(menu), static_cast<DWORD>(selection));
    }
    int GetSoftExceptionState() override {
        // Any nonzero state collapses to 1, so the reader only ever sees 0 or 1.
        return m_pProject->GetSoftExceptionState() != 0 ? 1 : 0;
    }
    int IsDictCardFromSD() override { return m_pProject->GetUsbFileApp()->IsDictCardFromSD(); }
    int GetCardUserDictCnt() override { return m_pProject->GetUsbFileApp()->GetCardUserDictCnt(); }
    void DisableCard() override { m_pProject->GetUsbFileApp()->DisableCard(); }
    CKTCard* GetNewCard(const TKTCardInfo& info) override {
        return m_pProject->GetCardApp()->GetNewCard(&info);
    }
    CKTCard* GetCardByCardType(int type) override {
        return m_pProject->GetCardApp()->GetCardByCardType(static_cast<WORD>(type));
    }
    CKTDllFile* CardGetNewDllFile(CKTCard* card, const WCHAR* name) override {
        // A null card gives nullptr without calling into the card, and the dictionary forwards
        // below do the same.
        return card ? card->GetNewDllFile(name) : nullptr;
    }
    CKTDictionary* GetDictionary(WORD dictID) override { return Dicts()->GetDictionary(dictID); }
    CKTDictionary* GetNewDictionary(TKTDictInfo* info, CKTCard* card) override {
        return Dicts()->GetNewDictionary(info, card);
    }
    CKTDictionary* GetUnitNewDictionary(TKTDictInfo* info, CKTCard* card) override {
        return Dicts()->GetUnitNewDictionary(info, card);
    }
    CKTDictionary* GetNewDictionaryEx(TKTDictInfo* info, CKTCard* card,
                                      CKTDllFile* library) override {
        // When the dictionary list returns no dictionary, the library is deleted here, so a caller
        // must not touch its pointer after a failed call.
        CKTDictionary* dict = Dicts()->GetNewDictionaryEx(info, card, library);
        if (!dict)
            delete library; // nothing took the library
        return dict;
    }
    CKTDllFile* LoadDictionaryLibrary(const WCHAR* name) override {
        // Each call allocates a new CKTDllFile, and that object only passes on to a dictionary
        // through GetNewDictionaryEx.
        return new CKTDllFile(name, 0);
    }
    CKTSearchInfo* DictGetNewSearchInfo(CKTDictionary* dict, BYTE multiType,
                                        BYTE searchType) override {
        return dict ? dict->GetNewSearchInfo(multiType, searchType) : nullptr;
    }
    CKTCleanListRuleSet* DictGetNewCleanListRule(CKTDictionary* dict) override {
        return dict ? dict->GetNewCleanListRule() : nullptr;
    }
    int CheckUserDictFile(const WCHAR* fileName, short configKind, WORD* attribute,
                          BYTE* kind) override {
        tagUCFileInfo record;
        // On a failed check, 0 is returned and attribute and kind keep their values; on success
        // both are copied from the filled record.
        if (!CKTSearchUserFile::GetDefaultObject()->CheckFile(fileName, &record, 0, 1,
                                                              static_cast<BYTE>(configKind)))
            return 0;
        *attribute = record.m_wAttribute;
        *kind = record.m_bKind;
        return 1;
    }
    void LoadUserDictionaries(const WCHAR* listPath) override {
        CKTSearchUserFile* users = CKTSearchUserFile::GetDefaultObject();
        // The order matters: the count cap goes first, then the list file is read, then the
        // dictionaries are created from it, and history and memo load last.
        users->SetMaxCount(ktud::kMaxUserDicts);
        users->ReadUCFileInfo(listPath);
        users->CreateUserDicts();
        GetHistProxy()->Load();
        GetMemoProxy()->Load();
    }
    std::string GetPluginFolder() override { return plat::PluginFolder(); }
    void ShowErrorBox(const WCHAR* text) override { KTMessageBox(text, plat::MB_ICONERROR); }

private:
    CKTDictionaryApp* Dicts() { return m_pProject->GetDictionaryApp(); }
    CKTProject* m_pProject;
};

WORD DictIDByEngName(CKTProject* project, const WCHAR* name) {
    // 0xFFFF is the "no dictionary" ID, and it is returned when no project is given.
    return project ? project->GetDictionaryApp()->GetDictIDByEngName(name) : 0xFFFF;
}

} // namespace

int KTRunUnitConfiguration(CKTProject* project, std::string& fault) {
    // The resolver is installed before the reader runs, so list entries that name dictionaries by
    // English name are looked up in this project's dictionary list.
    CKTSearchDictList::SetDictIDResolver(&DictIDByEngName);
    CKTProjectConfigHost host(project);
    CKTConfig config(project, &host);
    // Clearing first means a successful run leaves fault empty.
    fault.clear();
    const int loaded = config.LoadCard(1);
    // Value faults go to the project before the load result is checked, so they are recorded even
    // when loading fails.
    for (const auto& [dictID, text] : config.GetValueFaults())
        project->AddDataFault(dictID, text);
    // A result of 0 copies the reader's fault text, prints it and returns -1 without creating the
    // user card.
    if (loaded == 0) {
        fault = config.GetFault();
        std::fprintf(stderr, "Load configuration failure: %s\n", fault.c_str());
        return -1;
    }
    // The user card (type 3) must exist before user dictionaries load, and their result becomes
    // the return value.
    config.CreateUserCard(3);
    return config.LoadUserDictionary();
}
