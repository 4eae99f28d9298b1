// The word splitter: cuts one zero-ended line of entry text (display codes,
// or UTF-16 in Unicode dictionaries) into the units the entry layout places
// whole: an English word with its joiners, a number, one Japanese character
// with its adhering signs, or one other sign, each with the opening signs in
// front of it, the closing signs behind it and the control codes that belong
// to it. A hand-written lexer (KTSplitWordLex.cpp) classifies the characters
// by the type words of the unit's fonts (KTSplitWordType.cpp); a table-driven
// LALR(1) parser (KTSplitWordParse.cpp) joins opening tokens to the word after
// them and closing tokens to the word before them.
//
// CKTSplitWord is the interface the dictionaries hand out, CKTCommSplitWord
// the splitter of display-code text and CKTUCSplitWord that of Unicode text.
// Slot and member orders follow the interface's documented order.
#pragma once

#include "platform/types.h"

class CKTProject;
class CFontDisplay;
class CKTSplitCode;

/// One unit of a split line (also the parser's value type).
struct tagParseUnitInfo {
    WORD wOffset; // index of the unit's first code in the text
    WORD wLength; // number of codes
    BYTE bType;   // 0 text, 1 reference, 2 picture, 3 URL, 4 background colour
};
using YYSTYPE = tagParseUnitInfo;

/// Unit types set after the parse.
enum : BYTE {
    KT_UNIT_TEXT = 0,
    KT_UNIT_REFER = 1,
    KT_UNIT_PICTURE = 2,
    KT_UNIT_URL = 3,
    KT_UNIT_BKCOLOR = 4,
};

/// Tokens of the splitter's grammar.
enum : WORD {
    KT_TOK_END = 0,
    KT_TOK_ENGLISH = 257,
    KT_TOK_NUMBER = 258,
    KT_TOK_JAPANESE = 259,
    KT_TOK_OPENING = 260,
    KT_TOK_CLOSING = 261,
    KT_TOK_OTHER = 262,
    KT_TOK_RESERVED = 263, // a terminal the lexer never delivers
};

/// Bits of a character type word.
inline constexpr DWORD KT_CT_LETTER = 0x1;
inline constexpr DWORD KT_CT_DIGIT = 0x2;
inline constexpr DWORD KT_CT_KANA = 0x4;
inline constexpr DWORD KT_CT_KANJI = 0x8;
inline constexpr DWORD KT_CT_CLOSE_TYPE = 0x10;
inline constexpr DWORD KT_CT_OPEN_TYPE = 0x20;
inline constexpr DWORD KT_CT_ADSCRIPT = 0x40;
inline constexpr DWORD KT_CT_UNCLASSIFIED = 0x100;
inline constexpr DWORD KT_CT_CLOSE_MARK = 0x200;
inline constexpr DWORD KT_CT_OPEN_MARK = 0x400;
inline constexpr DWORD KT_CT_JOIN_NEXT = 0x800;  // join mark 0x800
inline constexpr DWORD KT_CT_JOIN_PREV = 0x1000; // join mark 0x1000
inline constexpr DWORD KT_CT_LEAD_RUN = 0x2000;
inline constexpr DWORD KT_CT_TRAIL_RUN = 0x4000;
inline constexpr DWORD KT_CT_LETTER_JOINER = 0x8000;
inline constexpr DWORD KT_CT_DIGIT_JOINER = 0x10000;
inline constexpr DWORD KT_CT_BRACKET = 0x20000;
inline constexpr DWORD KT_CT_JPN_ADHERE = 0x40000;
inline constexpr DWORD KT_CT_LETTER_ADHERE = 0x80000;
inline constexpr DWORD KT_CT_DIGIT_ADHERE = 0x100000;
inline constexpr DWORD KT_CT_JAPANESE = KT_CT_KANA | KT_CT_KANJI;
inline constexpr DWORD KT_CT_CLASSES = KT_CT_LETTER | KT_CT_DIGIT | KT_CT_KANA | KT_CT_KANJI;

/// Depth of the parser's state and value stacks.
inline constexpr int KT_YYSTACK_DEPTH = 50;

/// The type word of a code from its 8-byte code-type record and its extended-attribute
/// record (at least 3 bytes, or null for none); `unicode` selects the Unicode fonts' bit
/// positions. A record without any class or sign bit gives 0x100 (plus the extended bits).
DWORD KTTypeWordOfRecords(const BYTE* codeType, const BYTE* extAttr, int unicode);

/// Units of a text without a word splitter: each run of codes with the spaces after it (the
/// display space 1, or U+0020 and U+3000 in Unicode text); a unit holding a reference end code
/// is of type 1. The number written (room for one per code).
WORD KTSplitAtSpaces(const WORD* text, tagParseUnitInfo* units, bool unicode);

class CKTSplitWord {
public:
    virtual ~CKTSplitWord() = default; // 0
    /// Splits a zero-ended text into units (room for one per code); the number written.
    virtual WORD ParseStr(WORD* text, tagParseUnitInfo* units, WORD dictID); // 1
    /// Sets the file whose entries are split next (file number, address length).
    virtual void GetwwOrderInfo(WORD fileNo); // 2
    /// The character after p and its code (0 at the end); p at the end of the text.
    virtual WORD* GetCharNext(WORD* p, WORD* code); // 3
    /// The character before p and its code (0 when none); begin when none.
    virtual WORD* GetCharPrev(WORD* begin, WORD* p, WORD* code); // 4
    /// The type word of a code; 0 for control codes and 0.
    virtual DWORD GetCharType(WORD code, WORD fileNo); // 5
    /// The address length of the file's references; 0 when unknown.
    virtual WORD GetAddrLen(WORD fileNo); // 6
};

class CKTCommSplitWord : public CKTSplitWord {
public:
    explicit CKTCommSplitWord(CKTProject* project);
    ~CKTCommSplitWord() override;

    /// The process-wide display-text splitter, made with the first caller's project.
    static CKTCommSplitWord* GetDefaultObject(CKTProject* project);
    /// Forgets the type caches of both splitters (a new unit may type codes differently).
    static void ResetTypeCaches();

    WORD ParseStr(WORD* text, tagParseUnitInfo* units, WORD dictID) override; // 1
    void GetwwOrderInfo(WORD fileNo) override;                                // 2
    WORD* GetCharNext(WORD* p, WORD* code) override;                          // 3
    WORD* GetCharPrev(WORD* begin, WORD* p, WORD* code) override;             // 4
    DWORD GetCharType(WORD code, WORD fileNo) override;                       // 5
    WORD GetAddrLen(WORD fileNo) override;                                    // 6
    /// 1 when the code ends a unit inside phonetic text.
    virtual int IsCodeBreakPhon(WORD code, WORD fileNo); // 7
    virtual int IsAdscript(WORD code, WORD fileNo);      // 8
    virtual int IsKanji(WORD code, WORD fileNo);         // 9
    virtual int IsJpnChar(WORD code, WORD fileNo);       // 10
    virtual int IsEngChar(WORD code, WORD fileNo);       // 11
    virtual int IsDigit(WORD code, WORD fileNo);         // 12
    /// Codes of the phonetic unit at p (may raise the phonetic depth).
    virtual WORD GetPhonUnitLen(WORD* p, WORD fileNo); // 13
    /// Codes of the English word, number or adscript run at p.
    virtual WORD GetEngUnitLen(WORD* p, WORD fileNo);      // 14
    virtual WORD GetNumUnitLen(WORD* p, WORD fileNo);      // 15
    virtual WORD GetAdscriptUnitLen(WORD* p, WORD fileNo); // 16
    /// Codes of the bracketed group that opens at p (kind 1 letters, 2 digits), or 1.
    virtual WORD GetParentLen(WORD* p, int kind, WORD fileNo); // 17
    /// The token of the unit at p and its length in codes; 0 when none is recognised.
    virtual WORD GetUnitInfo(WORD* begin, WORD* p, WORD* length); // 18
    /// Codes of the run of adhering signs at p (mode: class bit | run selector).
    virtual WORD GetAdhereLen(WORD* p, DWORD mode, WORD fileNo); // 19
    /// Codes of the Japanese unit at p.
    virtual WORD GetJpnUnitLen(WORD* p, WORD fileNo); // 20
    /// The extended bits 0x200-0x100000 of a code; 0 for control codes, 0 and no record.
    virtual DWORD GetExtAttr(WORD code, WORD fileNo); // 21
    /// The token for a place where no unit could be recognised (closing or other).
    virtual WORD GetErrorToken(); // 22
    /// 1 while the display control-code tests are in force, 0 for the Unicode ones.
    virtual WORD IsDispCodeType(); // 23
    /// Swaps the display and the Unicode control-code tests.
    virtual void SwitchCodeType(); // 24
    /// Chooses the control-code tests for the file when none are in force.
    virtual void InitSplitCode(WORD fileNo); // 25
    /// The next token; its codes in m_yylval.
    virtual WORD yylex(); // 26

    // Parse state, for the tests and the layout's checks.
    const tagParseUnitInfo& LastTokenValue() const { return m_yylval; }
    short ErrorCount() const { return m_nErrs; }
    signed char PhoneticDepth() const { return m_cPhonDeep; }

protected:
    /// The control-code tests in force (the display set when none was chosen yet).
    const CKTSplitCode& Codes() const;
    /// Type word with the parsed text's file number.
    DWORD TypeOf(WORD code) { return GetCharType(code, m_wParseFileNo); }
    /// Advances p by up to n codes, never past the terminating 0; the codes passed.
    static WORD Skip(WORD*& p, int n);
    /// Shared by the display and Unicode lexers: the trailing control codes of a token.
    void TakeRefEnd();
    /// Position after the reference end code at p and what follows it: a multi-jump list up
    /// to and including its end code, or a dictionary flag with its 4 codes and the address.
    /// A multi-jump end is followed by nothing of its own. Never past the terminating 0.
    WORD* PastRefEnd(WORD* p);
    /// The begin code of the multi-jump list whose end code is at p, when only list codes
    /// (no control code) lie between them after `begin`; else p.
    WORD* MultiJumpListBgn(WORD* begin, WORD* p);
    /// Whether the file's text is Unicode.
    int IsUnicodeFile(WORD fileNo);
    /// Takes the code at p and then every font control code and every plain adherer of
    /// `adhereBit` after it; the codes taken.
    WORD TakePlainAdherers(WORD* p, DWORD adhereBit);
    /// The type word from the glyph server's records through the one-entry cache of the
    /// display (unicode 0) or the Unicode splitter.
    DWORD CachedTypeWord(WORD code, WORD fileNo, int unicode);
    /// Starts a token at the current position (offset there, length 0, type text).
    WORD* BeginToken();
    /// Ends the token that began at start; a token other than the end takes one code at least.
    WORD EndToken(WORD* start, WORD token);
    /// Takes the code before a phonetic end together with the end (the depth falls by 1).
    void TakePhoneticEnd();
    /// Start of an English (1), number (2) or Japanese (4) unit: -1 when the unit is the one
    /// code at p, else the codes already taken before the run.
    int RunStart(WORD* p, int cls);

    CKTProject* m_pProject;
    CFontDisplay* m_pFontDisplay;
    YYSTYPE m_yyvs[KT_YYSTACK_DEPTH];
    short m_nErrs;
    short m_nErrFlag;
    short m_nChar;
    WORD m_wUnitCount;
    WORD m_wAddrLen;
    WORD m_wFileNo;
    signed char m_cPhonDeep;
    WORD* m_pTextBgn;
    WORD* m_pCur;
    tagParseUnitInfo* m_pUnits;
    YYSTYPE m_yylval;
    YYSTYPE m_yyval;
    WORD m_wLastToken;
    WORD m_wDictID;
    int m_bUIFont;
    const CKTSplitCode* m_pSplitCode;
    // Not part of the documented members: the parsed text's file number (of m_wDictID),
    // whether text without a file (no project) is Unicode, and whether the lexer switches
    // the tests at 0xFF49 / 0xE049 (the display lexer does, the Unicode one does not).
    WORD m_wParseFileNo;
    BYTE m_bUnicodeWithoutFile;
    BYTE m_bSwitchesInText;

private:
    void InitYYParse(WORD* text, YYSTYPE* units, WORD dictID);
    WORD yyparse();
    void SetUnitType(WORD* text, YYSTYPE* units, WORD count);
    void yywwerror() {}
};

class CKTUCSplitWord : public CKTCommSplitWord {
public:
    explicit CKTUCSplitWord(CKTProject* project);

    /// The process-wide Unicode-text splitter, made with the first caller's project.
    static CKTUCSplitWord* GetDefaultObject(CKTProject* project);

    DWORD GetCharType(WORD code, WORD fileNo) override;   // 5
    int IsCodeBreakPhon(WORD code, WORD fileNo) override; // 7
    int IsKanji(WORD code, WORD fileNo) override;         // 9
    WORD yylex() override;                                // 26
};
