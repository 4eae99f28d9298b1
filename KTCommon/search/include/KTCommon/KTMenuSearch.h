// CKTMenuSearch: the headword search over one of a dictionary's menus (data
// file items 1-4) instead of its headword index. A menu carries its own packed
// word index, its own entry table and a class table that gives every word a
// class and every class a block mask, so that a menu list can be searched by
// word and narrowed to one class (the request's class filter). It reuses the
// walk, the input preparation and the duplicate test of CKTNormalSearch; the
// engine's choice of a search object never selects it: a caller asks for it
// by GetDefaultObject. Layout of a menu: KTCommon/MenuLayout.h.
#pragma once

#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/MenuLayout.h"

#include <memory>
#include <utility>
#include <vector>

class CKTProject;

/// The menu's special class description: list offsets and line offsets of menu words, and in
/// the special class mode the table of each word's class list.
struct tagClassInfoEx {
    WORD wFileNo = 0xFFFF; // file holding the menu
    DWORD dwWordCount = 0; // words of the menu
    BYTE bSpecialMode = 0; // 1: special class mode (class sets; no class records used)
    BYTE bHasListOfs = 0;  // list offsets present
    BYTE bOfsNibs = 0;     // nibbles of a list offset and of an offset-table value
    DWORD dwListAddr = 0;  // absolute address of the list offsets
    BYTE bHasOffTable = 0; // offset table present
    BYTE bOffKeyNibs = 0;  // nibbles of an offset-table key
    DWORD dwOffCount = 0;  // offset-table records
    DWORD dwOffAddr = 0;   // absolute address of the offset table
    // Special class mode: two 4-nibble bounds a word (first value, end value) into the list of
    // class values (4 nibbles each).
    DWORD dwBoundsAddr = 0;
    DWORD dwValueAddr = 0;
    DWORD dwValueCount = 0; // class values, cut to what the file holds
};

/// The menu part of the header record.
struct tagMenuInfo {
    DWORD dwMenuAddr = 0xFFFFFFFF; // the menu's item address
    DWORD dwHeaderAddr = 0;        // absolute address of the 2048-byte menu index header
    BYTE bClassKeyNibs = 0, bMaskLayout = 0;
    WORD wClassCount = 0;
    BYTE bClassesPresent = 0, bPrefixNarrowing = 0;
    DWORD dwClassRecAddr = 0;
    WORD wLibraryCount = 0; // the menu's word libraries: word data, character and group tables
    DWORD dwLibAddr[kt::menufile::kMaxMenuLibraries][3] = {};
    tagIndexInfo ClsType; // the class-type table, read like an entry table
    tagClassInfoEx Special;
};

// ---- Class sets of the special class mode ----

/// Sets and values a class-set filter holds at most; a record's counts are clamped to them.
inline constexpr int KT_MENU_CLASS_SETS = 32;
inline constexpr int KT_MENU_CLASS_SET_VALUES = 500;

/// A caller's filter record for a menu in the special class mode: a word passes when its class
/// list holds a value of every set that dwSetMask selects (bit i: set i). A selected set beyond
/// wSetCount is empty, so no word meets it; a mask selecting none lets every word pass.
struct tagMenuClassSets {
    DWORD dwSetMask = 0;
    WORD wSetCount = 0;                        // sets given (more than 32 read as 32)
    WORD wValueCount[KT_MENU_CLASS_SETS] = {}; // values of each set (more than 500 read as 500)
    WORD wValues[KT_MENU_CLASS_SETS][KT_MENU_CLASS_SET_VALUES] = {};
};

/// A filter record as the class test uses it: clamped, each value with the sets holding it.
struct tagMenuClassSetFilter {
    DWORD dwSelected = 0;                            // sets a word must meet
    std::vector<std::pair<WORD, DWORD>> SetsOfValue; // value -> bits of its sets, by value
    /// Bits of the sets holding `value` (0 when none).
    DWORD SetsOf(WORD value) const;
    /// Whether a word with these class values meets every selected set.
    bool Passes(const std::vector<WORD>& classes) const;
};

/// Registers a copy of a filter record (clamped to 32 sets of 500 values) and returns the
/// 32-bit value that names it in a request's class filter (offset 4) for a menu in the special
/// class mode; 0 when 256 records are registered already. A handle is never given twice.
DWORD KTRegisterMenuClassSets(const tagMenuClassSets& record);
/// Forgets a registered record; unknown handles are ignored.
void KTReleaseMenuClassSets(DWORD handle);
/// The registered record of a handle, null for an unknown one.
std::shared_ptr<const tagMenuClassSetFilter> KTMenuClassSetsFromHandle(DWORD handle);

class CKTMenuSearch : public CKTNormalSearch {
public:
    /// The process-wide object, built on the first call.
    static CKTMenuSearch* GetDefaultObject(CKTProject* project = nullptr);
    explicit CKTMenuSearch(CKTProject* project = nullptr);
    CKTMenuSearch(const CKTMenuSearch&) = delete;
    CKTMenuSearch& operator=(const CKTMenuSearch&) = delete;

    // clang-format off
    /// Takes the request (dictionary, menu number, class filter, input), reads the menu's data
    /// map and prepares the input; a menu that cannot be read leaves the search empty.
    void InitSearch(tagNormalSearchInfo* request) override;                    // 1
    // StartSearch (slot 2) is the headword search's: it sets up the block range below, walks
    // to the first fitting word, stops for search kind 21 and fills the window, the class test
    // of kind 22 being in the record building.
    /// The input's block range, narrowed by the request's class filter (SetClassInf(1)) when
    /// there is one and the range is not empty; 1.
    int IdsSetBlkRange() override;
    /// Applies the request's class filter to the block mask (combine 1: AND, else replace);
    /// 1 when the class was found, else 0 (with combine 0 every block is then marked).
    virtual int SetClassInf(int combine);                                      // 45
    /// Up to n records after `from` of the object's own state (the menu producer); how many.
    virtual int norGetNextRecord(tagNormalIndex* state, tagEntryInfo* out, tagEntryInfo* from,
                                 unsigned short n);                            // 46
    /// The same backwards; out[0] the nearest.
    virtual int norGetPrevRecord(tagNormalIndex* state, tagEntryInfo* out, tagEntryInfo* from,
                                 unsigned short n);                            // 47
    // clang-format on
    using CKTNormalSearch::norGetNextRecord;
    using CKTNormalSearch::norGetPrevRecord;

    /// Reads the menu's map (word-library header, menu index header, class and special
    /// descriptions) into the state; 1, or -1 when the menu is absent or does not fit its file.
    int NormalMenuCreateDataMap(tagNormalIndex* state);
    /// The same into any state and menu description: the menu the state's request names
    /// (dictionary, menu number, input language). Leaves this object's search untouched.
    int NormalMenuCreateDataMap(tagNormalIndex* state, tagMenuInfo* menu);
    /// Reads the menu's word-library header at `address` of info's file: library count and the
    /// group values; *headerAddress gets the menu index header's address. 0, or -1 when the
    /// header does not fit the file.
    int MenuInitTextDataSrv(DWORD address, DWORD* headerAddress, tagTextDecodeInfo* info);

    /// Class of a menu word of this search, as GetMenuClsTypeEx with its request's filter.
    DWORD GetMenuClsType(DWORD searchNo);
    /// Class of word `searchNo` of a menu described by `menu`: its class-type table, or in the
    /// special class mode the class-set test for `classFilter` (the filter itself when the word
    /// passes, its complement when not or when the filter names no registered record).
    /// 0xFFFFFFFF when the table is unreadable.
    DWORD GetMenuClsTypeEx(const tagMenuInfo& menu, DWORD searchNo, DWORD classFilter);
    /// The special class test: classFilter or ~classFilter.
    DWORD IdsGetMenuClsTypeEx(const tagClassInfoEx& info, DWORD searchNo, DWORD classFilter);
    /// The class values of a word in the special class mode (empty when it has none or they
    /// cannot be read).
    std::vector<WORD> MenuClassList(const tagClassInfoEx& info, DWORD searchNo);
    /// Entry number of a menu word of this search; 0xFFFFFFFF when the table is unreadable.
    DWORD MenuGetEntryNoBySearNo(DWORD searchNo);
    /// Entry number of word `searchNo` by a menu's header (the state's header after
    /// NormalMenuCreateDataMap); 0xFFFFFFFF when the table is unreadable.
    DWORD MenuGetEntryNoBySearNoEx(const tagIndexInfo& header, DWORD searchNo);
    /// List offset of a menu word; 0 without list offsets or when unreadable.
    WORD IdsMenuGetListOfsBySearNo(DWORD searchNo, const tagClassInfoEx* info);
    /// Line offset of a menu word from the offset table; 0 when it has none.
    WORD IdsMenuGetOffsetBySearNo(DWORD searchNo, const tagClassInfoEx* info);

    tagMenuInfo m_Menu;

private:
    /// The menu producer's word on a record the walk built: the class test and record fields of
    /// search kind 22 with a class filter; false passes the word over.
    bool MenuRecord(tagEntryInfo* record);
    /// Reads n bytes from nibble position pos counted from an absolute address of a file
    /// (n <= 4096); false when they lie outside the file.
    bool ReadNibbleBytes(WORD fileNo, DWORD addr, std::uint64_t pos, DWORD n, BYTE* out);

    CKTProject* m_pMenuProject;
    CKTSearchComm* m_pMenuComm;
};
