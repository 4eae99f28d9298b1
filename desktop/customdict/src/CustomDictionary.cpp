// The twelve custom dictionary classes, their factories and the factory
// table: companion creation (list strings, text and rule objects kept in the
// base class's cache members), the history and word-collection records of
// 333 and 258, 258's search IDs and 100's supplement icon.
#include "customdict/CustomDictionary.h"

#include "customdict/CustomListString.h"
#include "customdict/CustomText.h"

#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/TagRuleLayout.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace {

using kt::tagrule::kDomainBegin;

// Flag bit that 258's history handling tests on a record and then clears. The two constants below
// are the data type and the domain attribute that 258's code compares against.
constexpr DWORD kFlagReference = 0x20000;
constexpr WORD kKindExampleEntry = 0x80;
// Domain attribute of the idiom domain. 258 gives search ID 2 to a record whose nearest opening
// domain line has this attribute.
constexpr WORD kIdiomDomain = 16;

/// The dictionary's list string of class L, made on the first request and kept.
template <class L> CKTListString* OwnListString(CKTListString*& slot, WORD dictID) {
    // The object is made with nothrow new, so a failed allocation leaves the slot null and the
    // next request tries again. The dictID is used only at creation: later calls return the same
    // object whatever ID they pass.
    if (!slot)
        slot = new (std::nothrow) L(dictID);
    return slot;
}

/// The main text object of class T (window 0), made on the first request and kept.
template <class T> CKTText* OwnText(CKTText*& slot, CKTProject* project) {
    // The project is bound once, at creation. The dictionary keeps the object in its slot until
    // its destructor deletes it.
    if (!slot)
        slot = new (std::nothrow) T(project);
    return slot;
}

/// A rule object of class R in the slot, made on the first request and bound to the file.
template <class R>
CKTTagRuleSet* OwnTagRule(CKTTagRuleSet*& slot, CKTProject* project, WORD fileNo) {
    // The rule file is read only once, when the object is created. Later calls return the same
    // object without reading again, and a failed allocation skips the read and returns null.
    if (!slot) {
        slot = new (std::nothrow) R(project);
        if (slot)
            slot->ReadTagRuleInfo(fileNo);
    }
    return slot;
}

// Allocation failure gives null instead of an exception. Each factory passes that null straight to
// its caller.
template <class D> CKTDictionary* NewDict(TKTDictInfo* info, CKTCard* card, CKTProject* project) {
    return new (std::nothrow) D(info, card, project);
}

} // namespace

// ---- 385, 322, 412, 66, 410: list strings -----------------------------------------------------

CCustomDictionary385::~CCustomDictionary385() {
    // std::exchange nulls the member as it is deleted, so the slot never points at freed memory.
    delete std::exchange(m_pListString, nullptr);
}
CKTListString* CCustomDictionary385::GetListString(WORD dictID) {
    return OwnListString<CCustomListString385>(m_pListString, dictID);
}

CCustomDictionary322::~CCustomDictionary322() {
    delete std::exchange(m_pListString, nullptr);
}
CKTListString* CCustomDictionary322::GetListString(WORD dictID) {
    return OwnListString<CCustomListString322>(m_pListString, dictID);
}

CCustomDictionary412::~CCustomDictionary412() {
    delete std::exchange(m_pListString, nullptr);
}
CKTListString* CCustomDictionary412::GetListString(WORD dictID) {
    return OwnListString<CCustomListString412>(m_pListString, dictID);
}

CCustomDictionary66::~CCustomDictionary66() {
    delete std::exchange(m_pListString, nullptr);
}
CKTListString* CCustomDictionary66::GetListString(WORD dictID) {
    return OwnListString<CCustomListString66>(m_pListString, dictID);
}

CCustomDictionary410::~CCustomDictionary410() {
    delete std::exchange(m_pListString, nullptr);
}
CKTListString* CCustomDictionary410::GetListString(WORD dictID) {
    return OwnListString<CCustomListString410>(m_pListString, dictID);
}

// ---- 333: records stand for the whole entry -----------------------------------------------------

CCustomDictionary333::~CCustomDictionary333() = default;

// The base handles the record first, and it receives it as given. Only afterwards is the record
// rewritten to stand for the whole entry.
void CCustomDictionary333::ModifyHistEntryInfo(tagEntryInfo* entry, int flag) {
    CKTDictionary::ModifyHistEntryInfo(entry, flag);
    if (!entry)
        return;
    CKTDictionary* active = m_pProject ? m_pProject->GetActivedDict() : nullptr;
    const BYTE type = active ? active->GetSearchType() : 0;
    if (type >= 2 && type <= 4)
        return;
    entry->bCodeType = 4;
    entry->wLineOffset = 0;
    entry->dwFlags = 0;
    entry->wIndexKind = 0xFFFF;
}

// Word-collection records get the same treatment as history records.
void CCustomDictionary333::ModifyMemoEntryInfo(tagEntryInfo* entry, int flag) {
    ModifyHistEntryInfo(entry, flag);
}

BYTE CCustomDictionary333::GetSearchID(tagEntryInfo* entry, BYTE language) {
    return CKTDictionary::GetSearchID(entry, language);
}

// ---- 258: example-entry references and the idiom-domain search ID ------------------------------

CCustomDictionary258::~CCustomDictionary258() = default;

// An example-entry record with the reference flag loses its line offset and that flag before the
// base sees it. For example, flags 0x20008 become 0x00008 and the line becomes 0, so the base
// stores a record of the entry's start.
void CCustomDictionary258::ModifyHistEntryInfo(tagEntryInfo* entry, int flag) {
    if (entry && (entry->dwFlags & kFlagReference) &&
        GetDataTypeByEntryInfo(entry) == kKindExampleEntry) {
        entry->wLineOffset = 0;
        entry->dwFlags &= ~kFlagReference;
    }
    CKTDictionary::ModifyHistEntryInfo(entry, flag);
}

void CCustomDictionary258::ModifyMemoEntryInfo(tagEntryInfo* entry, int flag) {
    ModifyHistEntryInfo(entry, flag);
}

// Gives true only when the nearest domain-opening line at or above the record's line has an
// attribute other than 16. A null record, no rule object, a 0xFFFF tag or no opening line at all
// gives false.
bool CCustomDictionary258::InNonIdiomDomain(tagEntryInfo* entry) {
    if (!entry)
        return false;
    // The rule object is that of the window the project's text type names, or window 0 when there
    // is no project.
    CKTTagRuleSet* rule = GetTagRule(entry->wDictID, m_pProject ? m_pProject->GetTextType() : 0);
    if (!rule)
        return false;
    // Back from the entry's line to line 0: the first line that opens a domain decides.
    for (DWORD l = entry->wLineOffset + 1u; l-- > 0;) {
        // The DWORD counter starts one past the line and is decremented in the test. Line offset 5
        // therefore visits 5, 4, 3, 2, 1, 0, and offset 0xFFFF does not wrap in 16 bits.
        const WORD tag = rule->Tag_GetTagCode(entry->dwEntryNo, static_cast<WORD>(l));
        if (tag == 0xFFFF)
            return false;
        const WORD domain = rule->ISDOMAIN(tag);
        if (domain & kDomainBegin)
            return rule->DomainAttr(domain) != kIdiomDomain;
    }
    return false;
}

// Search ID 1 inside a non-idiom domain. Every other case gives 2: idiom domain, no domain, no
// rule or a null record. The language is ignored.
BYTE CCustomDictionary258::GetSearchID(tagEntryInfo* entry, BYTE) {
    return InNonIdiomDomain(entry) ? 1 : 2;
}

// Picking a word for a normal search uses the same domain test as GetSearchID.
WORD CCustomDictionary258::GetPickNormalSearchID(tagEntryInfo* entry) {
    return InNonIdiomDomain(entry) ? 1 : 2;
}

// ---- 319: list string and text ------------------------------------------------------------------

CCustomDictionary319::~CCustomDictionary319() {
    // 319 owns both its list string and its window-0 text, so it deletes both.
    delete std::exchange(m_pListString, nullptr);
    delete std::exchange(m_pMainText, nullptr);
}
CKTText* CCustomDictionary319::GetText(WORD dictID, WORD window) {
    // Only window 0 gets 319's own text class. Every other window gets the base's text object.
    if (window != 0)
        return CKTDictionary::GetText(dictID, window);
    return OwnText<CCustomCommText319>(m_pMainText, m_pProject);
}
CKTListString* CCustomDictionary319::GetListString(WORD dictID) {
    return OwnListString<CCustomListString319>(m_pListString, dictID);
}

// ---- 414: rule object
// ----------------------------------------------------------------------------

CCustomDictionary414::~CCustomDictionary414() = default; // the base deletes the rule object
CKTTagRuleSet* CCustomDictionary414::GetTagRule(WORD dictID, WORD window) {
    // Only window 0 gets 414's rule class. It reads its rules from the dictionary's file map
    // number.
    if (window != 0)
        return CKTDictionary::GetTagRule(dictID, window);
    return OwnTagRule<CCustomTagRule414>(m_pMainTagRule, m_pProject, m_DictInfo.m_FileMapNo);
}

// ---- 100: icons, list string, text and rule object ---------------------------------------------

CCustomDictionary100::CCustomDictionary100(const TKTDictInfo* dictInfo, CKTCard* card,
                                           CKTProject* project)
    : CKTDictionary(dictInfo, card, project) {}

CCustomDictionary100::~CCustomDictionary100() {
    delete std::exchange(m_pListString, nullptr);
    delete std::exchange(m_pMainText, nullptr);
    // Nulling the member as it is deleted means the base destructor, which deletes the rule object
    // of 414, finds nothing left to delete here.
    if (m_pMainTagRule)
        delete std::exchange(m_pMainTagRule, nullptr);
}

WORD CCustomDictionary100::GetDictIconID(WORD, tagEntryInfo* entry) {
    // Entries numbered above kLastMainEntry show the supplement icon that the factory made. Other
    // entries, and a null record, show the dictionary's own icon. The first parameter is ignored.
    if (entry && entry->dwEntryNo > kLastMainEntry)
        return m_wSupplementIcon;
    return m_DictInfo.m_DictIcon;
}

// Writes 0xFF4E, the icon code, 0xFF4F and a 0, so out needs room for four codes. Returns 3, or 0
// for a null buffer; 410's title head builds the same form.
int CCustomDictionary100::GetDictIconString(WCHAR* out, tagEntryInfo* entry) {
    if (!out)
        return 0;
    out[0] = 0xFF4E;
    out[1] = GetDictIconID(0, entry);
    out[2] = 0xFF4F;
    out[3] = 0;
    return 3;
}

CKTText* CCustomDictionary100::GetText(WORD dictID, WORD window) {
    if (window != 0)
        return CKTDictionary::GetText(dictID, window);
    return OwnText<CCustomCommText100>(m_pMainText, m_pProject);
}

CKTTagRuleSet* CCustomDictionary100::GetTagRule(WORD dictID, WORD window) {
    if (window != 0)
        return CKTDictionary::GetTagRule(dictID, window);
    return OwnTagRule<CCustomTagRule100>(m_pMainTagRule, m_pProject, m_DictInfo.m_FileMapNo);
}

CKTListString* CCustomDictionary100::GetListString(WORD dictID) {
    return OwnListString<CCustomListString100>(m_pListString, dictID);
}

// ---- 587: text and a rule object of its own in every window
// --------------------------------------

CCustomDictionary587::~CCustomDictionary587() {
    delete std::exchange(m_pMainText, nullptr);
    // Windows from 1 up hold 587's own rule objects. If the shared slot still points at one, it is
    // nulled before the delete so it never refers to freed memory. Window 0 is left to the base.
    for (int w = 1; w < KT_TEXT_WINDOWS; ++w) {
        if (m_pTagRule[w] == m_pOwnPopRule[w])
            m_pTagRule[w] = nullptr;
        delete std::exchange(m_pOwnPopRule[w], nullptr);
    }
    // The base destructor deletes the main window's rule object.
}

CKTText* CCustomDictionary587::GetText(WORD dictID, WORD window) {
    if (window != 0)
        return CKTDictionary::GetText(dictID, window);
    return OwnText<CCustomCommText587>(m_pMainText, m_pProject);
}

// The dictID is ignored, and an invalid window gives null. Every window gets a 587 rule object of
// its own.
CKTTagRuleSet* CCustomDictionary587::GetTagRule(WORD, WORD window) {
    if (!ValidWindow(window))
        return nullptr;
    if (window == 0)
        return OwnTagRule<CCustomTagRule587>(m_pMainTagRule, m_pProject, m_DictInfo.m_FileMapNo);
    // A popup window's own object is copied into the shared slot, so other code reading that slot
    // finds it. A failed allocation leaves both slots null.
    OwnTagRule<CCustomTagRule587>(m_pOwnPopRule[window], m_pProject, m_DictInfo.m_FileMapNo);
    m_pTagRule[window] = m_pOwnPopRule[window];
    return m_pTagRule[window];
}

// ---- 395: text
// ---------------------------------------------------------------------------------------

CCustomDictionary395::~CCustomDictionary395() {
    delete std::exchange(m_pMainText, nullptr);
}
// 395's text class derives from 100's, so its window-0 entries keep 100's layout, in which an
// example entry starts at its own line.
CKTText* CCustomDictionary395::GetText(WORD dictID, WORD window) {
    if (window != 0)
        return CKTDictionary::GetText(dictID, window);
    return OwnText<CCustomCommText395>(m_pMainText, m_pProject);
}

// ---- Factories
// ----------------------------------------------------------------------------------------

CKTDictionary* NewCustomDictionary385(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary385>(i, c, p);
}
CKTDictionary* NewCustomDictionary322(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary322>(i, c, p);
}
CKTDictionary* NewCustomDictionary412(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary412>(i, c, p);
}
CKTDictionary* NewCustomDictionary333(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary333>(i, c, p);
}
CKTDictionary* NewCustomDictionary258(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary258>(i, c, p);
}
CKTDictionary* NewCustomDictionary319(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary319>(i, c, p);
}
CKTDictionary* NewCustomDictionary414(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary414>(i, c, p);
}
CKTDictionary* NewCustomDictionary100(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    // The supplement icon is made from a fixed three-character label once the dictionary exists.
    // GetDictIconID returns it for supplement entries.
    auto* dict = new (std::nothrow) CCustomDictionary100(i, c, p);
    if (dict)
        dict->m_wSupplementIcon = CFontDisplay::CreateDictIcon(u"研和補");
    return dict;
}
CKTDictionary* NewCustomDictionary66(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary66>(i, c, p);
}
CKTDictionary* NewCustomDictionary587(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary587>(i, c, p);
}
CKTDictionary* NewCustomDictionary410(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary410>(i, c, p);
}
CKTDictionary* NewCustomDictionary395(TKTDictInfo* i, CKTCard* c, CKTProject* p) {
    return NewDict<CCustomDictionary395>(i, c, p);
}

const TCustomDict* CustomDictFactoryTable() {
    // The table is static, so every call returns the same array. It holds twelve ID and factory
    // pairs, ended by ID 0xFFFF with a null factory.
    static const TCustomDict table[] = {
        {412, &NewCustomDictionary412},
        {333, &NewCustomDictionary333},
        {258, &NewCustomDictionary258},
        {319, &NewCustomDictionary319},
        {414, &NewCustomDictionary414},
        {100, &NewCustomDictionary100},
        {66, &NewCustomDictionary66},
        {587, &NewCustomDictionary587},
        {410, &NewCustomDictionary410},
        {395, &NewCustomDictionary395},
        {385, &NewCustomDictionary385},
        {322, &NewCustomDictionary322},
        {0xFFFF, nullptr},
    };
    return table;
}

CKTCommText* NewCustomCommText(CKTProject* project, WORD dictID) {
    // Only 319, 100, 395 and 587 have text classes of their own. Any other ID gives null, and so
    // does a failed allocation.
    switch (dictID) {
    case 319:
        return new (std::nothrow) CCustomCommText319(project);
    case 100:
        return new (std::nothrow) CCustomCommText100(project);
    case 395:
        return new (std::nothrow) CCustomCommText395(project);
    case 587:
        return new (std::nothrow) CCustomCommText587(project);
    default:
        return nullptr;
    }
}

std::string KTClassNameOf(const void* object, const std::type_info& type) {
    // A null object gives an empty string; the type is not consulted.
    if (!object)
        return {};
    int status = 0;
    // The demangled buffer comes from malloc and is freed through std::free by the unique_ptr.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // If demangling fails, the raw type name is returned. The char pointer is copied into the
    // string before the unique_ptr frees its buffer.
    return status == 0 && name ? name.get() : type.name();
}
