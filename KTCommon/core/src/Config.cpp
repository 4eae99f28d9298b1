// CKTConfig: the card, the dictionary list, the mini-menu defaults, the value
// readers and the keyword tables of the unit's configuration. The dictionary
// sections themselves are read in DictSection.cpp.
#include "KTCommon/Config.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "ConfigText.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/Profile.h"
#include "platform/library.h"
#include "platform/utf.h"

namespace {

constexpr TKTStringToWord kVersionTable[] = {{u"QVGA", 1}, {u"VGA", 2}};
constexpr TKTStringToWord kLangTable[] = {{u"ENGLISH", 1}, {u"JAPANESE", 2}, {u"KANJI", 3}, {u"KOREAN", 4}};
constexpr TKTStringToWord kRemovedTable[] = {{u"RemovedCode", 0}, {u"RemovedAttr", 1}, {u"RemovedBetweens", 2}};
constexpr TKTStringToWord kSearchTable[] = {{u"NormalSearch", 1},     {u"PhraseSearch", 2}, {u"ExampleSearch", 3},
                                            {u"JapExampleSearch", 4}, {u"RecordSearch", 6}};
constexpr TKTStringToWord kMultiTable[] = {{u"SingleDict", 1}, {u"MultiCards", 2}, {u"MultiDicts", 3}, {u"UserDict", 4}};

template <std::size_t N>
BYTE Lookup(const TKTStringToWord (&table)[N], const WCHAR* text) {
    return CKTConfig::StrToType(table, N, text);
}

/// UTF-16 of UTF-8 text; a byte that does not start a complete, shortest-form sequence of
/// a scalar value becomes U+FFFD alone, so the bytes after it are never swallowed.
std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        auto cont = [&](std::size_t k) {
            return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        };
        auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0 && cont(1)) {
            const char32_t v = (static_cast<char32_t>(b & 0x1F) << 6) | bits(1);
            if (v >= 0x80) {
                c = v;
                len = 2;
            }
        } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
            const char32_t v = (static_cast<char32_t>(b & 0x0F) << 12) | (bits(1) << 6) | bits(2);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                c = v;
                len = 3;
            }
        } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
            const char32_t v = (static_cast<char32_t>(b & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                c = v;
                len = 4;
            }
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

/// "Base" with its last `digits` characters replaced by n written with that many digits.
std::u16string NumberedKey(std::u16string_view base, int digits, int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", digits, n);
    std::u16string key(base.substr(0, base.size() - static_cast<std::size_t>(digits)));
    for (const char* p = text; *p != 0; ++p) key += static_cast<char16_t>(*p);
    return key;
}

} // namespace

CKTConfig::CKTConfig(CKTProject* project, IKTConfigHost* host, CKTProfileSource* source)
    : m_pProfile(new CKTPrivateProfile(source)), m_pHost(host), m_pSource(source), m_pProject(project) {}

CKTConfig::CKTConfig(CKTProject* project, IKTConfigHost* host)
    : CKTConfig(project, host, nullptr) {
    m_pOwnedSource =
        std::make_unique<CKTUsbFileProfileSource>(project != nullptr ? project->GetUsbFileApp() : nullptr);
    m_pSource = m_pOwnedSource.get();
    delete m_pProfile;
    m_pProfile = new CKTPrivateProfile(m_pSource);
}

CKTConfig::~CKTConfig() {
    if (m_ProbeHandle >= 0 && m_pSource != nullptr) {
        m_pSource->Close(m_ProbeHandle, static_cast<BYTE>(m_ConfigKind == 2 ? 2 : 1));
    }
    delete m_pProfile;
}

// ---- paths and keywords ----

DWORD CKTConfig::KTGetConfigFilePath(int type, WCHAR* out, DWORD size, int userFolder, int sdUserFolder) {
    if (out == nullptr || size == 0) return 0;
    std::u16string folder;
    if (userFolder == 0) {
        if (type == 1) folder = u"/e-dict/";
    } else if (type == 1) {
        folder = u"/mnt/sdcard/User/";
    } else if (type == 2) {
        folder = sdUserFolder == 1 ? u"/mnt/extsd/User/" : u"/mnt/extsd/";
    }
    if (userFolder != 0 && !folder.empty() && folder.back() != u'/') folder += u'/';
    const std::size_t n = folder.size() < size - 1 ? folder.size() : size - 1;
    std::memcpy(out, folder.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return static_cast<DWORD>(n);
}

BYTE CKTConfig::StrToType(const TKTStringToWord* table, std::size_t count, const WCHAR* text) {
    const std::u16string_view value(text != nullptr ? text : u"");
    for (std::size_t i = 0; i < count; ++i) {
        if (ktcore::IEqual(table[i].keyword, value)) return table[i].value;
    }
    return 255;
}

BYTE CKTConfig::StrToVersionNo(const WCHAR* text) { return Lookup(kVersionTable, text); }
BYTE CKTConfig::StrToLangID(const WCHAR* text) { return Lookup(kLangTable, text); }
BYTE CKTConfig::StrToRemovedType(const WCHAR* text) { return Lookup(kRemovedTable, text); }
BYTE CKTConfig::StrToSearchType(const WCHAR* text) { return Lookup(kSearchTable, text); }
BYTE CKTConfig::StrToMultiType(const WCHAR* text) { return Lookup(kMultiTable, text); }

// ---- value readers ----

DWORD CKTConfig::KTGetPrivateProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out,
                                           DWORD size) {
    if (out == nullptr || size == 0) return 0;
    if (m_ContainerFlag == 0) m_pProfile->SetCurrentFile(m_ConfigFilePath.c_str(), static_cast<BYTE>(m_ConfigKind));
    DWORD n = m_pProfile->GetProfileStringA(section, key, out, size);
    if (n == 0) { // missing section or key (the profile keeps no empty values)
        const std::size_t len = ktcore::WLen(def);
        n = static_cast<DWORD>(len < size - 1 ? len : size - 1);
        if (n != 0) std::memcpy(out, def, n * sizeof(WCHAR));
        out[n] = 0;
    }
    std::u16string_view value(out, n);
    const std::size_t comment = value.find(u"//");
    if (comment != std::u16string_view::npos) value = value.substr(0, comment);
    const std::u16string trimmed = ktcore::Trim(value);
    std::memcpy(out, trimmed.data(), trimmed.size() * sizeof(WCHAR));
    out[trimmed.size()] = 0;
    return static_cast<DWORD>(trimmed.size());
}

void CKTConfig::ReadOneItemToWord(const WCHAR* section, const WCHAR* key, const WCHAR* def, WORD* out) {
    WCHAR value[kValueUnits];
    const DWORD n = KTGetPrivateProfileString(section, key, def, value, kValueUnits);
    const std::u16string_view text(value, n);
    if (ktcore::IsNumberText(text)) {
        *out = ktcore::NumberTextValue(text);
        return;
    }
    if (n != 0 && ktcore::IEqual(key != nullptr ? key : u"", u"DictIcon")) {
        std::u16string label(text);
        if (label.front() == u'"') label = label.size() >= 2 ? label.substr(1, label.size() - 2) : std::u16string();
        *out = CDictIconTable::GetInstance().CreateIcon(label.c_str());
        return;
    }
    // Not a number: the key keeps the number of its default text.
    const std::u16string_view fallback(def != nullptr ? def : u"");
    *out = ktcore::IsNumberText(fallback) ? ktcore::NumberTextValue(fallback) : 0;
}

std::u16string CKTConfig::ReadOneItemToString(const WCHAR* section, const WCHAR* key, const WCHAR* def) {
    WCHAR value[kValueUnits];
    const DWORD n = KTGetPrivateProfileString(section, key, def, value, kValueUnits);
    return std::u16string(value, n);
}

std::u16string CKTConfig::WStrToWordStr(const WCHAR* value) {
    std::u16string codes;
    for (WORD code : ktcore::CodeList(value != nullptr ? value : u"")) {
        if (code == 0) break; // the array is zero-ended
        if (codes.size() + 1 >= kValueUnits) break;
        codes.push_back(static_cast<WCHAR>(code));
    }
    return codes;
}

// ---- the configuration ----

int CKTConfig::LoadCard(int type) {
    WCHAR folder[kValueUnits];
    if (KTGetConfigFilePath(type, folder, kValueUnits, 0, 0) == 0) return 0;
    return LoadCardFrom(type, folder);
}

int CKTConfig::LoadCardFrom(int type, const std::u16string& folder) {
    m_ConfigKind = static_cast<short>(type);
    m_ConfigFolder = folder;
    m_ConfigFilePath = folder + (type == 1 ? u"edData/MI/ProjUnit.bin" : u"edData/MI/ProjCard.bin");
    m_Fault.clear();
    m_ValueFaults.clear();
    if (ReadCardInfo(type) != 1)
        return 0;
    if (ReadAllDictionary() == 0) {
        SetFault("lists no dictionary that can be read (DICTLIST or DICTIONARYINFO)");
        return 0;
    }
    ReadSMMenuInfo();
    return 1;
}

std::string CKTConfig::FaultPath() const {
    // Read from the card catalogue, not from a file of its own.
    return m_ContainerFlag != 0 ? m_pProfile->GetContainerPath()
                                : plat::Utf16ToUtf8(m_ConfigFilePath);
}

void CKTConfig::SetFault(const char* what) {
    m_Fault = FaultPath();
    m_Fault.append(": ").append(what);
}

void CKTConfig::AddValueFault(WORD dictID, const WCHAR* section, const WCHAR* key,
                              const std::string& what) {
    // Built by appending: the "literal + string" form trips a false -Wrestrict of g++ 12.
    std::string text = FaultPath();
    text.append(": [").append(plat::Utf16ToUtf8(section ? section : u"")).append("]");
    if (key)
        text.append(" ").append(plat::Utf16ToUtf8(key));
    text.append(": ").append(what);
    m_ValueFaults.emplace_back(dictID, std::move(text));
}

int CKTConfig::ReadCardInfo(int type) {
    static const WCHAR* const kCard = u"CARDINFO";
    TKTCardInfo info;
    m_ContainerFlag = 0;
    if (type == 2) {
        const WORD cardNo = m_pHost->GetSDCardNo();
        if (cardNo != 0 && m_pProfile->SetCardNo(cardNo) == 1) m_ContainerFlag = 1;
    }
    if (m_ContainerFlag == 0) {
        const BYTE kind = static_cast<BYTE>(type == 2 ? 2 : 1);
        m_ProbeHandle = m_pSource != nullptr ? m_pSource->OpenRead(m_ConfigFilePath.c_str(), kind) : -1;
        if (m_ProbeHandle < 0) {
            m_ProbeHandle = -1;
            if (!(m_pHost->IsDictCardFromSD() != 0 && m_pHost->GetCardUserDictCnt() != 0)) m_pHost->DisableCard();
            SetFault("cannot be opened");
            return 2;
        }
        // An empty file is a damaged one: the unit counts a read at the end of a file as a
        // failed read, which would report it as a lost unit.
        const long size = m_pSource->Size(m_ProbeHandle, kind);
        m_pSource->Close(m_ProbeHandle, kind);
        m_ProbeHandle = -1;
        if (size == 0) {
            SetFault("is empty");
            return 0;
        }
    }

    ReadOneItemToWord(kCard, u"CardNo", u"0xffff", &info.m_CardNo);
    ReadOneItemToWord(kCard, u"UserDictIcon", u"0xffff", &info.m_UserDictIcon);
    for (int i = 0; i < KT_CARD_FILE_COUNT; ++i) {
        ReadOneItemToWord(kCard, g_KTCardFileKeys[i].mapNoKey, u"0xffff", &info.m_MapNo[i]);
    }
    ReadOneItemToWord(kCard, u"DataMark", u"0", &info.m_ReadFromAllCards);
    ReadOneItemToWord(kCard, u"SDCardMuliSpellCheckBlockAmout", u"3", &info.m_SDSpellCheckBlocks);
    for (int i = 0; i < KT_CARD_FILE_COUNT; ++i) {
        info.m_FileName[i] =
            ReadOneItemToString(kCard, g_KTCardFileKeys[i].fileNameKey, g_KTCardFileKeys[i].defaultFileName);
    }
    info.m_CardName = ReadOneItemToString(kCard, u"CardName", u"NoName");
    if (info.m_CardName == u"NoName") {
        // A file that gave no section at all is not a configuration text: empty, cut short, or
        // damaged where its first line or its byte-order mark lies.
        if (m_pProfile->GetGroups().empty())
            SetFault("holds no configuration text (cut short or damaged at its start)");
        else if (m_pProfile->GetGroup(kCard) == nullptr)
            SetFault("has no [CARDINFO] section");
        else
            SetFault("names no card (no CardName in [CARDINFO])");
        return 0;
    }
    info.m_CardVersion = StrToVersionNo(ReadOneItemToString(kCard, u"CardVersion", u"").c_str());
    info.m_DataPath = ReadOneItemToString(kCard, u"DataPath", u"");
    const std::u16string library = ReadOneItemToString(kCard, u"CustomCardDLL", u"");
    if (!info.m_DataPath.empty()) {
        for (std::u16string& name : info.m_FileName) name = m_ConfigFolder + info.m_DataPath + u"/" + name;
    }
    if (info.m_CardNo == 0xFFFF) {
        SetFault("has no card number (CardNo in [CARDINFO])");
        return 0;
    }
    if (info.m_CardVersion == 0) {
        SetFault("has no known card version (CardVersion in [CARDINFO])");
        return 0;
    }

    std::u16string resolved;
    if (!library.empty()) {
        const int checked = CheckDllFile(library.c_str(), resolved);
        if (checked != 1) {
            SetFault("names a card library that cannot be loaded (CustomCardDLL in [CARDINFO])");
            return checked;
        }
    }
    m_CardVersion = info.m_CardVersion;
    info.m_CardType = static_cast<BYTE>(m_ConfigKind);
    CKTCard* card = m_pHost->GetNewCard(info);
    if (card == nullptr ||
        (!resolved.empty() && m_pHost->CardGetNewDllFile(card, library.c_str()) == nullptr)) {
        SetFault("names a card that cannot be made ([CARDINFO])");
        return 0;
    }
    m_CardDataFolder = m_ConfigFolder + info.m_DataPath;
    m_pCard = card;
    return 1;
}

int CKTConfig::ReadSMMenuInfo() {
    static const WCHAR* const kMenu = u"MINIMENUINFO";
    WORD count = 0;
    ReadOneItemToWord(kMenu, u"MenuCount", u"0", &count);
    for (int i = 1; i <= count; ++i) {
        WORD selection = 0;
        ReadOneItemToWord(kMenu, NumberedKey(u"MenuSel00", 2, i).c_str(), u"0", &selection);
        m_pHost->SetDefaultSMMenuSel(i - 1, static_cast<int>(selection) - 1);
    }
    return 0;
}

int CKTConfig::ReadAllDictionary() {
    if (ReadAllDictNewFormat() != 0) return 1;
    return ReadAllDictOldFormat();
}

int CKTConfig::ReadAllDictNewFormat() {
    if (m_ContainerFlag == 0) m_pProfile->SetCurrentFile(m_ConfigFilePath.c_str(), static_cast<BYTE>(m_ConfigKind));
    const CKeyValueGroup* list = m_pProfile->GetGroup(u"DICTLIST");
    if (list == nullptr) return 0;
    const std::vector<CKeyValueGroup::TPair> pairs = list->GetPairs(); // a copy: sections are read meanwhile
    std::unordered_set<std::u16string> read; // folded names of the sections read so far
    for (const CKeyValueGroup::TPair& pair : pairs) {
        if (ktcore::IEqual(pair.value, u"Off")) continue;
        if (!read.insert(ktcore::FoldAscii(pair.key)).second) continue; // named again: see ReadAllDictOldFormat
        if (ReadDictionaryInfo(pair.key.c_str()) == 0) {
            if (&pair != &pairs.back())
                AddValueFault(
                    0xFFFF, u"DICTLIST", pair.key.c_str(),
                    "its section cannot be read, so the dictionaries listed after it are left out");
            break;
        }
    }
    return 1;
}

int CKTConfig::ReadAllDictOldFormat() {
    static const WCHAR* const kInfo = u"DICTIONARYINFO";
    WORD count = 0;
    ReadOneItemToWord(kInfo, u"DictCount", u"0", &count);
    if (count == 0) return (m_pHost->IsDictCardFromSD() != 0 && m_pHost->GetCardUserDictCnt() != 0) ? 1 : 0;
    // A section that the list names again (in any case) is read once: reading it again would
    // only make a second dictionary of the same ID, and a list that names one large section
    // thousands of times would keep the connect busy for hours.
    std::unordered_set<std::u16string> read; // folded names of the sections read so far
    for (int i = 1; i <= count; ++i) {
        const std::u16string section = ReadOneItemToString(kInfo, NumberedKey(u"Dict000", 3, i).c_str(), u"");
        if (section.empty()) return 0;
        if (!read.insert(ktcore::FoldAscii(section)).second) continue;
        if (ReadDictionaryInfo(section.c_str()) == 0) return 0;
    }
    return 1;
}

int CKTConfig::CreateUserCard(int) {
    TKTCardInfo info;
    info.m_CardVersion = 2;
    info.m_CardType = 3;
    return m_pHost->GetNewCard(info) != nullptr ? 1 : 0;
}

int CKTConfig::LoadUserDictionary() {
    m_pHost->LoadUserDictionaries(m_UserDictListPath.c_str());
    return 1;
}

int CKTConfig::CheckDllFile(const WCHAR* name, std::u16string& resolved) {
    resolved.clear();
    const std::u16string text(name != nullptr ? name : u"");
    if (m_ConfigKind == 2) {
        // An SD card's library would have to be copied from the card to the PC and loaded;
        // nothing copied from the unit is ever loaded, so it is refused.
        if (m_pHost->GetSoftExceptionState() == 0) m_pHost->ShowErrorBox((text + u"ファイルを生成できませんでした。").c_str());
        return 0;
    }
    // The library must be the very file the loader will take: the shared object that the
    // bare name maps to ("X.Dll" -> "libX.so") in the plug-in folder. A path, "..", or a
    // character the loader refuses gives no file at all.
    std::string folder = m_pHost->GetPluginFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string file = plat::LibraryFileName(text.c_str());
    bool found = false;
    if (!file.empty() && !folder.empty()) {
        if (std::FILE* handle = std::fopen((folder + file).c_str(), "rb")) {
            std::fclose(handle);
            found = true;
        }
    }
    if (!found) {
        m_pHost->ShowErrorBox((u"Cannot open file " + text + u"\n").c_str());
        return 0;
    }
    // The full path of the name as written; the library object loads it by its bare name.
    resolved = FromUtf8(folder) + text;
    return 1;
}
