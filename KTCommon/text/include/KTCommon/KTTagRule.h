// Mark-up rules of a dictionary: the abstract rule interface CKTTagRuleSet
// (56 virtual slots, fixed order), the rule object CKTTagRule over the
// tables of item 11 (layout in TagRuleLayout.h) and CKTUCTagRule, the rules
// of user dictionaries.
//
// A decoded entry is a sequence of lines, each with a 16-bit tag code. The
// rule set maps a tag code to a rule (tagTagRule): the kind of line
// (TagLineAttr bits), the domain it opens or closes (TagDomainCode), indents,
// a fixed field length and prefix/postfix constant strings. Which map applies
// depends on the list type (main text, quick view, example entry, idiom
// text) and, in the main text, on the current font's pixel height. Inside a
// domain a rule may be replaced through the domain's override table, up to
// three domain levels deep (innermost first).
//
// The tables are outside data and are checked when they are loaded: every map
// and override entry, override number, string number and domain number must
// lie inside its table, every count inside the item and every constant string
// inside its 128-word record; anything else, or a file without the item, loads
// as "no rules" (every lookup gives the empty rule: all zero, with no override
// table and no strings). Loaded tables are keyed by file number, so a rule
// object shared by two dictionaries (a pop-up level) reloads when it is bound
// to another file.
//
// The slot order of CKTTagRuleSet and the member order of CKTTagRule are an
// interface with the desktop program, whose rule classes derive from them.
#pragma once

#include "KTCommon/TagRuleLayout.h"
#include "platform/types.h"

#include <array>
#include <cstddef>
#include <vector>

class CKTProject;
struct TKTCardTagRuleInfo;
class CDataMng;
class CKTDecodeDict;
class CKTSearch;

/// Line-kind bits of a rule's attribute word.
enum TagLineAttr : DWORD {
    TLA_CHG = 0x1,
    TLA_ND = 0x2,
    TLA_DASH = 0x4,
    TLA_SPACE = 0x8,
    TLA_BMP = 0x10,
    TLA_ATTR = 0x20,
    TLA_TITLE = 0x40,
    TLA_LST = 0x80,
    TLA_HW = 0x100,
    TLA_XML = 0x200,
    TLA_EX = 0x400,
    TLA_NPK = 0x800,
    TLA_ANS = 0x8000,
    TLA_PHR = 0x10000,
    TLA_FIX = 0x20000,
    TLA_ELST = 0x40000,
    TLA_LNKPREV = 0x80000,
    TLA_EXLST = 0x100000,
    TLA_QINZHI = 0x200000,
    TLA_FILL = 0x400000,
    TLA_TBL = 0x800000,
    TLA_INHERIT = 0x1000000,
    TLA_ALIGN_RIGHT = 0x2000000,
    TLA_CENTER = 0x4000000,
    TLA_ALLPREVFIX = 0x8000000,
    TLA_KEY = 0x10000000,
    TLA_FIXLEN = 0x20000000,
    TLA_USER_END = 0x40000000,
    TLA_JBMP = 0x80000000,
};

/// Domain code: low byte the domain number, 0x100 the line begins it, 0x200 ends it; 0 none.
using TagDomainCode = WORD;

/// One rule (22 bytes on file; natural alignment in memory).
struct tagTagRule {
    WORD wDomain;     // TagDomainCode
    DWORD dwAttr;     // TagLineAttr bits
    WORD wReserved;   // kept
    WORD wOverride;   // override-table number, 0xFFFF none
    WORD wPrefix;     // constant-string number, 0xFFFF none
    WORD wPostfix;    // constant-string number, 0xFFFF none
    WORD wIndent;     // low byte first-line indent, high byte fixed field length
    WORD wWrapIndent; // indent of continuation screen lines
    DWORD dwReserved; // kept
};

/// One constant-string record: flag word, parameter words, string, 0; cleared to 0.
using TConstStrRecord = std::array<WORD, kt::tagrule::kConstStrWords>;

/// The loaded tables of one data file. Counts are the sizes of the arrays.
struct tagTagRuleInfo {
    WORD wFileNo = 0xFFFF;                                 // file whose tables were loaded
    BYTE bLoaded = 0;                                      // 1 once loaded
    std::vector<WORD> DomainMatch;                         // per domain number (count A)
    std::vector<WORD> DomainAttr;                          // per domain number
    std::vector<tagTagRule> Rules;                         // count R
    std::vector<std::vector<WORD>> Override;               // L tables of A rule numbers
    std::vector<WORD> DefaultMap;                          // B rule numbers
    std::vector<WORD> ListMap[kt::tagrule::kListTypeMaps]; // list types 1-3; empty = none
    std::vector<short> FontHeight;                         // N pixel heights
    std::vector<std::vector<WORD>> FontMap;                // N maps of B rule numbers
    std::vector<WORD> DomainTable;                         // count G
    std::vector<TConstStrRecord> ConstStr;                 // count S

    /// Drops every table ("no rules"); keeps the file number and the loaded flag.
    void ClearTables();
};

/// The live domain stack: entry n (1..count) is the code pushed n-th, entry count the top.
/// Entry n is wCode[n - 1]; one spare slot past the eighth keeps the "slot above the top"
/// readable at full depth.
struct TDomainStack {
    WORD wCount = 0;
    WORD wCode[kt::tagrule::kMaxDomainDepth + 1] = {};
};

// ---- Parsing the item (shared by the readers and the fuzz target) --------------------
/// Parses a unit dictionary's rule item (the item's bytes); false when it is malformed (the
/// tables are then cleared).
bool KTParseTagRuleItem(const BYTE* item, std::size_t size, tagTagRuleInfo& out);
/// Parses a user dictionary's rule item and builds the fixed tables; false when malformed.
bool KTParseUserTagRuleItem(const BYTE* item, std::size_t size, tagTagRuleInfo& out);
/// Takes a dictionary's tables as the card catalogue holds them, with the item's checks;
/// false (the tables cleared) when they do not hold together.
bool KTTagRuleFromCatalogue(const TKTCardTagRuleInfo& in, tagTagRuleInfo& out);

// clang-format off
/// The abstract rule interface; every operation does nothing and answers 0 (null).
class CKTTagRuleSet {
public:
    virtual ~CKTTagRuleSet();                                                                 // 0
    virtual void ReadTagRuleInfo(WORD fileNo);                                                // 1
    virtual WORD GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out);  // 2
    virtual WORD GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out);  // 3
    virtual DWORD TAG_GET_ATTR(WORD tag, DWORD mask);                                         // 4
    virtual WORD Tag_GetTagCode(DWORD entry, WORD line);                                      // 5
    virtual WORD GetBgnDomain(WORD kind);                                                     // 6
    virtual WORD GetEndDomain(WORD kind);                                                     // 7
    virtual void SetEffectDom(WORD bgn, WORD end);                                            // 8
    virtual DWORD CHG_LN(WORD tag);                                                           // 9
    virtual DWORD LNKPREV_LN(WORD tag);                                                       // 10
    virtual DWORD FIX_LN(WORD tag);                                                           // 11
    virtual DWORD BMP_LN(WORD tag);                                                           // 12
    virtual DWORD JBMP_LN(WORD tag);                                                          // 13
    virtual DWORD ND_LN(WORD tag);                                                            // 14
    virtual DWORD TITLE_LN(WORD tag);                                                         // 15
    virtual DWORD ATTR_LN(WORD tag);                                                          // 16
    virtual DWORD LST_LN(WORD tag);                                                           // 17
    virtual DWORD ELST_LN(WORD tag);                                                          // 18
    virtual DWORD EXLST_LN(WORD tag);                                                         // 19
    virtual DWORD DASH_LN(WORD tag);                                                          // 20
    virtual DWORD SPACE_LN(WORD tag);                                                         // 21
    virtual DWORD HW_LN(WORD tag);                                                            // 22
    virtual DWORD XML_LN(WORD tag);                                                           // 23
    virtual DWORD KEY_LN(WORD tag);                                                           // 24
    virtual DWORD EX_LN(WORD tag);                                                            // 25
    virtual DWORD NPK_LN(WORD tag);                                                           // 26
    virtual DWORD ANS_LN(WORD tag);                                                           // 27
    virtual DWORD PHR_LN(WORD tag);                                                           // 28
    virtual DWORD QINZHI_LN(WORD tag);                                                        // 29
    virtual DWORD FILL_LN(WORD tag);                                                          // 30
    virtual DWORD TBL_LN(WORD tag);                                                           // 31
    virtual DWORD INHERIT_LN(WORD tag);                                                       // 32
    virtual DWORD ALIGN_RIGHT_LN(WORD tag);                                                   // 33
    virtual DWORD CENTER_LN(WORD tag);                                                        // 34
    virtual DWORD ALLPREVFIX_LN(WORD tag);                                                    // 35
    virtual DWORD FIXLEN_LN(WORD tag);                                                        // 36
    virtual WORD ISDOMAIN(WORD tag);                                                          // 37
    virtual int PushDomain(WORD code);                                                        // 38
    virtual WORD PopDomain();                                                                 // 39
    virtual WORD DomainAttr(WORD code);                                                       // 40
    virtual WORD CurrDomain();                                                                // 41
    virtual WORD DomainMatchData(WORD code);                                                  // 42
    virtual DWORD GET_TAG_ATTR(WORD tag);                                                     // 43
    virtual WORD BEGIN_INDENT(WORD tag);                                                      // 44
    virtual WORD WRAP_INDENT(WORD tag);                                                       // 45
    virtual WORD* GetTagPrevfix(WORD tag);                                                    // 46
    virtual WORD* GetTagPostfix(WORD tag);                                                    // 47
    virtual WORD GetFixLen(WORD tag);                                                         // 48
    virtual int DomainIsEmpty();                                                              // 49
    virtual void EmptyStack();                                                                // 50
    virtual void PushStack(TDomainStack* save);                                               // 51
    virtual void PopStack(TDomainStack* save);                                                // 52
    virtual void BuildDomainStack(DWORD entry, WORD lines);                                   // 53
    virtual void InitTagRule();                                                               // 54
    virtual void SetActTagListType(WORD type);                                                // 55
    virtual void SetQVMode(BYTE mode);                                                        // 56
};

/// The rule object of a unit dictionary's data file.
class CKTTagRule : public CKTTagRuleSet {
public:
    explicit CKTTagRule(CKTProject* project);
    CKTTagRule(const CKTTagRule&) = default;
    CKTTagRule& operator=(const CKTTagRule&) = default;
    ~CKTTagRule() override;

    /// Loads the tables of the file (once per file number); a file without a valid item
    /// loads as "no rules". Unit read failures leave the tables unloaded.
    void ReadTagRuleInfo(WORD fileNo) override;                                               // 1
    /// The next line of the unit being shown; its tag code, 0xFFFF when there is none.
    WORD GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override; // 2
    /// The previous line of the unit being shown; its tag code, 0xFFFF when there is none.
    WORD GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override; // 3
    /// Attribute word of the tag's rule (domain overrides applied) AND mask.
    DWORD TAG_GET_ATTR(WORD tag, DWORD mask) override;                                        // 4
    /// Tag code of a line of the entry; 0xFFFF past the last line.
    WORD Tag_GetTagCode(DWORD entry, WORD line) override;                                     // 5
    /// The domain code (with 0x100) that begins a unit of the kind; 0 when none.
    WORD GetBgnDomain(WORD kind) override;                                                    // 6
    /// The domain code (with 0x200) that ends a unit of the kind; 0 when none.
    WORD GetEndDomain(WORD kind) override;                                                    // 7
    void SetEffectDom(WORD bgn, WORD end) override;                                           // 8
    DWORD CHG_LN(WORD tag) override;                                                          // 9
    DWORD LNKPREV_LN(WORD tag) override;                                                      // 10
    DWORD FIX_LN(WORD tag) override;                                                          // 11
    DWORD BMP_LN(WORD tag) override;                                                          // 12
    DWORD JBMP_LN(WORD tag) override;                                                         // 13
    DWORD ND_LN(WORD tag) override;                                                           // 14
    DWORD TITLE_LN(WORD tag) override;                                                        // 15
    DWORD ATTR_LN(WORD tag) override;                                                         // 16
    DWORD LST_LN(WORD tag) override;                                                          // 17
    DWORD ELST_LN(WORD tag) override;                                                         // 18
    DWORD EXLST_LN(WORD tag) override;                                                        // 19
    DWORD DASH_LN(WORD tag) override;                                                         // 20
    DWORD SPACE_LN(WORD tag) override;                                                        // 21
    DWORD HW_LN(WORD tag) override;                                                           // 22
    DWORD XML_LN(WORD tag) override;                                                          // 23
    DWORD KEY_LN(WORD tag) override;                                                          // 24
    DWORD EX_LN(WORD tag) override;                                                           // 25
    DWORD NPK_LN(WORD tag) override;                                                          // 26
    DWORD ANS_LN(WORD tag) override;                                                          // 27
    DWORD PHR_LN(WORD tag) override;                                                          // 28
    DWORD QINZHI_LN(WORD tag) override;                                                       // 29
    DWORD FILL_LN(WORD tag) override;                                                         // 30
    DWORD TBL_LN(WORD tag) override;                                                          // 31
    DWORD INHERIT_LN(WORD tag) override;                                                      // 32
    DWORD ALIGN_RIGHT_LN(WORD tag) override;                                                  // 33
    DWORD CENTER_LN(WORD tag) override;                                                       // 34
    DWORD ALLPREVFIX_LN(WORD tag) override;                                                   // 35
    DWORD FIXLEN_LN(WORD tag) override;                                                       // 36
    /// Domain code of the tag's list-type rule (no override).
    WORD ISDOMAIN(WORD tag) override;                                                         // 37
    /// Pushes a domain code; 0, or -1 when the stack already holds 8 codes (refused).
    int PushDomain(WORD code) override;                                                       // 38
    /// Pops the top; the new top code, 0 when the stack is (or was) empty.
    WORD PopDomain() override;                                                                // 39
    /// Attribute word of domain number (code AND 0xFF); 0 outside the table.
    WORD DomainAttr(WORD code) override;                                                      // 40
    /// The top code, 0 when the stack is empty.
    WORD CurrDomain() override;                                                               // 41
    /// Match word of domain number (code AND 0xFF); 0 outside the table, 0xFFFF (every kind)
    /// when the tables have no domains.
    WORD DomainMatchData(WORD code) override;                                                 // 42
    DWORD GET_TAG_ATTR(WORD tag) override;                                                    // 43
    WORD BEGIN_INDENT(WORD tag) override;                                                     // 44
    WORD WRAP_INDENT(WORD tag) override;                                                      // 45
    /// The prefix record copied into the shared string buffer; null when the rule has none.
    WORD* GetTagPrevfix(WORD tag) override;                                                   // 46
    /// The postfix record copied into the shared string buffer; null when the rule has none.
    WORD* GetTagPostfix(WORD tag) override;                                                   // 47
    /// Fixed field length of the list-type rule; 0xFFFF without FIXLEN_LN.
    WORD GetFixLen(WORD tag) override;                                                        // 48
    int DomainIsEmpty() override;                                                             // 49
    void EmptyStack() override;                                                               // 50
    void PushStack(TDomainStack* save) override;                                              // 51
    void PopStack(TDomainStack* save) override;                                               // 52
    /// Rebuilds the stack from lines 0 .. lines-1 of the entry.
    void BuildDomainStack(DWORD entry, WORD lines) override;                                  // 53
    void InitTagRule() override;                                                              // 54
    void SetActTagListType(WORD type) override;                                               // 55
    void SetQVMode(BYTE mode) override;                                                       // 56

    // Our own, for tools and tests (not slots).
    /// The loaded tables.
    const tagTagRuleInfo& Tables() const { return *m_pTagRuleInfo; }
    /// The rule of the tag by list type (no override); the empty rule outside the tables.
    tagTagRule ListTypeRule(WORD tag);
    /// The rule of the tag with domain overrides; the empty rule outside the tables.
    tagTagRule ResolvedRule(WORD tag);
    /// Number of parameter words of a constant-string record with these flags.
    static int GetConstStrFlagNo(WORD flags);

protected:
    /// Reads the item's bytes (the item runs to the next item or the file's end); false
    /// when the file has no item 11.
    bool ReadItemBytes(WORD fileNo, std::vector<BYTE>& bytes);
    /// ReadTagRuleInfo of both forms: records the file number, then (unless this file's tables
    /// are loaded) reads and parses the item, "no rules" when it is missing or malformed.
    void LoadTables(WORD fileNo, bool user);
    /// A walk passing a line that is not laid out: an ATTR_LN line reports its number in
    /// out[0], an ANS_LN line its decoded text in out (flag = 1 for both); 1 for an attribute
    /// line, 2 for an answer line, 0 for any other line.
    int ReportPassedLine(WORD tag, DWORD entry, WORD line, WORD* flag, WORD* out);
    /// The domain code of a walk kind's domain-table word with `edge` (0x100 or 0x200); 0 when
    /// the word is 0 or the table too short.
    WORD DomainOfKind(WORD kind, WORD edge);
    /// True when the file is a card file whose data comes from the card catalogue.
    bool CatalogueFile();
    /// Nested-explanation test of a domain code (used by both walks).
    bool NestedExplanation(WORD code);
    /// Copies constant string n into the string buffer; null for 0xFFFF or outside the table.
    WORD* ConstString(WORD n);

public:
    // Data members, in the order the desktop program's subclasses read them.
    CKTProject* m_pProject;             // 1
    CDataMng* m_pDataMng;               // 2
    CKTDecodeDict* m_pDecodeDict;       // 3
    WORD m_wReserved;                   // 4
    WORD m_wFileNo;                     // 5
    TDomainStack* m_pDomainStack;       // 6
    WORD* m_pEffectDom;                 // 7
    tagTagRuleInfo* m_pTagRuleInfo;     // 8
    tagTagRuleInfo m_TagRuleInfo;       // 9
    TDomainStack m_DomainStack;         // 10
    WORD m_EffectDom[2];                // 11 begin code, end code
    WORD m_wActTagListType;             // 12
    WORD m_StrBuf[kt::tagrule::kConstStrWords]; // 13
    BYTE m_bQVMode;                     // 14
};

/// The rule object of a user dictionary: a tag-to-rule list, fixed domains, simpler walks.
class CKTUCTagRule : public CKTTagRule {
public:
    explicit CKTUCTagRule(CKTProject* project) : CKTTagRule(project) {}
    ~CKTUCTagRule() override;

    void ReadTagRuleInfo(WORD fileNo) override;                                               // 1
    WORD GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override; // 2
    WORD GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override; // 3

    /// 1 when the tag is ND_LN with the block-end bit 0x40000000.
    int IsEndLine(WORD tag);

private:
    int IsBeginLine(WORD tag);
};
// clang-format on

// ---- Idiom-text crossing --------------------------------------------------------------
/// What a walk in idiom text needs of the text object of the current text window: its idiom
/// search and the entry it shows. The text object registers itself; without one, walks in
/// idiom text end at the entry's border.
class IKTIdiomTextCrossing {
public:
    virtual ~IKTIdiomTextCrossing() = default;
    /// The idiom search of the dictionary's text object in the current window; null when none.
    virtual CKTSearch* IdiomSearch(CKTProject* project, WORD fileNo) = 0;
    /// Number of records of that search (the most crossings a walk may make).
    virtual DWORD IdiomRecordCount(CKTProject* project, WORD fileNo) = 0;
    /// Tells the text object that the walk moved to another idiom entry.
    virtual void SetIdiomEntry(CKTProject* project, WORD fileNo, DWORD entry) = 0;
};
/// Sets the process-wide crossing provider (null: none); returns the previous one.
IKTIdiomTextCrossing* KTSetIdiomTextCrossing(IKTIdiomTextCrossing* crossing);
