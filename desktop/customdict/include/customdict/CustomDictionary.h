// The program's own dictionary classes: twelve of the unit's dictionaries
// behave differently from the engine's general CKTDictionary in their list
// lines, entry layout, tag-line walks, icons or stored records. The engine
// builds them through the factory table (CustomDictFactoryTable) at every
// connect and calls them only through CKTDictionary's slots; each override
// keeps the base operation's arguments and result.
//
// Companion objects (list strings, text objects, rule objects) are created on
// first request, kept in the base class's cache members and deleted with
// their dictionary.
#pragma once

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTProject.h"

class CKTCommText;

#include <string>
#include <typeinfo>

// clang-format off
class CCustomDictionary385 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary385() override;
    CKTListString* GetListString(WORD dictID) override;
};

class CCustomDictionary322 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary322() override;
    CKTListString* GetListString(WORD dictID) override;
};

class CCustomDictionary412 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary412() override;
    CKTListString* GetListString(WORD dictID) override;
};

class CCustomDictionary333 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary333() override;
    /// The base preparation; then, unless the active dictionary searches by type 2-4, the
    /// record stands for the whole entry: code type 4, line 0, flags 0, index kind 0xFFFF.
    void ModifyHistEntryInfo(tagEntryInfo* entry, int flag) override;
    /// The same as for the history (the line of an inside record is kept).
    void ModifyMemoEntryInfo(tagEntryInfo* entry, int flag) override;
    BYTE GetSearchID(tagEntryInfo* entry, BYTE language) override;
};

class CCustomDictionary258 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary258() override;
    /// A reference record of an example entry goes in at line 0 without flag 0x20000.
    void ModifyHistEntryInfo(tagEntryInfo* entry, int flag) override;
    void ModifyMemoEntryInfo(tagEntryInfo* entry, int flag) override;
    /// 1 inside a domain of another kind than idioms (16), else 2.
    BYTE GetSearchID(tagEntryInfo* entry, BYTE language) override;
    WORD GetPickNormalSearchID(tagEntryInfo* entry) override;

private:
    bool InNonIdiomDomain(tagEntryInfo* entry);
};

class CCustomDictionary319 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary319() override;
    CKTText* GetText(WORD dictID, WORD window) override;
    CKTListString* GetListString(WORD dictID) override;
};

class CCustomDictionary414 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary414() override;
    CKTTagRuleSet* GetTagRule(WORD dictID, WORD window) override;
};

class CCustomDictionary100 : public CKTDictionary {
public:
    /// Entries past this number belong to the supplement and show its icon.
    static constexpr DWORD kLastMainEntry = 130236;

    CCustomDictionary100(const TKTDictInfo* dictInfo, CKTCard* card, CKTProject* project);
    ~CCustomDictionary100() override;
    /// The supplement icon for supplement entries, else the description's icon (any kind).
    WORD GetDictIconID(WORD kind, tagEntryInfo* entry) override;
    /// 0xFF4E, the icon code, 0xFF4F and a zero; 3.
    int GetDictIconString(WCHAR* out, tagEntryInfo* entry) override;
    CKTText* GetText(WORD dictID, WORD window) override;
    CKTTagRuleSet* GetTagRule(WORD dictID, WORD window) override;
    CKTListString* GetListString(WORD dictID) override;

    WORD m_wSupplementIcon = 0;
};

class CCustomDictionary66 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary66() override;
    CKTListString* GetListString(WORD dictID) override;
};

class CCustomDictionary587 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    /// Deletes the main text and every rule object it made (main window and pop-ups).
    ~CCustomDictionary587() override;
    CKTText* GetText(WORD dictID, WORD window) override;
    /// Its own rule object for every window.
    CKTTagRuleSet* GetTagRule(WORD dictID, WORD window) override;

private:
    // The pop-up windows' rule objects it made, kept apart from the cache members (which
    // closing a pop-up clears) so that they are reused and freed with the dictionary.
    CKTTagRuleSet* m_pOwnPopRule[KT_TEXT_WINDOWS] = {};
};

class CCustomDictionary410 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary410() override;
    CKTListString* GetListString(WORD dictID) override;
};

class CCustomDictionary395 : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    ~CCustomDictionary395() override;
    CKTText* GetText(WORD dictID, WORD window) override;
};
// clang-format on

// The factories of the table rows: each allocates its class on the base constructor's
// arguments; null when the allocation fails.
CKTDictionary* NewCustomDictionary385(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary322(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary412(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary333(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary258(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary319(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary414(TKTDictInfo* info, CKTCard* card, CKTProject* project);
/// Also makes the supplement icon from its label.
CKTDictionary* NewCustomDictionary100(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary66(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary587(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary410(TKTDictInfo* info, CKTCard* card, CKTProject* project);
CKTDictionary* NewCustomDictionary395(TKTDictInfo* info, CKTCard* card, CKTProject* project);

/// The static factory table of the twelve dictionaries, ended by ID 0xFFFF (the same address
/// on every call; the engine keeps it).
const TCustomDict* CustomDictFactoryTable();

/// A new text object of the class the dictionary's main text is laid out with, for tools
/// that lay entries out without a text window; null for the engine's own layout.
CKTCommText* NewCustomCommText(CKTProject* project, WORD dictID);

/// The class name of an engine object as declared ("CCustomDictionary385", "CKTDictionary");
/// for tests and developer tools.
std::string KTClassNameOf(const void* object, const std::type_info& type);
template <class T> std::string KTClassNameOf(const T& object) {
    return KTClassNameOf(&object, typeid(object));
}
