// A recording stand-in for the engine around the configuration reader: it
// keeps every card and dictionary description it is asked to make, owns the
// dictionaries' search configurations and rule sets, and answers the unit's
// SD-card state from fields the test sets.
#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "KTCommon/CleanList.h"
#include "KTCommon/Config.h"
#include "KTCommon/SearchInfo.h"

namespace cfgtest {

// A fake host that records every call. Card and library handles are counter-based pointer values
// that are only compared, never dereferenced. Dictionary handles are addresses of TDict entries,
// which Of turns back into entries.
class CFakeHost : public IKTConfigHost {
public:
    // One made dictionary. Its search configuration and rule set are created on first request and
    // owned here.
    struct TDict {
        TKTDictInfo info;
        CKTCard* card;
        std::string maker; // "unit", "plain" or "library"
        CKTDllFile* library;
        std::unique_ptr<CKTSearchInfo> search;
        std::unique_ptr<CKTCleanListRuleSet> rules;
    };

    // What the test sets.
    WORD sdCardNo = 0;
    // Each of these is returned as it stands by the matching override.
    int dictCardFromSD = 0;
    int cardUserDictCnt = 0;
    int softException = 0;
    // When set, the factory fails and returns null before anything is recorded.
    bool refuseCards = false;
    bool refuseDicts = false;
    bool acceptUserDict = true;
    // Attribute and kind written out by CheckUserDictFile when it accepts a file.
    WORD userDictAttribute = 0x0410;
    BYTE userDictKind = 2;
    // These IDs return the fixed token 0x7000, which is not a TDict entry, so Of must not be given
    // it.
    std::set<WORD> existingDicts; // IDs GetDictionary finds besides the ones made
    std::string pluginFolder = "/nonexistent-plugin-folder";

    // What the reader did.
    std::vector<TKTCardInfo> cards;
    // A deque, so pushing another dictionary at the back keeps the addresses of earlier entries,
    // which serve as their handles, valid.
    std::deque<TDict> dicts;
    std::vector<std::pair<int, int>> menus;
    std::vector<std::u16string> errors;
    std::vector<std::u16string> cardLibraries;
    std::vector<std::u16string> dictLibraries;
    std::vector<std::u16string> userDictChecks;
    std::vector<std::u16string> userListLoads;
    int disabled = 0;
    int getCardByType3 = 0;

    // n is 1-based: card i of cards has token CardToken(i + 1), so GetNewCard and
    // GetCardByCardType give the same token. The first card is 0x1010.
    static CKTCard* CardToken(std::size_t n) { return reinterpret_cast<CKTCard*>(0x1000 + 0x10 * n); }
    // Card libraries use n from 1 and dictionary libraries from 101, so the two kinds never share
    // a token.
    static CKTDllFile* LibraryToken(std::size_t n) { return reinterpret_cast<CKTDllFile*>(0x9000 + 0x10 * n); }
    CKTDictionary* DictToken(std::size_t n) { return reinterpret_cast<CKTDictionary*>(&dicts[n]); }
    TDict& Of(CKTDictionary* dict) { return *reinterpret_cast<TDict*>(dict); }

    /// The dictionary made with that (final) ID, null when none.
    TDict* Find(WORD id) {
        for (TDict& d : dicts) {
            // The first entry in making order wins when IDs repeat.
            if (d.info.m_DictID == id) return &d;
        }
        return nullptr;
    }

    WORD GetSDCardNo() override { return sdCardNo; }
    void SetDefaultSMMenuSel(int menu, int selection) override { menus.emplace_back(menu, selection); }
    int GetSoftExceptionState() override { return softException; }
    int IsDictCardFromSD() override { return dictCardFromSD; }
    int GetCardUserDictCnt() override { return cardUserDictCnt; }
    void DisableCard() override { ++disabled; }
    CKTCard* GetNewCard(const TKTCardInfo& info) override {
        if (refuseCards) return nullptr;
        cards.push_back(info);
        return CardToken(cards.size());
    }
    CKTCard* GetCardByCardType(int type) override {
        // Counts every request for type 3 and returns the first card of the asked type.
        if (type == 3) ++getCardByType3;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (cards[i].m_CardType == type) return CardToken(i + 1);
        }
        return nullptr;
    }
    CKTDllFile* CardGetNewDllFile(CKTCard*, const WCHAR* name) override {
        cardLibraries.push_back(name);
        return LibraryToken(cardLibraries.size());
    }
    CKTDictionary* GetDictionary(WORD id) override {
        // Checked before the made dictionaries, so an ID listed here hides one made later.
        if (existingDicts.count(id) != 0) return reinterpret_cast<CKTDictionary*>(0x7000);
        for (std::size_t i = 0; i < dicts.size(); ++i) {
            if (dicts[i].info.m_DictID == id) return DictToken(i);
        }
        return nullptr;
    }
    // All three factories go through here and differ only in the maker text and the library.
    CKTDictionary* Make(TKTDictInfo* info, CKTCard* card, const char* maker, CKTDllFile* library) {
        if (refuseDicts) return nullptr;
        dicts.push_back(TDict{*info, card, maker, library, nullptr, nullptr});
        return DictToken(dicts.size() - 1);
    }
    CKTDictionary* GetNewDictionary(TKTDictInfo* info, CKTCard* card) override { return Make(info, card, "plain", nullptr); }
    CKTDictionary* GetUnitNewDictionary(TKTDictInfo* info, CKTCard* card) override { return Make(info, card, "unit", nullptr); }
    CKTDictionary* GetNewDictionaryEx(TKTDictInfo* info, CKTCard* card, CKTDllFile* library) override {
        return Make(info, card, "library", library);
    }
    CKTDllFile* LoadDictionaryLibrary(const WCHAR* name) override {
        dictLibraries.push_back(name);
        return LibraryToken(100 + dictLibraries.size());
    }
    CKTSearchInfo* DictGetNewSearchInfo(CKTDictionary* dict, BYTE multiType, BYTE searchType) override {
        TDict& d = Of(dict);
        // Created once per dictionary; later calls return the same object and ignore the new
        // types.
        if (!d.search) d.search = std::make_unique<CKTSearchInfo>(multiType, searchType);
        return d.search.get();
    }
    CKTCleanListRuleSet* DictGetNewCleanListRule(CKTDictionary* dict) override {
        TDict& d = Of(dict);
        if (!d.rules) d.rules = std::make_unique<CKTCleanListRuleSet>();
        return d.rules.get();
    }
    int CheckUserDictFile(const WCHAR* fileName, short, WORD* attribute, BYTE* kind) override {
        userDictChecks.push_back(fileName);
        // A refused file is still recorded, and the out-parameters are left untouched.
        if (!acceptUserDict) return 0;
        *attribute = userDictAttribute;
        *kind = userDictKind;
        return 1;
    }
    void LoadUserDictionaries(const WCHAR* listPath) override { userListLoads.push_back(listPath); }
    std::string GetPluginFolder() override { return pluginFolder; }
    void ShowErrorBox(const WCHAR* text) override { errors.push_back(text); }
};

/// Exposes the reader's steps to the tests.
class CTestConfig : public CKTConfig {
public:
    using CKTConfig::CKTConfig;
    using CKTConfig::CheckDllFile;
    using CKTConfig::KTGetPrivateProfileString;
    using CKTConfig::LoadCardFrom;
    using CKTConfig::ReadDictionaryInfo;
    using CKTConfig::ReadOneItemToWord;
    using CKTConfig::WStrToWordStr;
};

/// A unit whose configuration file is `text`, scrambled as the unit stores it.
inline void PutUnitProfile(CMemorySource& source, std::u16string_view text) {
    // Stores the text under the unit profile's name, replacing any earlier one.
    source.files[kUnitProfile] = Scramble(Utf16(text));
}

} // namespace cfgtest
