// CKTConfig: one dictionary section of the unit's configuration.
//
// A section gives the dictionary's description (numbers, names, code lists,
// multi type, search type, optional library), then, numbered 01, 02 ..., its
// search languages (each with its lists of dictionaries) and its list-cleaning
// rules. The dictionary is made through the host once the description is
// complete; its search configuration and rule set are then filled in place.
//
// A single dictionary skips the lists its section does not hold, so its list
// count may be anything up to 0xFFFE with only a few lists present. Those lists
// are found by walking the section's keys once (PresentListNumbers) instead of
// trying every number up to the count: a count of 0xFFFE in a section that many
// list entries name would otherwise cost tens of thousands of lookups for each
// of them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ConfigText.h"
#include "KTCommon/CleanList.h"
#include "KTCommon/Config.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/Profile.h"
#include "KTCommon/SearchInfo.h"
#include "platform/utf.h"

namespace {

/// `base` followed by the numbers written with two digits each ("SearchNo" 1 -> "SearchNo01").
std::u16string Key2(const char16_t* base, int n, int m = -1) {
    char digits[24];
    if (m < 0) {
        std::snprintf(digits, sizeof digits, "%02d", n);
    } else {
        std::snprintf(digits, sizeof digits, "%02d%02d", n, m);
    }
    std::u16string key(base);
    for (const char* p = digits; *p != 0; ++p) key += static_cast<char16_t>(*p);
    return key;
}

/// Numbers m in [1, count], ascending, for which `group` holds a key "base" + n and m in two
/// digits each (Key2 of the same base, n and m, ASCII case ignored).
std::vector<int> PresentListNumbers(const CKeyValueGroup* group, const char16_t* base, int n, int count) {
    std::vector<int> numbers;
    if (group == nullptr) return numbers;
    const std::u16string prefix = Key2(base, n);
    for (const CKeyValueGroup::TPair* pair : group->FindPrefix(prefix)) {
        const std::u16string_view key(pair->key);
        if (key.size() <= prefix.size() || key.size() > prefix.size() + 5) continue;
        int m = 0;
        bool digits = true;
        for (char16_t u : key.substr(prefix.size())) {
            if (u < u'0' || u > u'9') {
                digits = false;
                break;
            }
            m = m * 10 + (u - u'0');
        }
        // Only the spelling Key2 gives m counts ("01", not "1" or "001").
        if (digits && m >= 1 && m <= count && ktcore::IEqual(key, Key2(base, n, m))) numbers.push_back(m);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

/// SD-card counterparts of the unit's multi-card pseudo dictionaries.
WORD SDCounterpartID(WORD id) {
    switch (id) {
    case 0xF001: return 0xF004;
    case 0xF003: return 0xF006;
    case 0xFFF2: return 0xF005;
    case 0xFFFB: return 0xF007;
    default: return id;
    }
}

/// The value in quotes (built by appending: the "literal + string" form trips a false
/// -Wrestrict of g++ 12).
std::string Quoted(const std::u16string& value) {
    std::string text = "\"";
    return text.append(plat::Utf16ToUtf8(value)).append("\"");
}

/// What a keyword value that names nothing known says.
std::string NotA(const std::u16string& value, const char* what) {
    if (value.empty())
        return "missing";
    return Quoted(value).append(" is not ").append(what);
}

constexpr BYTE kMultiSingle = 1;
constexpr BYTE kMultiCards = 2;
constexpr BYTE kMultiUser = 4;

} // namespace

int CKTConfig::ReadDictionaryInfo(const WCHAR* section) {
    TKTDictInfo info;
    info.m_EnglishName = section != nullptr ? section : u"";

    struct TNumber {
        const char16_t* key;
        const char16_t* def;
        WORD* member;
    };
    WORD langCount = 0;
    WORD ruleCount = 0;
    WORD taskID = 0;
    const TNumber numbers[] = {
        {u"DictID", u"0xffff", &info.m_DictID},
        {u"FileMapNo", u"0xffff", &info.m_FileMapNo},
        {u"DictIcon", u"0xffff", &info.m_DictIcon},
        {u"DictSelectList", u"0", &info.m_DictSelectList},
        {u"DictFullText", u"0", &info.m_FullText},
        {u"IdiomType", u"0", &info.m_IdiomType},
        {u"DisplayIcon", u"0", &info.m_DisplayIcon},
        {u"PinyinSearch", u"0", &info.m_PinyinSearch},
        {u"HWAndListFlag", u"0", &info.m_HWAndListFlag},
        {u"ExchangeExmLst", u"0", &info.m_ExchangeExmLst},
        {u"ExchangeJapExmLst", u"0", &info.m_ExchangeJapExmLst},
        {u"NotDisplayHeadStrInExam", u"0", &info.m_NotDisplayHeadStrInExam},
        {u"DisplayAllTextInExam", u"0", &info.m_DisplayAllTextInExam},
        {u"JumpToPhraseShowIcon", u"0", &info.m_JumpToPhraseShowIcon},
        {u"DisplayUnderLineInList", u"0", &info.m_DisplayUnderLineInList},
        {u"IgnoreCodeByExpandHeadWordInExam", u"0xffff", &info.m_IgnoreCodeByExpandHeadWord},
        {u"ExamListHasMultiLine", u"0", &info.m_ExamListHasMultiLine},
        {u"IsPinyinDictID", u"0", &info.m_IsPinyinDictID},
        {u"NonsupportFont12", u"0", &info.m_NonsupportFont12},
        {u"SearchLangCount", u"0", &langCount},
        {u"CleanListStringCount", u"0", &ruleCount},
        {u"TaskID", u"0", &taskID},
        {u"NormalSearchId", u"0", &info.m_NormalSearchId},
        {u"PhrSearchId", u"0", &info.m_PhrSearchId},
    };
    for (const TNumber& number : numbers) ReadOneItemToWord(section, number.key, number.def, number.member);
    info.m_TaskID = static_cast<BYTE>(taskID);
    if (info.m_DictIcon != 0xFFFF) CDictIconTable::GetInstance().SetDictID(info.m_DictIcon, info.m_DictID);

    m_FaultDictID = info.m_DictID;
    const std::u16string multiText = ReadOneItemToString(section, u"IsMulti", u"");
    const BYTE multiType = StrToMultiType(multiText.c_str());
    info.m_DictName = ReadOneItemToString(section, u"DictName", u"");
    info.m_DictFullName = ReadOneItemToString(section, u"DictFullName", u"");
    info.m_FileName = ReadOneItemToString(section, u"FileName", u"");
    if (multiType == kMultiSingle || multiType == kMultiUser) info.m_FileName = m_CardDataFolder + u"/" + info.m_FileName;

    if (multiType == kMultiUser) {
        if (m_pUserCard == nullptr) m_pUserCard = m_pHost->GetCardByCardType(3);
        WORD attribute = 0;
        BYTE kind = 0;
        if (m_pHost->CheckUserDictFile(info.m_FileName.c_str(), m_ConfigKind, &attribute, &kind) ==
            0) {
            AddValueFault(info.m_DictID, section, u"FileName",
                          Quoted(info.m_FileName).append(" is not a user dictionary file"));
            return 0;
        }
        info.m_Attribute = attribute;
        info.m_DictIcon = kind;
        info.m_CardType = 3;
        info.m_Version = static_cast<BYTE>(m_CardVersion);
        return m_pHost->GetNewDictionary(&info, m_pUserCard) != nullptr ? 1 : 0;
    }

    struct TCodes {
        const char16_t* key;
        std::u16string* member;
    };
    const TCodes codeLists[] = {
        {u"DictExmCode", &info.m_ExmCode},
        {u"DictExpCode", &info.m_ExpCode},
        {u"DictQinziCode", &info.m_QinziCode},
        {u"ExchangeKanjiString", &info.m_ExchangeKanji},
        {u"BeginWordOfIgnoreExmHeadStr", &info.m_BeginWordOfIgnoreExmHead},
        {u"NoDispPairCtrlCodesInStrHT", &info.m_NoDispPairCtrlCodes},
        {u"NoDispCharAtStringHead", &info.m_NoDispCharAtHead},
        {u"NoDispCharAtStringTail", &info.m_NoDispCharAtTail},
        {u"NoDispCodeInExheadInFull", &info.m_NoDispCodeInExheadInFull},
        {u"RemoveCodeAfterRefBook", &info.m_RemoveCodeAfterRefBook},
    };
    for (const TCodes& list : codeLists) {
        std::u16string codes = WStrToWordStr(ReadOneItemToString(section, list.key, u"").c_str());
        if (!codes.empty()) *list.member = std::move(codes);
    }

    const std::u16string searchText = ReadOneItemToString(section, u"SearchType", u"");
    const BYTE searchType = StrToSearchType(searchText.c_str());
    const std::u16string library = ReadOneItemToString(section, u"CustomDictDLL", u"");

    if (langCount == 0 || info.m_DictName.empty() || info.m_DictID == 0xFFFF || multiType == 0 ||
        multiType == 255 || searchType == 0) {
        if (m_pProfile->GetGroup(section) == nullptr)
            AddValueFault(0xFFFF, u"DICTLIST", section, "names a section the file does not hold");
        else if (info.m_DictID == 0xFFFF)
            AddValueFault(0xFFFF, section, u"DictID", "missing or not a number");
        else if (info.m_DictName.empty())
            AddValueFault(info.m_DictID, section, u"DictName", "missing");
        else if (multiType == 0 || multiType == 255)
            AddValueFault(info.m_DictID, section, u"IsMulti",
                          NotA(multiText, "a kind of dictionary"));
        else if (langCount == 0)
            AddValueFault(info.m_DictID, section, u"SearchLangCount", "missing or 0");
        return 0;
    }
    // An unknown search kind still makes the dictionary, whose searches then find nothing.
    if (searchType == 255)
        AddValueFault(info.m_DictID, section, u"SearchType", NotA(searchText, "a kind of search"));

    info.m_CardType = static_cast<BYTE>(m_ConfigKind);
    info.m_Version = static_cast<BYTE>(m_CardVersion);
    if (m_ConfigKind == 2 && multiType == kMultiCards && m_pHost->GetDictionary(info.m_DictID) != nullptr) {
        info.m_DictID = SDCounterpartID(info.m_DictID);
        info.m_DictSelectList = 0;
    }

    CKTDictionary* dict = nullptr;
    if (!library.empty()) {
        std::u16string resolved;
        const int checked = CheckDllFile(library.c_str(), resolved);
        if (checked != 1) return checked;
        if (resolved.empty()) return 0;
        CKTDllFile* dll = m_pHost->LoadDictionaryLibrary(resolved.c_str());
        if (dll == nullptr) return 0;
        dict = m_pHost->GetNewDictionaryEx(&info, m_pCard, dll);
    } else if (m_ConfigKind == 1) {
        dict = m_pHost->GetUnitNewDictionary(&info, m_pCard);
    } else {
        dict = m_pHost->GetNewDictionary(&info, m_pCard);
    }
    if (dict == nullptr) return 0; // a factory that gives no dictionary fails the section

    CKTSearchInfo* searchInfo = m_pHost->DictGetNewSearchInfo(dict, multiType, searchType);
    if (searchInfo == nullptr) return 0;
    for (int n = 1; n <= langCount; ++n) {
        if (ReadOneLangInfo(section, n, searchInfo) == 0) return 0;
    }
    if (ruleCount > 0) {
        CKTCleanListRuleSet* rules = m_pHost->DictGetNewCleanListRule(dict);
        if (rules == nullptr) return 0;
        for (int n = 1; n <= ruleCount; ++n) {
            if (ReadOneListInfo(section, n, rules) == 0) return 0;
        }
    }
    return 1;
}

int CKTConfig::ReadOneLangInfo(const WCHAR* section, int n, CKTSearchInfo* searchInfo) {
    WCHAR value[kValueUnits];
    const std::u16string typeKey = Key2(u"SearchLangType", n);
    if (KTGetPrivateProfileString(section, typeKey.c_str(), u"", value, kValueUnits) == 0) {
        AddValueFault(m_FaultDictID, section, typeKey.c_str(), "missing");
        return 0;
    }
    const BYTE language = StrToLangID(value);
    // An unknown language is kept: searches in it find nothing.
    if (language == 255)
        AddValueFault(m_FaultDictID, section, typeKey.c_str(), NotA(value, "a language"));

    WORD searchNo = 0xFFFF;
    WORD multiFlag = 0;
    WORD searchInfNo = 0xFFFF;
    WORD listCount = 0;
    WORD spellCheck = 0;
    WORD blockAmount = 3;
    WORD ignored = 0;
    WORD searchId = 0;
    WORD codeType = 0xFFFF;
    ReadOneItemToWord(section, Key2(u"SearchNo", n).c_str(), u"0xffff", &searchNo);
    ReadOneItemToWord(section, Key2(u"UseMultiSearch", n).c_str(), u"0", &multiFlag);
    ReadOneItemToWord(section, Key2(u"SearchInfNo", n).c_str(), u"0xffff", &searchInfNo);
    ReadOneItemToWord(section, Key2(u"SearchDictListCount", n).c_str(), u"0", &listCount);
    if (listCount == 0xFFFF) listCount = 0;
    ReadOneItemToWord(section, Key2(u"SearchCanSpellChk", n).c_str(), language == 1 ? u"1" : u"0", &spellCheck);
    if (spellCheck != 0) ReadOneItemToWord(section, Key2(u"SpellCheckBlockAmout", n).c_str(), u"3", &blockAmount);
    ReadOneItemToWord(section, Key2(u"CleanListStringCount", n).c_str(), u"0", &ignored);
    ReadOneItemToWord(section, Key2(u"SearchId", n).c_str(), u"0", &searchId);
    ReadOneItemToWord(section, Key2(u"CodeType", n).c_str(), u"0xffff", &codeType);

    const bool single = searchInfo->GetIsMultiSearch() == 1;
    if (!single && listCount == 0) {
        AddValueFault(m_FaultDictID, section, Key2(u"SearchDictListCount", n).c_str(),
                      "missing or 0");
        return 0;
    }
    CKTSearchLangInfo* lang =
        searchInfo->GetNewSearchLangnfo(language, searchNo, searchInfNo, multiFlag, spellCheck, blockAmount);
    if (lang == nullptr) return 0;
    lang->SetCodeType(static_cast<BYTE>(codeType));
    lang->SetSearchId(static_cast<BYTE>(searchId));
    if (single) {
        // Missing lists are skipped: only the numbers the section holds are read, in order.
        if (m_ContainerFlag == 0) m_pProfile->SetCurrentFile(m_ConfigFilePath.c_str(), static_cast<BYTE>(m_ConfigKind));
        const std::vector<int> present = PresentListNumbers(m_pProfile->GetGroup(section), u"SearchDictList", n, listCount);
        // Lists the count leaves out (a count damaged, or missing) are not searched: the count
        // is a damaged value, named as the others are.
        if (PresentListNumbers(m_pProfile->GetGroup(section), u"SearchDictList", n, 0xFFFE).size() > present.size())
            AddValueFault(m_FaultDictID, section, Key2(u"SearchDictListCount", n).c_str(),
                          listCount == 0 ? "missing or 0, while the section holds lists"
                                         : "smaller than the numbers of the section's lists");
        for (int m : present) {
            if (KTGetPrivateProfileString(section, Key2(u"SearchDictList", n, m).c_str(), u"", value, kValueUnits) == 0) {
                continue;
            }
            if (lang->GetNewSearchDictList()->AddOneList(value) == 0) return 0;
        }
        return 1;
    }
    for (int m = 1; m <= listCount; ++m) {
        if (KTGetPrivateProfileString(section, Key2(u"SearchDictList", n, m).c_str(), u"", value, kValueUnits) == 0) {
            AddValueFault(m_FaultDictID, section, Key2(u"SearchDictList", n, m).c_str(), "missing");
            return 0;
        }
        if (lang->GetNewSearchDictList()->AddOneList(value) == 0) return 0;
    }
    return 1;
}

int CKTConfig::ReadOneListInfo(const WCHAR* section, int n, CKTCleanListRuleSet* rules) {
    const std::u16string language = ReadOneItemToString(section, Key2(u"CleanListRuleLang", n).c_str(), u"");
    const std::u16string search = ReadOneItemToString(section, Key2(u"CleanListRuleSearch", n).c_str(), u"");
    const std::u16string type = ReadOneItemToString(section, Key2(u"CleanListRuleType", n).c_str(), u"");
    const std::u16string defined = ReadOneItemToString(section, Key2(u"CleanListRuleDefined", n).c_str(), u"");
    if (language.empty() || search.empty() || type.empty() || defined.empty()) return 0;
    return rules->AddOneRule(StrToLangID(language.c_str()), StrToSearchType(search.c_str()),
                             StrToRemovedType(type.c_str()), defined.c_str());
}
