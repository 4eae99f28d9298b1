// CKTListString: the one-line string shown for a result record (tagEntryInfo):
// the list line of the result list, the title line at the head of a pop-up
// text and the lines of the pick-jump candidate list. The builders decode
// lines of the entry, choose which line by the dictionary's mark-up rules and
// clean the result by a fixed chain of steps (reference addresses, style
// codes, phonetic and pronunciation spans, configured head and tail codes,
// brackets around the whole line, redundant spaces).
//
// Strings are zero-ended arrays of 16-bit codes (display codes, or Unicode for
// user custom dictionaries). Every builder honours the size it is given: it
// writes at most size - 1 codes and the terminating 0 (nothing for size 0).
// Every builder saves the rule object's domain stack and restores it on every
// way out, so that building a list line in the middle of a layout leaves the
// layout's domain state untouched.
//
// The desktop program derives its own list strings from this class and
// overrides single slots, so the slot order and the data members are kept.
#pragma once

#include "KTApi/WString.h"
#include "KTCommon/KTSearch.h"
#include "platform/types.h"

class CKTProject;
class CKTDictionary;
class CKTDecodeDict;
class CKTTagRuleSet;
class CKTText;

// clang-format off
/// Exchanges a bracket group with the codes around it inside the first n codes of s (the
/// group's opening code at `at`, its closing code at `end`): a group at the start goes behind
/// the rest, any other group in front of what stood before it, written with the codes open and
/// close. The line keeps its n codes (and its terminating 0) in another order.
void KTExchangeBracketGroup(unsigned short* s, DWORD n, DWORD at, DWORD end, WORD open,
                            WORD close);

/// A bracket group inside a line: its opening code at `at` and its closing code at `end`.
struct KTBracketGroup {
    DWORD at = 0, end = 0;
    WORD open = 0, close = 0;
};

/// Finds the group of the first exchange pair of `pairs` ({open, close} codes, ended by a 0
/// code; null for none) whose opening code occurs in the first n codes of s with a closing
/// code after it: the closing code's last occurrence (lastClose), or its first one after the
/// opening code. False when no pair has such a group.
bool KTFindBracketGroup(const unsigned short* s, DWORD n, const WCHAR* pairs, bool lastClose,
                        KTBracketGroup& group);

class CKTListString {
public:
    /// Room of a line work buffer (511 codes and the terminating 0).
    static constexpr unsigned kLineRoom = 512;
    /// Room of each Unicode merge buffer (MergeNxlTag writes at most this many codes, 0 included).
    static constexpr unsigned kMergeRoom = 16384;

    /// Binds the object to the dictionary (its rules of the project's current text window).
    explicit CKTListString(unsigned short dictID);
    CKTListString(const CKTListString&) = delete;
    CKTListString& operator=(const CKTListString&) = delete;

    virtual ~CKTListString();                                                                   // 0
    /// The bound dictionary ID.
    virtual unsigned short GetDictID();                                                         // 1
    /// Re-binds to another dictionary (nothing for the bound one).
    virtual void InitObject(unsigned short dictID);                                             // 2
    /// Title line: dictionary icon, jump begin, headword; its length.
    virtual unsigned short GetTitleHeadStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 3
    /// List line of a result by its entry kind, fully cleaned; its length (0 on no record).
    virtual unsigned short GetIdxListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 4
    /// Headword line.
    virtual unsigned short GetNormalListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 5
    /// Example line.
    virtual unsigned short GetExampleListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 6
    /// Phrase line.
    virtual unsigned short GetPhraseListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 7
    /// Japanese-example line.
    virtual unsigned short GetJapExamListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 8
    /// Line of a Unicode (user custom) dictionary.
    virtual unsigned short GetUcNormalListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 9
    virtual unsigned short GetUcExampleListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 10
    virtual unsigned short GetUcPhraseListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 11
    virtual unsigned short GetUcJapExamListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 12
    /// Closes the jump of a title line (title holds kLineRoom codes); line is not used.
    virtual void addJumpForTitleHeadStr(CKTText* text, unsigned short* title, unsigned long entryNo, unsigned short line); // 13
    /// Line for the pick-jump candidate list.
    virtual unsigned short GetPickJumpListStr(tagEntryInfo* record, unsigned short* out, unsigned int size); // 14
    /// Common cleaning: references, phonetic and pronunciation spans, not-displayed codes.
    virtual void CleanStringByCommonRule(unsigned short* s);                                    // 15
    /// Removes 0xFF02 and 0xFF03.
    virtual void RemoveNotDispCode(unsigned short* s);                                          // 16
    /// Removes a configured code after a book reference.
    virtual void RemoveCodeAfterRefBook(unsigned short* s);                                     // 17
    /// Removes the configured expand code before 0xFF60.
    virtual void XMPRemoveNotDispCodeByExpand(unsigned short* s);                               // 18
    /// Removes pronunciation marks with their addresses.
    virtual void ClearMP3String(unsigned short* s, int unicode);                                // 19
    /// Removes reference addresses and book-reference texts, maps style codes.
    virtual void ClearReferString(unsigned short* s);                                           // 20
    /// Swaps a bracketed part with the text before it.
    virtual void ClearKanjiStr(unsigned short* s);                                              // 21
    /// Copies at most n - 1 codes of a Unicode line without control codes and addresses.
    virtual void ClearUDictIdxList(const unsigned short* src, unsigned short* dst, unsigned short dictID, unsigned int n); // 22
    /// Copies at most n - 1 codes without example-key codes.
    virtual void RemoveCtrExmKey(const unsigned short* src, unsigned short* dst, unsigned long n); // 23
    /// With buf (kMergeRoom codes): joins the line and its continuation lines; without:
    /// counts them. *pCount = 1 + the lines taken.
    virtual void MergeNxlTag(unsigned long entryNo, unsigned short line, unsigned short* buf, unsigned short* pCount); // 24
    /// Derived-word line.
    virtual unsigned short GetDeriveWordStr(const tagEntryInfo* record, unsigned short* out, unsigned int size); // 25
    /// Cuts an index-list line at its first word-class code outside brackets.
    virtual void PreDealIndexList(unsigned short* s);                                           // 26
    /// WStrDelMid for every pair of the table.
    virtual void WStrDelBetween(unsigned short* s, const tagPairCode* pairs);                  // 27
    /// Removes bracketed spans with one adjacent space.
    virtual void WStrDelMid(unsigned short* s, unsigned short begin, unsigned short end);       // 28
    /// Removes a configured pair enclosing the whole string.
    virtual void RemoveBgnEndPariCode(unsigned short* s);                                       // 29
    /// Removes redundant spaces.
    virtual void CheckSpaces(unsigned short* s);                                                // 30
    /// First line with one of attrBits from the record's line (out: kLineRoom codes); 1, 0 at
    /// the entry's border, -1 for attrBits 0.
    virtual int GetTagLine(const tagEntryInfo* record, unsigned long attrBits, unsigned short* out, int direction); // 31
    /// Input kind to cleaning language.
    virtual unsigned char Ime2CleanLangType(unsigned char inputKind);                           // 32

    /// The fixed code tables ({begin, end} pairs ended by {0xFFFF, 0xFFFF}).
    static const tagPairCode kCommonRulePairs[];
    static const tagPairCode kDeriveWordPairs[];

protected:
    /// First headword line from `line` and the list lines after it (out: kLineRoom codes);
    /// the tag of the last line examined.
    unsigned short GetHWListLine(unsigned long entryNo, unsigned short line, unsigned short* out);
    /// Copies src without the pick-skip codes and adds the jump end; the end of out.
    unsigned short* CleanCtrlPickSkip(unsigned short* out, const unsigned short* src, int unicode);
    /// Writes value in `digits` hex digits at p; the end.
    unsigned short* CloseJumpForTitleHeadStr(unsigned short* p, unsigned short digits, unsigned long value, int unicode);

    unsigned short m_DictID;
    unsigned short m_FileNo;
    CKTDictionary* m_pDictionary;
    CKTProject* m_pProject;
    CKTDecodeDict* m_pDecodeDict;
    CKTTagRuleSet* m_pTagRule;

private:
    void Bind(unsigned short dictID, unsigned short window);
    // Our own helpers over the members (null collaborators answer "none").
    CKTTagRuleSet* Rule();
    unsigned short TagOf(unsigned long entryNo, unsigned short line);
    unsigned short Decode(unsigned long entryNo, unsigned short line, unsigned short* out);
    unsigned char Language();
    unsigned char SearchKind();
    bool IsUnicodeFile();
    bool SDDict(const tagEntryInfo* record, unsigned short id);
    void SDSpaceFilter(const tagEntryInfo* record, unsigned short* s);
    void CleanList(unsigned char language, unsigned char kind, unsigned short* s);
    unsigned short NormalLine(const tagEntryInfo* record, unsigned short* work, unsigned int size, bool* derived);
    unsigned short ListLinePath(const tagEntryInfo* record, unsigned short* work, unsigned int size);
};
// clang-format on
